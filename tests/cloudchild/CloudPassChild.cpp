// Helper of the cloud service's crash test: runs passes of the cloud service one after another
// until it is killed. The device's folders are below <root> as the tests lay them out:
// <root>/Cloud (the chosen cloud folder), <root>/Documents, <root>/.synchronized, and its
// settings in <root>/defaults.ini. It prints, one line each and flushed at once:
//   "ready"        the service is set up
//   "pass <n>"     pass n has ended
// Usage: lintavo_cloud_pass_child <root>
#include "support/PassChild.h"

#include "DeviceDataSource.h"

#include "model/document/DMDocumentsFactory.h"
#include "platform/KSUserDefaults.h"
#include "sync/KSDataChoicePrompt.h"
#include "sync/KSSynchronizedItems.h"
#include "sync/icloud/KSiCloudService.h"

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
    KSiCloudService service(setup, [] { return QDateTime::currentDateTimeUtc().addSecs(-60); });
    service.setRegistry(&registry);
    service.setDataChoicePrompt(&prompt);
    service.setContainerIdentifier(QStringLiteral("Lintavo"));
    service.setDataSource(&source);
    service.setDelegate(&delegate);
    runPassesUntilKilled(service, delegate);
}
