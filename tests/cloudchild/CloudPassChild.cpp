// Helper of the cloud service's process tests: runs passes of the cloud service one after another
// until it is killed, or with "on-request" one pass for each line "pass" on its standard input
// (then it watches no file, so that no pass runs between two requests). The device's folders are
// below <root> as the tests lay them out: <root>/Documents, <root>/.synchronized, and its settings
// (the chosen cloud folder among them) in <root>/defaults.ini. It prints, one line each and
// flushed at once:
//   "ready"        the service is set up
//   "pass <n>"     pass n has ended
// Usage: lintavo_cloud_pass_child <root> [on-request]
#include "support/PassChild.h"

#include "DeviceDataSource.h"

#include "model/document/DMDocumentsFactory.h"
#include "platform/KSUserDefaults.h"
#include "sync/KSDataChoicePrompt.h"
#include "sync/KSSynchronizedItems.h"
#include "sync/cloudfolder/KSCloudFolderService.h"

#include <QApplication>

namespace {

class Delegate : public PassCountingDelegate
{
public:
    std::optional<bool> fileWillBeRemovedService(const QString &path, const QString &) override
    {
        return !(path.endsWith(QStringLiteral("struct")) || path.endsWith(QStringLiteral(".app.settings")));
    }
};

// Passes only when asked for: no file presenter starts one.
class RequestedPassesOnly : public KSCloudFolderService
{
public:
    using KSCloudFolderService::KSCloudFolderService;
    ~RequestedPassesOnly() override { stopPasses(); }

protected:
    void updateFilePresenters() override {}
};

// The local data wins a change of account: nothing is asked of a user.
class KeepLocalData : public KSDataChoicePrompt
{
public:
    Choice askWhatDataToUse() override { return UseLocalData; }
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString root = QString::fromLocal8Bit(argv[1]);

    KSDocumentManager files({std::chrono::hours(1), std::chrono::hours(1)});
    files.setDocumentFactory(std::make_shared<DMDocumentsFactory>());
    DeviceDataSource source(&files, root + QStringLiteral("/Documents"));
    KSUserDefaults defaults(root + QStringLiteral("/defaults.ini"));
    KSSynchronizedItems registry(root + QStringLiteral("/.synchronized"));
    registry.load();
    Delegate delegate;
    KeepLocalData prompt;

    KSSyncService::Setup setup;
    setup.userDefaults = &defaults;
    setup.timerDelay = std::nullopt;
    const bool onRequest = argc > 2 && QByteArray(argv[2]) == "on-request";
    const auto clock = [] { return QDateTime::currentDateTimeUtc().addSecs(-60); };
    std::unique_ptr<KSCloudFolderService> service = onRequest ? std::make_unique<RequestedPassesOnly>(setup, clock)
                                                         : std::make_unique<KSCloudFolderService>(setup, clock);
    service->setRegistry(&registry);
    service->setDataChoicePrompt(&prompt);
    service->setContainerIdentifier(QStringLiteral("Lintavo"));
    service->setDataSource(&source);
    service->setDelegate(&delegate);
    if (onRequest)
        return runPassesOnRequest(*service, delegate);
    runPassesUntilKilled(*service, delegate);
}
