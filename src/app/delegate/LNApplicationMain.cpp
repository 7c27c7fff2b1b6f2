#include "LNApplicationMain.h"

#include "AppDelegate.h"
#include "LNBaseCheckHold.h"
#include "LNFirstExposeReporter.h"
#include "LNInstanceLock.h"
#include "LNInstanceWait.h"
#include "LNSingleInstance.h"
#include "LNWindow.h"

#include "app/menus/LNMainMenu.h"
#include "app/toolbar/LNToolBar.h"
#include "app/window/LNSplitView.h"
#include "LNSplitViewContent.h"

#include "foundation/system/KSLog.h"
#include "foundation/system/LintavoBuild.h"
#include "model/document/DMDocument.h"
#include "model/document/DMSettingsForDevice.h"
#include "store/KSDocumentManager.h"
#include "store/journal/KSRecoveryJournal.h"
#include "model/threads/KSWorkerThread.h"
#include "platform/KSDBusThread.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/editor/LNEditorOutlineView.h"
#include "views/outline/KSOutlineView.h"
#include "views/panes/LNEditorViewController.h"
#include "services/KSServiceSettings.h"
#include "views/table/LNFontCellProvider.h"

#include <QApplication>
#include <QAbstractScrollArea>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include <csignal>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT end the program after one last save: nobody is there to answer a question
// or to wait for a sync cycle. The handler only writes a byte that the event loop reads.
int s_signalPipe[2] = {-1, -1};

void forwardSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
}

void routeTerminationSignals(LNQuitCoordinator &coordinator, QObject *context)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [&coordinator] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(s_signalPipe[0], &byte, 1);
        coordinator.terminateNow();
    });
    struct sigaction action{};
    action.sa_handler = &forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Keys the user types reach the store: its save after changes waits until the typing pauses.
class TypingActivity : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod)
            KSDocumentManager::instance().noteTypingActivity();
        return QObject::eventFilter(watched, event);
    }
};

// The main menu and the toolbar run the main window controller's commands; Quit goes to the quit
// coordinator.
void installMenusAndToolBar(LNWindow &window, LNSplitView &controller, LNQuitCoordinator &quit)
{
    LNMainMenu *menu = LNMainMenu::build(window.menuBar(), controller.menuCommands());
    controller.setMainMenuItems({menu->sendByEmailMenuItem(), menu->aboutMenuItem(), menu->quitMenuItem(),
                                 menu->minimizeMenuItem(), menu->helpMenuItem()});
    QObject::connect(menu->quitMenuItem(), &QAction::triggered, &controller, [&quit] { quit.requestQuit(); });
    window.addToolBar(new LNToolBar(controller.menuCommands(), &window));
}

// One program on the library folder. Its lock is taken before anything there is read, and kept
// until the process ends; with it, and only with it, the program listens for later starts (the
// socket's probe, remove and listen, run by two starts at once, would let both run). A start that
// finds it taken hands its requests over or waits for the program that holds it to end: the exit
// code when this start ends there, nothing when it goes on as the program.
std::optional<int> takeLibraryFolder(LNSingleInstance &instance, const QStringList &requests)
{
    LNInstanceLock lock;
    switch (lock.tryLock()) {
    case LNInstanceLock::State::Locked:
        break;
    case LNInstanceLock::State::HeldElsewhere:
        switch (LNInstanceWait(lock, requests).run()) {
        case LNInstanceWait::Outcome::HandedOver:
            return 0;
        case LNInstanceWait::Outcome::Cancelled:
            return 1;
        case LNInstanceWait::Outcome::Locked:
            break;
        }
        break;
    case LNInstanceLock::State::Unavailable: {
        // Two programs on one folder would undo each other's saves: the start says so and ends.
        const QString folder = QDir::toNativeSeparators(QFileInfo(lock.path()).absolutePath());
        KSLog::log(QStringLiteral("ERROR::The library folder %1 cannot be locked (%2)").arg(folder, lock.errorString()));
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(),
                              QCoreApplication::translate("LNApplicationMain",
                                                          "%1 cannot start: its library folder cannot be locked "
                                                          "against a second copy of the program (%2).\n\nFolder: %3")
                                  .arg(QCoreApplication::applicationName(), lock.errorString(), folder));
        return 1;
    }
    }
    if (!lock.fileError().isEmpty())
        KSLog::log(QStringLiteral("WARNING::%1 cannot be locked (%2); the folder is held by the lock's name alone")
                       .arg(lock.path(), lock.fileError()));
    lock.keepUntilExit();
    if (!instance.listen())
        KSLog::log(QStringLiteral("WARNING::No socket for later starts: they wait until this program has ended"));
    return std::nullopt;
}

}  // namespace

