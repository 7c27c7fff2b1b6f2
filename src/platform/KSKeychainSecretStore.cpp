#include "KSKeychainSecretStore.h"

#include "KSDBusThread.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <future>
#include <mutex>

namespace {

QThread *s_keychainThread = nullptr;

// The keychain thread is wound down with the application object, like the program's workers.
void stopKeychainThread()
{
    if (!s_keychainThread)
        return;
    s_keychainThread->quit();
    if (!s_keychainThread->wait(QDeadlineTimer(5000)))
        qWarning("KSKeychainThread did not stop in time");
}

// The bus names of the keyrings qtkeychain speaks to: the Secret Service (GNOME Keyring, KeePassXC
// and others) and KWallet.
const char *const kKeyringServices[] = {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5",
                                        "org.kde.kwalletd"};

// Whether the session has a keyring, running or started on demand. Asked once: the bus daemon
// answers at once, where a job would wait for the bus's time-out.
bool hasKeyringService()
{
    static const bool available = [] {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        KSDBusThread::track(bus);
        const QDBusConnectionInterface *names = bus.isConnected() ? bus.interface() : nullptr;
        if (!names)
            return false;
        const QStringList activatable = names->activatableServiceNames();
        for (const char *service : kKeyringServices) {
            const QString name = QString::fromLatin1(service);
            if (names->isServiceRegistered(name) || activatable.contains(name))
                return true;
        }
        return false;
    }();
    return available;
}

// A desktop without a keyring is normal: said once, when a secret is to be kept.
void reportNoKeyringService()
{
    static std::once_flag said;
    std::call_once(said, [] { qWarning("No keyring service: signing in to an account will not be possible"); });
}

KSSecretStore::Result resultOfJob(const QKeychain::Job &job, const QByteArray &data)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return KSSecretStore::Result::success(data);
    case QKeychain::EntryNotFound:
        return KSSecretStore::Result::notFound();
    default: {
        // The backend's own text names the failure (no Secret Service, access refused), never
        // the secret. Once a kind: without a Secret Service every look at a sign-in fails alike.
        static std::atomic<quint32> s_warned{0};
        const quint32 bit = 1u << (quint32(job.error()) % 32);
        if (!(s_warned.fetch_or(bit) & bit))
            qWarning("Keychain: error %d: %s", int(job.error()), qPrintable(job.errorString()));
        return KSSecretStore::Result::failure();
    }
    }
}

}  // namespace

KSKeychainSecretStore &KSKeychainSecretStore::instance()
{
    static auto *store = new KSKeychainSecretStore;
    return *store;
}

KSKeychainSecretStore::KSKeychainSecretStore()
    : m_thread(new QThread)
    , m_context(new QObject)
    , m_waitLimit(std::chrono::milliseconds(std::chrono::minutes(2)).count())
{
    m_thread->setObjectName(QStringLiteral("KSKeychainThread"));
    m_context->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
    s_keychainThread = m_thread;
    // The keychain's jobs speak over the bus: its thread ends before the bus's.
    KSDBusThread::endWithApplication();
    qAddPostRoutine(stopKeychainThread);
}

std::chrono::milliseconds KSKeychainSecretStore::waitLimit() const
{
    return std::chrono::milliseconds(m_waitLimit.load());
}

void KSKeychainSecretStore::setWaitLimit(std::chrono::milliseconds limit)
{
    m_waitLimit = limit.count();
}

KSSecretStore::Result KSKeychainSecretStore::readSecret(const QString &service, const QString &key)
{
    if (!hasKeyringService())
        return Result::notFound();  // nothing was ever kept where there is no keyring
    return runJob([service, key](QObject *parent) {
        auto *job = new QKeychain::ReadPasswordJob(service, parent);
        job->setKey(key);
        return job;
    });
}

KSSecretStore::Result KSKeychainSecretStore::writeSecret(const QString &service, const QString &key,
                                                         const QByteArray &data)
{
    if (!hasKeyringService()) {
        reportNoKeyringService();
        return Result::failure();
    }
    return runJob([service, key, data](QObject *parent) {
        auto *job = new QKeychain::WritePasswordJob(service, parent);
        job->setKey(key);
        job->setBinaryData(data);
        return job;
    });
}

KSSecretStore::Result KSKeychainSecretStore::deleteSecret(const QString &service, const QString &key)
{
    if (!hasKeyringService())
        return Result::notFound();
    return runJob([service, key](QObject *parent) {
        auto *job = new QKeychain::DeletePasswordJob(service, parent);
        job->setKey(key);
        return job;
    });
}

KSSecretStore::Result KSKeychainSecretStore::runJob(const std::function<QKeychain::Job *(QObject *)> &makeJob)
{
    // The keychain thread never waits for itself, and a stopped thread answers nobody.
    if (QThread::currentThread() == m_thread || !m_thread->isRunning()) {
        qWarning("Keychain: no keychain thread to run the request");
        return Result::failure();
    }
    auto answer = std::make_shared<std::promise<Result>>();
    std::future<Result> future = answer->get_future();
    QMetaObject::invokeMethod(
        m_context,
        [this, makeJob, answer] {
            QKeychain::Job *job = makeJob(m_context);
            job->setInsecureFallback(false);
            job->setAutoDelete(true);
            QObject::connect(job, &QKeychain::Job::finished, job, [answer](QKeychain::Job *finished) {
                const auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished);
                answer->set_value(resultOfJob(*finished, read ? read->binaryData() : QByteArray()));
            });
            job->start();
        },
        Qt::QueuedConnection);
    // The job runs on after a caller who gave up; its answer then goes nowhere.
    if (future.wait_for(waitLimit()) != std::future_status::ready) {
        qWarning("Keychain: no answer in time");
        return Result::failure();
    }
    try {
        return future.get();
    } catch (const std::future_error &) {  // the thread stopped before it ran the job
        return Result::failure();
    }
}
