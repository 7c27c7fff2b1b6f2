// The secret store of the program: the desktop's Secret Service, reached through qtkeychain.
//
// qtkeychain runs its jobs one after another through one queue object, on the thread that first
// used it; so every job runs on one keychain thread of the process, which waits for nobody. A
// caller (main thread, sync thread) posts its job there and waits for the answer, at most
// waitLimit(); a job still running then is left to finish and its answer is dropped.
//
// qtkeychain's clear-text fallback stays off. A session without a keyring (no Secret Service nor
// KWallet on its bus) is normal: reads and deletes find nothing at once, without a job, and a
// write fails ("cannot store credentials"), writing nothing anywhere; the log says once, at the
// first write, "No keyring service: signing in to an account will not be possible".
#pragma once

#include "KSSecretStore.h"

#include <atomic>
#include <chrono>
#include <functional>

class QObject;
class QThread;

namespace QKeychain {
class Job;
}

class KSKeychainSecretStore : public KSSecretStore
{
public:
    // Made on first use, with the keychain thread; the thread stops with the application object.
    static KSKeychainSecretStore &instance();

    Result readSecret(const QString &service, const QString &key) override;
    Result writeSecret(const QString &service, const QString &key, const QByteArray &data) override;
    Result deleteSecret(const QString &service, const QString &key) override;

    std::chrono::milliseconds waitLimit() const;
    void setWaitLimit(std::chrono::milliseconds limit);

private:
    KSKeychainSecretStore();

    // Makes the job on the keychain thread (parented to `parent`), runs it and waits for it.
    Result runJob(const std::function<QKeychain::Job *(QObject *parent)> &makeJob);

    QThread *m_thread;   // Owned, for the life of the process.
    QObject *m_context;  // Lives on m_thread; the parent of its jobs.
    std::atomic<std::chrono::milliseconds::rep> m_waitLimit;
};