int LNApplicationMain(int argc, char **argv, const std::function<void(LNProgramParts &)> &didLaunch)
{
    QElapsedTimer clock;
    clock.start();
    QApplication application(argc, argv);
    // Registered first, so that it runs last: every thread that may speak over the bus ends before.
    KSDBusThread::endWithApplication();
    // Qt's application object hands every event of every thread to its gesture manager, which the
    // first scroll area makes; made here, before any thread of the program starts, the other
    // threads find it whole.
    QWidget().grabGesture(Qt::PanGesture);
    QApplication::setApplicationName(KSServiceSettings::value(KSServiceSettings::kProductNameKey));
    QApplication::setApplicationVersion(LintavoBuild::version());
    QGuiApplication::setDesktopFileName(KSServiceSettings::value(KSServiceSettings::kEditionBundleIdentifierKey));
    QApplication::setQuitOnLastWindowClosed(false);

    LNSingleInstance instance;
    const QStringList requests =
        LNSingleInstance::requestsForArguments(QCoreApplication::arguments().mid(1), QDir::currentPath());
    if (const std::optional<int> result = takeLibraryFolder(instance, requests))
        return *result;

    // The folder and the last document are read while the window is made; what the load leaves to
    // check, and the services, wait until the window has painted the document's rows.
    LNBaseCheckHold baseChecks;
    AppDelegate::startStore(KSDocumentManager::instance());
    installFontSizeCellProvider();
    LNWindow window;
    window.resize(LNWindow::kDefaultSize);
    LNSplitViewContent content;
    AppDelegate delegate(&window, &content);
    LNQuitCoordinator &quit = delegate.quitCoordinator();
    quit.interceptPlatformQuit(&application);
    TypingActivity typing;
    application.installEventFilter(&typing);
    routeTerminationSignals(quit, &delegate);
    installMenusAndToolBar(window, *content.controller(), quit);
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &delegate,
                     [&quit](QSessionManager &) { quit.commitDataRequest(); });
#endif
    QObject::connect(&instance, &LNSingleInstance::requestsReceived, &delegate, &AppDelegate::handleInstanceRequests);
    QObject::connect(&quit, &LNQuitCoordinator::quitPendingChanged, &instance, &LNSingleInstance::setClosing);
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &delegate,
                     [&delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             delegate.applicationDidBecomeActive();
                     });

    LNEditorOutlineViewController *editor = content.controller()->editorViewController()->editorOutlineViewController();
    // The text of a row or note still open for editing reaches the recovery journal as it is
    // typed, read from the editor without ending the edit.
    const QPointer<LNEditorOutlineView> editorView(qobject_cast<LNEditorOutlineView *>(editor->view()));
    if (KSRecoveryJournal *journal = KSDocumentManager::instance().recoveryJournal()) {
        journal->setTypedTextSource([editorView](const QHash<QString, KSRecoveryJournal::TypedStamps> &held) {
            return editorView ? editorView->typedText(held) : std::nullopt;
        });
    }
    // A row being typed stays when another computer's change deletes it.
    KSDocumentManager::instance().setTypedRowSource(
        [editorView] { return editorView ? editorView->rowWithTypedText() : nullptr; });
    const auto showsRows = [editor] { return editor->model()->totalItemsCount() > 0; };
    // The last document, there and not locked, comes to the editor, which reads its rows (or
    // takes over their reading ahead) unless they are read already.
    const auto willShowRows = [] {
        const auto doc = std::dynamic_pointer_cast<DMDocument>(
            KSDocumentManager::instance().docByID(DMSettingsForDevice::openedDocumentID()));
        return doc && !doc->isDownloading() && doc->isUnLocked();
    };
    LNEditorViewController *editorPane = content.controller()->editorViewController();
    const auto isReading = [editorPane] { return editorPane->opening() != nullptr; };
    baseChecks.releaseAfterRowsPainted(editor->view()->tableContainer()->viewport(), showsRows, willShowRows,
                                       isReading);
    if (qEnvironmentVariableIsSet("LINTAVO_REPORT_FIRST_EXPOSE")) {
        new LNFirstExposeReporter(&window, clock);  // owned by the window
        // And the first paint of the editor with the rows of the document it opened.
        new LNFirstExposeReporter(editor->view()->tableContainer()->viewport(), clock, "document-rows-painted",
                                  showsRows);
    }

    delegate.applicationWillFinishLaunching();
    window.show();
    delegate.applicationDidFinishLaunching();
    // The files and URLs this start was given, as a later start's would be.
    delegate.handleInstanceRequests(requests);
    if (didLaunch) {
        LNProgramParts parts{window, *content.controller(), delegate, quit};
        didLaunch(parts);
    }
    const int result = QApplication::exec();
    // The quit ended after its last save: what that save holds leaves no journal behind.
    if (KSRecoveryJournal *journal = KSDocumentManager::instance().recoveryJournal())
        journal->endAfterQuit();
    // Later starts wait until the process has ended (the lock goes with it) and start then.
    instance.setClosing(true);
    // The workers finish what they were sent (the last save among it) and stop while everything
    // they use is still there.
    KSWorkerThread::stopAll();
    return result;
}
