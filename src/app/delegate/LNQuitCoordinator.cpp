#include "LNQuitCoordinator.h"

#include "foundation/system/KSLog.h"
#include "store/KSDocumentManager.h"
#include "model/threads/KSFileProcessingThread.h"
#include "sync/KSSyncManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QEvent>
#include <QSemaphore>
#include <QTimer>

namespace {
const QString kArrivingFilesKey = QStringLiteral("arriving files");
}

LNQuitCoordinator::LNQuitCoordinator()
    : LNQuitCoordinator(Environment())
{
}

LNQuitCoordinator::LNQuitCoordinator(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_scheduler(this)
{
    // The store is asked for only when something needs it: tests of the quit give every function.
    const auto store = [this]() -> KSDocumentManager & {
        if (!m_environment.store)
            m_environment.store = &KSDocumentManager::instance();
        return *m_environment.store;
    };
    if (!m_environment.isStoreSavePending) {
        m_environment.isStoreSavePending = [&store = store()] { return store.shouldSyncAfterSave() || store.isSaving(); };
        connect(&store(), &KSDocumentManager::documentsSaved, this, &LNQuitCoordinator::storeSaveReported);
    }
    if (!m_environment.hasUnsavedChanges)
        m_environment.hasUnsavedChanges = [&store = store()] { return store.needToSave(); };
    if (!m_environment.saveStoreNow)
        m_environment.saveStoreNow = saveNowOf(store());
    if (!m_environment.saveEverythingBeforeCycle)
        m_environment.saveEverythingBeforeCycle = [&store = store()] { store.saveEverythingBeforeNextCycle(); };
    if (!m_environment.terminate)
        m_environment.terminate = [] { QCoreApplication::quit(); };
    if (!m_environment.unsavedChangesFailure)
        m_environment.unsavedChangesFailure = unsavedChangesFailureOf(store());
    if (!m_environment.askAboutUnsavedChanges)
        m_environment.askAboutUnsavedChanges = &askInMessageBox;
    if (!m_environment.documentsBeingSaved)
        m_environment.documentsBeingSaved = [&store = store()] { return store.documentsBeingSaved(); };
}

std::function<void()> LNQuitCoordinator::saveNowOf(KSDocumentManager &store)
{
    // A save pass, then a wait until the file-processing thread has worked off everything sent to
    // it before (the pass included); the pass's report follows on the main thread. The wait is
    // bounded: a logout must not hang on a stuck disk.
    return [&store] {
        store.saveModifiedDocs();
        auto done = std::make_shared<QSemaphore>();
        KSFileProcessingThread::instance().performBlock([done] { done->release(); });
        if (!done->tryAcquire(1, 10000))
            KSLog::log(QStringLiteral("ERROR::The documents could not be written in time"));
    };
}

std::function<std::optional<QString>()> LNQuitCoordinator::unsavedChangesFailureOf(KSDocumentManager &store)
{
    return [&store]() -> std::optional<QString> {
        if (!store.saveFailure() || !store.needToSave())
            return std::nullopt;
        return store.saveFailure()->reason;
    };
}

LNQuitCoordinator::UnsavedChoice LNQuitCoordinator::askInMessageBox(const QString &reason)
{
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(tr("Your latest changes could not be saved: %1").arg(reason));
    QPushButton *tryAgain = box.addButton(tr("Try Again"), QMessageBox::AcceptRole);
    QPushButton *quit = box.addButton(tr("Quit Without Saving"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(tryAgain);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == quit)
        return UnsavedChoice::QuitWithoutSaving;
    return box.clickedButton() == tryAgain ? UnsavedChoice::TryAgain : UnsavedChoice::Cancel;
}

LNQuitCoordinator::~LNQuitCoordinator()
{
    delete m_savingNotice;
    syncManager().removeDelegate(this);
}

QWidget *LNQuitCoordinator::savingNotice() const
{
    return m_savingNotice && m_savingNotice->isVisible() ? m_savingNotice.data() : nullptr;
}

void LNQuitCoordinator::showSavingNotice()
{
    if (!m_shouldTerminate)
        return;
    const QStringList titles = m_environment.documentsBeingSaved();
    if (titles.isEmpty() && !m_savingNotice)
        return;  // nothing (or no longer anything) to wait for
    if (!m_savingNotice) {
        m_savingNotice = new QProgressDialog(QApplication::activeWindow());
        m_savingNotice->setWindowTitle(QCoreApplication::applicationName());
        // Titles are the user's own text: never read as markup.
        auto *label = new QLabel(m_savingNotice);
        label->setTextFormat(Qt::PlainText);
        m_savingNotice->setLabel(label);
        m_savingNotice->setCancelButton(nullptr);
        m_savingNotice->setRange(0, 0);
        m_savingNotice->setMinimumDuration(0);
        m_savingNotice->setWindowModality(Qt::WindowModal);
        m_savingNotice->setAutoClose(false);
        m_savingNotice->setAutoReset(false);
    }
    QString text;
    if (titles.size() == 1)
        text = tr("Saving “%1”…").arg(titles.first());
    else if (!titles.isEmpty())
        text = tr("Saving %n outlines…", nullptr, int(titles.size()));
    else
        text = tr("Closing…");
    m_savingNotice->setLabelText(text);
    m_savingNotice->show();
    m_scheduler.after(QStringLiteral("saving"), 200, [this] { showSavingNotice(); });
}

void LNQuitCoordinator::hideSavingNotice()
{
    m_scheduler.cancel(QStringLiteral("saving"));
    if (m_savingNotice)
        m_savingNotice->hide();
}

KSSyncManager &LNQuitCoordinator::syncManager() const
{
    return m_environment.syncManager ? *m_environment.syncManager : KSSyncManager::instance();
}

bool LNQuitCoordinator::isStoreSavePending() const
{
    return m_environment.isStoreSavePending();
}

void LNQuitCoordinator::requestQuit()
{
    if (m_shouldTerminate)
        return;
    if (m_environment.stopEditing)
        m_environment.stopEditing();
    m_shouldTerminate = true;
    m_waitedForArrivingFiles = false;
    m_waitingForSave = false;
    m_savedAgain = false;
    emit quitPendingChanged(true);
    KSLog::log(QStringLiteral("APP::Quit asked: waiting for a last sync cycle"));
    syncManager().addDelegate(this);
    startLastCycle();
    m_scheduler.after(QStringLiteral("saving"), kSavingNoticeDelayMilliseconds, [this] { showSavingNotice(); });
}

void LNQuitCoordinator::startLastCycle()
{
    // A store whose last save failed lets a cycle run without saving first (it would only fail
    // again at every service): the quit tries once more itself.
    if (m_environment.unsavedChangesFailure())
        m_environment.saveStoreNow();
    m_environment.saveEverythingBeforeCycle();
    syncManager().sync();
}

void LNQuitCoordinator::commitDataRequest()
{
    if (m_environment.stopEditing)
        m_environment.stopEditing();
    m_environment.saveStoreNow();
}

void LNQuitCoordinator::terminateNow()
{
    if (m_answered)
        return;
    KSLog::log(QStringLiteral("APP::Termination asked: a last save, then quitting"));
    // Later starts wait from now on: the save below holds the main thread.
    if (!m_shouldTerminate)
        emit quitPendingChanged(true);
    commitDataRequest();
    m_shouldTerminate = true;
    m_answered = true;
    syncManager().removeDelegate(this);
    m_environment.terminate();
}

bool LNQuitCoordinator::awaitsLastCycleEnd() const
{
    // A cycle that ends while the quit waits for arriving files (a timer's) answers nothing: the
    // one after the wait does.
    return m_shouldTerminate && !m_answered && !m_scheduler.isPending(kArrivingFilesKey);
}

void LNQuitCoordinator::cycleClosed()
{
    if (!awaitsLastCycleEnd())
        return;
    if (!isStoreSavePending()) {
        lastCycleOver();
        return;
    }
    // A save of the store has not reported yet. Either it is the quit's own save, and this is the
    // end of a cycle that was running before it: the quit waits for the cycle that the store asks
    // for from its save report, while it still counts the save as pending (when that cycle closes
    // at once, without a service, this is its end, seen once the report is over and no cycle
    // runs). Or it is a save of its own (the autosave), whose report is waited for.
    m_waitingForSave = true;
    QTimer::singleShot(0, this, [this] { continueAfterSave(); });
}

void LNQuitCoordinator::storeSaveReported()
{
    // After the report is over: the store may ask for a cycle from it.
    if (m_waitingForSave)
        QTimer::singleShot(0, this, [this] { continueAfterSave(); });
}

void LNQuitCoordinator::continueAfterSave()
{
    if (!m_waitingForSave || !awaitsLastCycleEnd() || isStoreSavePending() || syncManager().syncCycleStarted())
        return;
    m_waitingForSave = false;
    // Changes made while that save ran (the edit the quit ended) are saved by one more cycle,
    // unless the save failed: then the quit asks.
    if (!m_savedAgain && !m_environment.unsavedChangesFailure() && m_environment.hasUnsavedChanges()) {
        m_savedAgain = true;
        startLastCycle();
        return;
    }
    lastCycleOver();
}

void LNQuitCoordinator::lastCycleOver()
{
    if (m_waitedForArrivingFiles || !syncManager().isDownloadingFiles()) {
        answerUnlessChangesAreUnsaved();
        return;
    }
    m_waitedForArrivingFiles = true;
    KSLog::log(QStringLiteral("APP::Quit: files are still arriving, one more sync cycle once they are written"));
    m_scheduler.after(kArrivingFilesKey, kArrivingFilesWaitMilliseconds, [this] {
        if (m_shouldTerminate && !m_answered)
            startLastCycle();
    });
}

void LNQuitCoordinator::answerUnlessChangesAreUnsaved()
{
    const std::optional<QString> failure = m_environment.unsavedChangesFailure();
    if (!failure) {
        answer();
        return;
    }
    // Asked from a callback of the sync manager: the question waits for the next turn of the loop.
    QTimer::singleShot(0, this, [this, reason = *failure] {
        if (!m_shouldTerminate || m_answered)
            return;
        switch (m_environment.askAboutUnsavedChanges(reason)) {
        case UnsavedChoice::TryAgain:
            KSLog::log(QStringLiteral("APP::Quit: saving the unsaved changes again"));
            startLastCycle();
            return;
        case UnsavedChoice::QuitWithoutSaving:
            KSLog::log(QStringLiteral("APP::Quit without saving the changes that could not be saved"));
            answer();
            return;
        case UnsavedChoice::Cancel:
            KSLog::log(QStringLiteral("APP::Quit cancelled: changes could not be saved"));
            hideSavingNotice();
            m_shouldTerminate = false;
            syncManager().removeDelegate(this);
            emit quitPendingChanged(false);
            return;
        }
    });
}

void LNQuitCoordinator::answer()
{
    m_answered = true;
    syncManager().removeDelegate(this);
    KSLog::log(QStringLiteral("APP::Last sync cycle over: quitting"));
    m_scheduler.after(QStringLiteral("terminate"), kTerminateDelayMilliseconds, [this] { m_environment.terminate(); });
}

void LNQuitCoordinator::interceptPlatformQuit(QObject *application)
{
    application->installEventFilter(this);
}

bool LNQuitCoordinator::eventFilter(QObject *watched, QEvent *event)
{
    // The answer's own quit passes (it closes the windows, which the delegate then lets go).
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !m_answered) {
        requestQuit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
