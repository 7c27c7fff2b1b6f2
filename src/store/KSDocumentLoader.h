// The store's loading: scans of the documents folder through the threaded archive, which documents
// a scan reads again, the first load (which makes the model) and the three-way merge of every later
// load into the model, the settings item, the base tree of what was last read, and the replay of
// the journals that a crash left into the first model. The store owns it and hands it the load
// calls of its public interface and of the archive.
#pragma once

#include "KSDocumentManager.h"
#include "journal/KSJournalRecovery.h"
#include "journal/KSRecoveryJournal.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class KSDocumentLoader
{
public:
    KSDocumentLoader(KSDocumentManager &store, std::chrono::milliseconds rescanInterval);

    void scanDocumentsFolder();
    bool isLoading() const { return m_loadsUnderWay > 0; }
    bool isScanTimerPending() const { return m_scanTimer.isActive(); }

    // ---- what the archive reports ----------------------------------------------------------------
    void docsTreeCreated(const KSDocumentInfoPtr &tree);
    void docsLoaded(const KSDocsLoadResult *result);
    void docsLoadSkipped();
    // Takes a load into the model (none: the model is dropped).
    void processLoadedDocs(const KSDocsLoadResult &result);
    // The loads that came in while the autosave copied its rows, taken in once its pass started
    // (those that came in while the start recovered journals wait for the recovery).
    void takeInLoadsHeldForCopy();
    // Copies a document's newly loaded content into the base tree, once.
    void docContentLoaded(const KSDocumentInfoPtr &doc);

    // ---- what the start recovered from the journals ----------------------------------------------
    const QList<KSDocumentManager::Recovery> &recoveries() const { return m_recoveries; }
    const QList<KSRecoveryJournal::SetAside> &setAsideJournals() const { return m_setAside; }
    std::optional<KSDocumentManager::RecoveryProgress> recoveryProgress() const;
    const QStringList &keptTypedRows() const { return m_keptTypedRows; }
    void addRecoveryObserver(int id, std::function<void()> observer);
    void removeRecoveryObserver(int id);

private:
    // The row being typed (KSDocumentManager::rowBeingTyped) and where it stands before a merge:
    // from the row up to the top level, each row's ID and the IDs of the rows before and after it
    // (empty for none).
    struct TypedRow
    {
        struct Place
        {
            QString id;
            QString previousID;
            QString nextID;
        };
        KSTreeItemPtr row;
        std::shared_ptr<KSDocumentInfo> document;
        QList<Place> path;
    };
    std::optional<TypedRow> typedRow() const;
    // Puts the row back when the merge took it away: under the nearest of its former parents that
    // is left, after the row that stood before it there, or else before the one after it, when
    // either is left (at the parent's end otherwise). Silent, as the merge is (the model is
    // loading). Whether it was put back.
    static bool keepTypedRow(const TypedRow &typed);
    void tellRecoveryObservers();
    void processLoadedSettings(const KSDocsLoadResult &result);
    void finishModelUpdate(const QStringList &newIDs, bool treeChanged);
    void markDocsToLoadIn(const KSTreeItemPtr &node, const KSTreeItemPtr &model);
    // Marks the model's tree to be written when "struct" lists a document read in this load
    // otherwise than the model now holds it.
    void writeStructWhereItListsOtherwise(const KSDocumentInfoPtr &model);
    // Clears every mark of a tree just built but that of a settings file that could not be read
    // (any thread): what a load reads while there is no model.
    static void clearReadMarks(const KSDocumentInfoPtr &tree);
    // Whether the tree just read differs from the one loaded last (the base, or the model); the
    // rows of documents kept unread are taken as they were.
    static bool hasChangesLastLoaded(const KSDocumentInfoPtr &tree, const KSDocumentInfoPtr &lastLoaded,
                                     const QSet<QString> &keptUnread);
    static void lendUnchangedContent(const KSDocumentInfoPtr &tree, const KSDocumentInfoPtr &model,
                                     const KSDocumentInfoPtr &base);
    static void keepUnloadedItems(const KSTreeItemPtr &node, const KSTreeItemPtr &old);
    static void shareUnreadBaseContent(const KSDocumentInfoPtr &tree, const KSDocumentInfoPtr &base,
                                       const QSet<QString> &keptUnread);
    // Whether updateItemVersions would change any value of the model.
    static bool versionsDiffer(const KSDocumentInfoPtr &model, const KSDocumentInfoPtr &versions);
    static bool updateItemVersions(const KSDocumentInfoPtr &model, const KSDocumentInfoPtr &versions);
    static QStringList docIDsNeedToSyncWithEN(const KSDocumentInfoPtr &tree);
    static void markNeedToSyncWithEvernote(const KSDocumentInfoPtr &tree, const QStringList &ids);
    // The first load's end: its result is in (and with it the journals a crash left).
    void loadEnded();
    // Replays the journals that a crash left into the tree of the first load, which becomes the
    // model (takeTree) once they are in: a slice of records at a time, the window going on
    // meanwhile. Loads that come in meanwhile wait, and so does the end of the first. False when
    // there is nothing to replay (takeTree has not run).
    bool recoverFromJournals(const KSDocumentInfoPtr &tree, std::function<void()> takeTree);
    // Where the rows of a journal go: its document in the tree, or a new outline there.
    std::optional<KSJournalRecovery::Target> recoveryTarget(const KSDocumentInfoPtr &tree,
                                                            const KSJournalRecovery::Journal &journal);
    void journalReplayed(const KSDocumentInfoPtr &tree, const KSJournalRecovery::Journal &journal,
                         const std::optional<KSJournalReplay::Outcome> &outcome);

    KSDocumentManager &m_store;
    QTimer m_scanTimer;
    int m_loadsUnderWay = 0;  // scans handed to the archive and not yet answered
    // Documents of the scan under way that the model holds and whose files are as the model last
    // read or wrote them: they are not read again, and keep what the model and the base have.
    QSet<QString> m_docsKeptUnread;
    // The documents of the scan under way that are read, as "struct" lists them (without rows).
    QHash<QString, KSTreeItemPtr> m_structListings;
    QList<KSDocsLoadResult> m_loadsDuringCopy;  // taken in once the autosave's copy is made
    bool m_journalRecovered = false;
    std::unique_ptr<KSJournalRecovery> m_recovery;  // while the start replays journals
    int m_loadEndsAfterRecovery = 0;
    // Of each journal replayed: the new outline it went to, when its document was gone.
    QHash<QString, QString> m_recoveredInto;
    QList<KSRecoveryJournal::SetAside> m_setAside;
    QList<KSDocumentManager::Recovery> m_recoveries;
    QStringList m_keptTypedRows;
    QMap<int, std::function<void()>> m_recoveryObservers;
};
