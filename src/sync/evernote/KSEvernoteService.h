// Keeps every outline document of the local store in step with one note in the user's Evernote
// account (service ID "Evernote"). New notes go into the notebook "Outlines". The account is
// linked through the Evernote client's session, which does all the talking to the service.
//
// A pass runs on the sync thread as a walk of steps (continueSync): each step either finds its
// work done and answers true, or sends off exactly one request to the note store or one hop to
// the main thread and answers false. When that comes back, the walk starts again from the first
// step; what a step has done is held in the pass fields, so done steps answer true at once. The
// note store answers on the main thread; everything that touches documents runs there too. One
// request or hop is on its way at a time, so the pass fields are touched by one thread at a time
// as the pass hands over (checked in debug builds).
//
// Besides the passes the manager asks for, the service runs a pass of its own when it is made,
// 5 s later, and from then on every 900 s.
#pragma once

#include "KSENContentFormatter.h"
#include "KSEvernoteRecords.h"

#include "sync/KSSyncService.h"

#include <QMap>
#include <QStringList>

#include <atomic>
#include <optional>

class KSEvernoteNoteStore;
class KSEvernoteSession;
class QThread;

class KSEvernoteService : public KSSyncService
{
public:
    struct Setup
    {
        // The settings (the enabled flag, the update count, the client's host, consumer key and
        // consumer secret) and the timer.
        KSSyncService::Setup sync;
        // The Evernote client's session; the program's own when null, which has no network client
        // and is never authenticated.
        std::shared_ptr<KSEvernoteSession> session;
    };

    // A local document as a pass sees it.
    struct DocEntry
    {
        QString ID;
        // Changed locally since its last exchange with Evernote; none when unknown.
        std::optional<bool> needToSync;
        // Skipped in this pass: it is being loaded, or the pass excluded it.
        bool isDownloading = false;
        // The GUID of its note; empty without one.
        QString ENID;
        // The note's update stamp as of the last exchange, when one is known.
        std::optional<qint64> updated;
    };

    // The evernoteGUID of a document whose note was deleted or lost in Evernote: it never syncs
    // with Evernote again.
    static const QString kNoteRemovedMarker;
    // The settings key of the account's update count after the last finished pass.
    static const QString kUpdateCountKey;
    // The notebook that new notes go into.
    static const QString kNotebookName;
    static constexpr quint64 kSyncPeriod = 900;

    // The program's service, made on first use on the main thread; it lives as long as the
    // process.
    static KSEvernoteService &instance();

    explicit KSEvernoteService(Setup setup = {});
    ~KSEvernoteService() override;

    // Stores the period and re-arms the timer on the sync thread, which runs a pass at once.
    void setSyncPeriod(quint64 seconds) override;
    // Enabled and linked.
    bool isAvailable() const override;
    // The session is authenticated.
    bool isLinked() const override;
    // Main thread: signs in through the session, in the window (the main window without one).
    // The delegate hears serviceStartLinking(), then serviceLinked() (and a pass is asked for),
    // serviceLinkingCanceled() or serviceLinkFailed(). Nothing while linked or linking; without a
    // network the user is told so and nothing starts.
    void link(QWidget *window) override;
    // Signs out on the sync thread and forgets the update count. The documents keep their note
    // GUIDs and the registry its list, so that linking the same account again finds the notes.
    void unlink() override;
    // The sign-in's call-back: a URL of the scheme "en-" and the consumer key. URL events come
    // from any local process, so one is taken only while a sign-in of this service is under way,
    // and only when the session takes it.
    bool handleOpenURL(const QUrl &url) override;
    void sync(QObject *sender) override;

    // Main thread: whether a document changed since its last exchange or has no note yet, or the
    // document of a synced note is gone. False on other threads and without a tree.
    bool hasLocalChanges();

protected:
    // Also needs the network: a pass that the manager asked for fails without it, a timer pass
    // ends without a word.
    bool canRunPass() const override;
    void performPass(const PassPtr &pass) override;

private:
    struct Anchor;

    // What an answer or a hop reaches the pass by: its block runs only while the service lives
    // and the pass that sent it off still runs.
    class PassLink
    {
    public:
        void run(const std::function<void()> &block) const;

    private:
        friend class KSEvernoteService;
        std::shared_ptr<Anchor> m_anchor;
        quint64 m_serial = 0;
    };

    // ---- the pass machine ------------------------------------------------------------------------
    // Sends off the pass's one request or hop; the link delivers its answer.
    PassLink sendOff();
    void hopToMainThread(std::function<void()> block);
    void hopToSyncThread(std::function<void()> block);
    // The work that came back is done: the walk starts again on the sync thread.
    void passGoesOn();
    // The note store for the pass's next request; without one the pass fails.
    std::shared_ptr<KSEvernoteNoteStore> noteStoreForRequest();
    // Debug builds: the calling thread holds the pass, with nothing on its way.
    void checkPassOwner() const;

    // The check at the start of a pass: local data, local changes, the account's update count.
    void localStateChecked(bool loaded, bool localChanges);
    void remoteStateArrived(const std::optional<KSEvernoteSyncState> &state);

    void continueSync();
    // Steps 1 to 8: each answers true when its work is done.
    bool getDocsInfo();
    bool getNotebook();
    bool getNotes();
    bool removeNotesFromEvernote();
    bool addNotesToEvernote();
    bool addDocsFromEvernote();
    bool updateListOfSyncedItems();
    bool syncChanges();
    // Step 9: ends the pass and keeps the account's update count for the next one.
    void syncFinished();

    // Ends the pass (the manager hears syncEnded()) and clears the pass fields.
    void resetMembers();
    void clearPassFields();
    void syncFailedWithError(const QString &text);
    void syncSkippedWithMsg(const QString &text);

    void linkFinished(const KSError &error);
    // Sync thread: unless the account was unlinked meanwhile.
    void storeUpdateCount(qint32 updateCount);

    KSUserDefaults *m_userDefaults;                // Not owned.
    std::shared_ptr<KSEvernoteSession> m_session;  // Shared with whoever made it.
    KSENContentFormatter m_formatter;
    std::shared_ptr<Anchor> m_anchor;

    // ---- the pass: from its start to resetMembers -------------------------------------------------
    PassPtr m_pass;
    std::atomic<quint64> m_passSerial = 0;  // of the running pass; 0 between passes
    quint64 m_lastPassSerial = 0;
    std::optional<QMap<QString, DocEntry>> m_docsInfo;      // document ID -> entry
    std::optional<QMap<QString, KSEvernoteNote>> m_notes;   // note GUID -> note as listed or fetched
    std::optional<KSEvernoteNotebook> m_notebook;           // "Outlines"
    bool m_defaultNBNotesLoaded = false;
    bool m_allNotesLoaded = false;
    std::optional<QStringList> m_otherNBNotesToLoad;

    // The hand-over: the thread that holds the pass now (none while something is on its way).
    std::atomic<QThread *> m_passOwner = nullptr;
    std::atomic_bool m_sentOff = false;
};
