/*
 * Chooses the process-wide secret store: the installed one, or else the keychain store.
 */
#include "KSSecretStore.h"

#include "KSKeychainSecretStore.h"

#include <QCoreApplication>

#include <atomic>

namespace {

std::atomic<KSSecretStore *> s_installed = nullptr;

}  // namespace

KSSecretStore &KSSecretStore::shared()
{
    // Loaded once, so a concurrent setShared(nullptr) cannot null the pointer between test and
    // use.
    if (KSSecretStore *store = s_installed.load())
        return *store;
    return KSKeychainSecretStore::instance();
}

void KSSecretStore::setShared(KSSecretStore *store)
{
    s_installed = store;
}

QString KSSecretStore::failureText()
{
    return QCoreApplication::translate("KSSecretStore", "cannot store credentials");
}
