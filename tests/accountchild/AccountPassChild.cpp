// Helper of the account service's crash test: runs passes of the account service against the
// test's loopback object store and identity service one after another until it is killed. The
// device's folders are below <root>: <root>/Documents, <root>/.synchronized and its settings in
// <root>/defaults.ini; the test gives it its own configuration folder. It prints, one line each
// and flushed at once:
//   "ready"        the service is set up
//   "pass <n>"     pass n has ended
// Usage: lintavo_account_pass_child <root> <object store address> <identity address> <identity ID>
//        [local|server]
// With the last argument every run starts as after a new sign-in, and the data choice is answered
// so; without it the device has synced with the account before.
#include "support/PassChild.h"

#include "cloudfolder/DeviceDataSource.h"

#include "model/document/DMDocumentsFactory.h"
#include "platform/KSMemorySecretStore.h"
#include "platform/KSUserDefaults.h"
#include "sync/KSDataChoicePrompt.h"
#include "sync/KSSynchronizedItems.h"
#include "sync/account/KSAWSService.h"
#include "sync/account/KSAWSSettings.h"
#include "sync/account/KSAWSStorage.h"

#include "foundation/system/Reachability.h"

#include <QApplication>

namespace {

class Prompt : public KSDataChoicePrompt
{
public:
    explicit Prompt(Choice choice) : m_choice(choice) {}
    Choice askWhatDataToUse() override { return m_choice; }

private:
    Choice m_choice;
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QString root = QString::fromLocal8Bit(argv[1]);

    KSUserDefaults &settings = KSUserDefaults::standardUserDefaults();
    settings.setObject(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(KSAWSSettings::kObjectStoreEndpointKey));
    settings.setObject(QString::fromLocal8Bit(argv[3]), QString::fromLatin1(KSAWSSettings::kIdentityEndpointKey));
    KSMemorySecretStore secrets;
    KSSecretStore::setShared(&secrets);
    Reachability::overrideInternetAvailable(true);

    KSAWSStorage::Environment environment;
    environment.objectStoreTransferTimeoutMs = 2000;
    const std::shared_ptr<KSAWSStorage> storage = KSAWSStorage::create(
        "lintavo", "us-east-1:5f1c9e4e-pool", "login.lintavo.example", "lintavo-bucket", {}, environment);
    // Signed in with a token that lasts: nothing asks the account server.
    storage->setCurrentCredentials(KSAWSCredentials{"ann@example.org", "5ebe2294ecd0e0f08eab7690d2a6ee69",
                                                    QString::fromLocal8Bit(argv[4]), "open-id-token-1",
                                                    QDateTime::currentDateTimeUtc().addDays(1), "account-17"});
    storage->updateCredentialsProvider();

    KSDocumentManager files({std::chrono::hours(1), std::chrono::hours(1)});
    files.setDocumentFactory(std::make_shared<DMDocumentsFactory>());
    DeviceDataSource source(&files, root + QStringLiteral("/Documents"));
    KSUserDefaults defaults(root + QStringLiteral("/defaults.ini"));
    const QString choice = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();
    Prompt prompt(choice == QStringLiteral("local") ? Prompt::UseLocalData : Prompt::UseServerData);
    if (choice.isEmpty())
        defaults.setObject(QStringLiteral("account-17"), KSAWSService::latestSuccessfulSyncAccountKey);
    else
        defaults.removeObjectForKey(KSAWSService::latestSuccessfulSyncAccountKey);
    // On disk before the first pass, as a sign-out leaves it: a run killed early must not leave
    // the record of an earlier run's finished choice for the next device to find.
    defaults.synchronize();
    KSSynchronizedItems registry(root + QStringLiteral("/.synchronized"));
    registry.load();
    PassCountingDelegate delegate;

    KSSyncService::Setup setup;
    setup.userDefaults = &defaults;
    setup.timerDelay = std::nullopt;
    KSAWSService service(setup, storage);
    service.setRegistry(&registry);
    service.setDataSource(&source);
    service.setDataChoicePrompt(&prompt);
    service.setDelegate(&delegate);
    runPassesUntilKilled(service, delegate);
}
