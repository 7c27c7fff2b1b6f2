// The store's saving: save passes of the modified documents on the file-processing thread, one at a
// time; the autosave every saveInterval, whose copy of rows changed in bulk is made in steps between
// the main thread's events; the quiet save once the model and the user have been quiet; the
// journal's part in which documents a pass may leave for later; and what a pass reports back (the
// base of the next merge, the write costs, the save failure). The store owns it and hands it the
// save calls of its public interface.
#pragma once

#include "KSDocumentManager.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>

class KSDocumentSaver
{
public:
    using SaveFailure = KSDocumentManager::SaveFailure;
    using SaveFailureObserver = KSDocumentManager::SaveFailureObserver;
    using WriteStatistics = KSDocumentManager::WriteStatistics;

    KSDocumentSaver(KSDocumentManager &store, std::chrono::milliseconds saveInterval,
                    std::chrono::milliseconds quietInterval);

    void saveModifiedDocs();
    void autosave();
    bool needToSave() const;
    bool isSaving() const { return m_savesUnderWay > 0 || m_copyingForAutosave; }
    // The autosave is copying its rows in steps: a load that comes in meanwhile waits for the
    // pass (see KSDocumentLoader).
    bool isCopyingForAutosave() const { return m_copyingForAutosave; }
    bool isSavingTimerPending() const { return m_savingTimer.isActive(); }
    void noteTypingActivity();
    // A change report of the model or the settings: the quiet save runs once the model and the
    // user have been quiet for the quiet interval.
    void noteModelChanged();
    QStringList documentsBeingSaved() const;
    void docsSaved(const KSDocsSaveResult *result);

    // A sync cycle waits for the save of the unsaved changes, which asks for the cycle again; the
    // documents that no service takes are left to the saves' own pace (see needToSaveForSync()).
    bool shouldSyncAfterSave() const { return m_shouldSyncAfterSave; }
    void requestSyncAfterSave();
    // Whether something that the sync services take is unsaved: a document whose file they leave
    // out for its size (KSSyncLimits) does not count.
    bool needToSaveForSync() const;
    // From the save that a cycle waited for to the cycle's end: the cycle's later services start
    // without another save, so that typing meanwhile does not hold the cycle back pass by pass.
    bool cycleReleased() const { return m_cycleReleased; }
    void cycleClosed() { m_cycleReleased = false; }
    // The next cycle waits for everything to be written, the documents that no service takes
    // included (the quit's last cycle). Kept until a save for a cycle takes it, or a cycle finds
    // nothing to write.
    void saveEverythingBeforeNextCycle() { m_saveEverything = true; }
    bool savesEverythingBeforeNextCycle() const { return m_saveEverything; }
    void dropSaveEverythingRequest() { m_saveEverything = false; }
    // A load has ended: the save that a pass left for after the merge of newer files runs now.
    void loadEnded();

    const WriteStatistics &writeStatistics() const { return m_writeStatistics; }
    void setWriteCost(const QString &documentID, std::chrono::milliseconds cost)
    {
        m_writeCosts.insert(documentID, {qint64(cost.count()), KSScheduler::now()});
    }
    const std::optional<SaveFailure> &saveFailure() const { return m_saveFailure; }
    void addSaveFailureObserver(int id, SaveFailureObserver observer);
    void removeSaveFailureObserver(int id);
    static QString reasonOfWriteError(int errorNumber);

private:
    // A document whose file the sync services leave out for its size, as the model last knew the file.
    static bool leftOutOfSync(const KSDocumentInfo &doc);
    // The pass that a cycle waits for: everything when asked for, else all that a service takes.
    void startPassForSync();
    void processSavedDocs(const KSDocsSaveResult *result);
    // The base of the next merge of a document takes what a save wrote of it.
    void takeSavedDocumentAsBase(const KSDocumentInfoPtr &saved, const KSDocumentInfoPtr &node);
    static void armTimer(QTimer &timer)
    {
        if (!timer.isActive())
            timer.start();
    }
    // How a save pass was asked for: which documents it may leave for later (see
    // KSDocumentManager::enableRecoveryJournal).
    enum class PassKind { Forced, Autosave, AfterPause };
    void autosaveOfKind(PassKind kind);
    // The pass itself: the documents named are left modified and unwritten.
    void startPass(const QSet<QString> &deferred);
    QSet<QString> deferredDocuments(PassKind kind) const;
    void quietSaveDue();
    void updateSaveFailure(const KSDocsSaveResult *result);
    // The autosave's copy of the rows in steps: one per turn of the event loop.
    void copyStepForAutosave();

    KSDocumentManager &m_store;
    QTimer m_savingTimer;
    QObject m_schedulerContext;
    KSScheduler m_scheduler{&m_schedulerContext};  // the quiet save
    std::chrono::milliseconds m_quietInterval;
    qint64 m_lastActivity = 0;  // KSScheduler::now() of the last change report or key
    int m_savesUnderWay = 0;
    bool m_saveWhenPassEnds = false;  // the quiet timer fired while a pass was under way
    PassKind m_kindWhenPassEnds = PassKind::AfterPause;
    // The passes under way, in order: the documents each writes (their IDs and titles).
    struct Pass
    {
        QStringList ids;
        QStringList titles;
    };
    QList<Pass> m_passes;
    // The last whole-file write of each document: what it took the file-processing thread and
    // when it ended (KSScheduler::now()).
    struct WriteCost
    {
        qint64 milliseconds = 0;
        qint64 endedAt = 0;
    };
    mutable QHash<QString, WriteCost> m_writeCosts;
    WriteStatistics m_writeStatistics;
    std::chrono::milliseconds m_saveInterval;
    QSet<QString> m_autosaveDeferred;  // of the autosave copying its rows
    QTimer m_copyStepTimer;
    bool m_copyingForAutosave = false;
    std::optional<SaveFailure> m_saveFailure;
    QMap<int, SaveFailureObserver> m_saveFailureObservers;
    bool m_shouldSyncAfterSave = false;
    bool m_cycleReleased = false;
    bool m_saveEverything = false;
    // A save found files that another writer changed since the model took them in: they are read
    // and merged into the model, and the save runs again after that load.
    bool m_saveAfterLoad = false;
};
