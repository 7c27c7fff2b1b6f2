// The program's quit. Every way of quitting (the Quit command, a quit event of the platform, a
// termination signal) asks here, and the program ends only after a last save and sync cycle:
// editing is ended, a sync cycle is asked for (the store, an observer of the sync manager, saves
// unsaved changes first and asks for the cycle itself once they are written), and the first end or
// failure of a cycle that comes when the store has no save of its own pending answers the quit;
// half a second later the application quits. A second request while one is pending does nothing.
//
// The cloud folder leaves a file that another computer wrote less than two seconds before for a
// later pass, still being written, and this computer's version of it with it. When the last cycle
// ends with such files left, the quit waits until they count as written and runs one more cycle,
// once: that cycle sends on what this computer changed or merged of them.
//
// A save of the store under way when the last cycle ends (an autosave that a stalled disk holds)
// is waited for: its report may tell that the changes could not be written.
//
// When the store still holds changes that it could not write (a full or read-only disk), the quit
// asks before it ends the program: "Try Again" saves and goes on with the quit, "Quit Without
// Saving" quits, "Cancel" keeps the program running.
//
// A quit whose save takes a while shows a small window that names the documents being saved, half
// a second after it was asked, until the program ends.
//
// A desktop logout cannot wait for a cycle: it ends editing and writes the store's changes before
// it answers. A termination signal has nobody to ask: it tries one last save and quits. Main
// thread only.
#pragma once

#include "platform/KSScheduler.h"
#include "sync/cloudfolder/KSCloudContainer.h"
#include "sync/KSSyncManagerDelegate.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class KSDocumentManager;
class KSSyncManager;
class QProgressDialog;

class LNQuitCoordinator : public QObject, public KSSyncManagerDelegate
{
    Q_OBJECT
public:
    enum class UnsavedChoice { TryAgain, QuitWithoutSaving, Cancel };

    struct Environment
    {
        KSSyncManager *syncManager = nullptr;  // the program's when null. Not owned.
        // The store that the functions left empty ask, and whose save reports the quit follows
        // (the program's when null). Not owned.
        KSDocumentManager *store = nullptr;
        // Whether a save of the store is still to report: the one it runs for a sync cycle (which
        // it still counts while it asks for the cycle from its save report), or any other under
        // way, whose report may tell that it failed.
        std::function<bool()> isStoreSavePending;
        // Whether the store holds changes that are not written yet.
        std::function<bool()> hasUnsavedChanges;
        // Writes the store's unsaved changes and returns once they are on disk (the program's
        // store when empty).
        std::function<void()> saveStoreNow;
        // Has the store write everything before the next cycle, also what a cycle otherwise leaves
        // to its saves (the program's store when empty).
        std::function<void()> saveEverythingBeforeCycle;
        // Ends any editing in the main window; the edited text is kept.
        std::function<void()> stopEditing;
        // Ends the program (QCoreApplication::quit when empty).
        std::function<void()> terminate;
        // Why the store's changes could not be written, while it holds changes it could not write
        // (the program's store when empty); nothing otherwise.
        std::function<std::optional<QString>()> unsavedChangesFailure;
        // What the user wants done about them (a message box when empty).
        std::function<UnsavedChoice(const QString &reason)> askAboutUnsavedChanges;
        // The titles of the documents whose save is under way (the program's store when empty).
        std::function<QStringList()> documentsBeingSaved;
    };

    static constexpr int kTerminateDelayMilliseconds = 500;
    // A quit whose save is still under way this long after it was asked says so in a window.
    static constexpr int kSavingNoticeDelayMilliseconds = 500;
    // From the end of a cycle that left files still arriving to the cycle that takes them: they
    // count as written by then (with room for a timer that fires early).
    static constexpr int kArrivingFilesWaitMilliseconds = int(KSCloudContainer::writeGuard.count()) + 250;

    LNQuitCoordinator();
    explicit LNQuitCoordinator(Environment environment, QObject *parent = nullptr);
    ~LNQuitCoordinator() override;

    void requestQuit();
    // The session manager's commitDataRequest: answered when this returns.
    void commitDataRequest();
    // A termination signal: ends editing, writes the store's changes, and ends the program
    // without waiting for a sync cycle or asking anything.
    void terminateNow();
    // The question of a quit with changes that could not be saved, as the program asks it.
    static UnsavedChoice askInMessageBox(const QString &reason);
    // The store's reason, while it holds changes that it could not write.
    static std::function<std::optional<QString>()> unsavedChangesFailureOf(KSDocumentManager &store);
    // Writes the store's unsaved changes and returns once they are on disk or failed.
    static std::function<void()> saveNowOf(KSDocumentManager &store);

    // A save of the store has reported (the store's reports come here on their own when the
    // environment leaves isStoreSavePending to it): when the last cycle ended while it was under
    // way, its outcome decides how the quit goes on.
    void storeSaveReported();

    // A quit waits for the end of a sync cycle (or for its answer, which is on the way).
    bool shouldTerminate() const { return m_shouldTerminate; }
    // The window that says what the quit is saving ("Saving “Groceries”…"), while it shows.
    QWidget *savingNotice() const;
    // The quit has been answered: the program ends and its windows may close.
    bool isAnswered() const { return m_answered; }

    // Quit events of the platform (QEvent::Quit) become quit requests; filters `application`.
    void interceptPlatformQuit(QObject *application);

    void syncEnded() override { cycleClosed(); }
    void syncFailed() override { cycleClosed(); }

signals:
    // A quit is asked for (true), or cancelled and the program goes on (false).
    void quitPendingChanged(bool pending);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KSSyncManager &syncManager() const;
    bool isStoreSavePending() const;
    // Asks for the cycle that answers the quit.
    void startLastCycle();
    // Whether the end of a cycle would answer the quit now.
    bool awaitsLastCycleEnd() const;
    void cycleClosed();
    // The cycle closed while a save of the store was under way: once none is and no cycle runs,
    // the quit asks about changes that could not be written, saves what is still unsaved (once),
    // or is answered.
    void continueAfterSave();
    // The last cycle is over: the quit is answered, or waits once for files still arriving.
    void lastCycleOver();
    // Answers the quit, unless the store holds changes it could not write: then asks first.
    void answerUnlessChangesAreUnsaved();
    void answer();
    // Shows the saving window while a save of the quit is under way, and keeps its text current.
    void showSavingNotice();
    void hideSavingNotice();

    Environment m_environment;
    KSScheduler m_scheduler;
    QPointer<QProgressDialog> m_savingNotice;
    bool m_shouldTerminate = false;
    bool m_answered = false;
    bool m_waitedForArrivingFiles = false;
    bool m_waitingForSave = false;
    bool m_savedAgain = false;
};
