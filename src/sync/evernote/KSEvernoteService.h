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
#include <QSet>
#include <QStringList>

#include <atomic>
#include <optional>

class DMDocument;
class DMDocumentInnerObject;
class EZElement;
class KSEvernoteNoteStore;
class KSEvernoteSession;
class KSSynchronizedItems;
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
        // Not owned: the synced-items registry (the program's when null).
        KSSynchronizedItems *registry = nullptr;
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

    KSEvernoteService();
    explicit KSEvernoteService(Setup setup);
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

    // ---- the note content (main thread) ---------------------------------------------------------
    // A note's content is an ENML document whose root "en-note" carries the document's ID in its
    // "lang" attribute and holds the document's rows as the formatter's list. Rewriting a note
    // replaces its first list and keeps everything else it holds; reading one rebuilds the rows
    // from its first list (or from its text when it has none), matching rows by the IDs that the
    // list items carry, and merges them into the document.

    // The content to send for the document: the old content with its first "ul" (else "ol")
    // block replaced by the document's list, or a fresh content when it has neither. Without a
    // document: the old content, else an empty note.
    QString buildNoteContent(const std::shared_ptr<DMDocument> &doc, const QString &oldContent);
    // The first outermost block of that two-letter element in the content, with every block of
    // the same name nested in it (case ignored): its start and length.
    struct Range
    {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    static std::optional<Range> blockRange(const QString &type, const QString &content);
    // The "lang" of an "en-note" root when it has 11 characters or more; null otherwise.
    static QString docIDFromNoteContent(const QString &content);
    // Reads the note (with its content) into the document and records the link. False off the
    // main thread, for an empty ID, a document that does not load, and a content that is not a
    // whole ENML document; the document then keeps its rows (it takes a non-empty title).
    bool updateDocWithNote(const QString &docID, const KSEvernoteNote &note);

    // The readers of note markup, over an element tree read with mixed content kept.
    static EZElement *findElementOfType(const QString &type, const EZElement *element);
    void loadChildItemsToFromULBlockMergeWith(const std::shared_ptr<DMDocumentInnerObject> &parent,
                                              const EZElement *element, const std::shared_ptr<DMDocument> &doc);
    void loadChildItemsToFromTextBlockMergeWith(const std::shared_ptr<DMDocumentInnerObject> &parent,
                                                const EZElement *element, const std::shared_ptr<DMDocument> &doc);
    std::shared_ptr<DMDocumentInnerObject>
    loadChildItem(const std::shared_ptr<DMDocumentInnerObject> &parent,
                  const EZElement *element, const std::shared_ptr<DMDocument> &doc,
                  bool recursive);
    static bool isContainerLi(const EZElement *element);
    static std::shared_ptr<DMDocumentInnerObject> itemFromMergeWith(const EZElement *element,
                                                                    const std::shared_ptr<DMDocument> &doc);
    // The element's own text and the titles of its formatting children, in document order, up to
    // its first nested row or list.
    static QString itemTitleFromElement(const EZElement *element);
    // Without spaces, tabs and line breaks at both ends.
    static QString trimSpaces(const QString &text);
    // Without a first word that is a numbering marker (digits and dots, or a level marker), when
    // the style numbers rows.
    static QString removeNumerationNumerationStyle(const QString &text, qint64 style);
    static bool isAlphaNumericNumeration(const QString &word);
    static void loadTextStyleToFrom(DMDocumentInnerObject &row, const EZElement *element);
    static void loadColorFromStyleTo(const QString &style, DMDocumentInnerObject &row);
    static void loadTextStyleFromStyleTo(const QString &style, DMDocumentInnerObject &row);
    // True when the element holds a checkbox; the row's check state is then set from it.
    static bool loadCheckStateToFrom(DMDocumentInnerObject &row, const EZElement *element);
    // Whether the last note read had a checkbox on any row.
    bool showCheckboxes() const { return m_showCheckboxes; }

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
    // The answer to a request whose failure ends the pass with the store's own words.
    std::function<void(const KSError &)> failsPassOn(const PassLink &link);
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

    // What the steps use.
    void getDocsInfoMainThread();
    void createNotebook();
    void allNotesFromIndex(qint32 offset);
    bool getNotesFromOtherNotebooks();
    void stopSyncingDocWithENID(const QString &guid);
    std::optional<QString> nextNoteToRemove() const;
    std::optional<QString> nextDocInfoToAddToEvernote();
    void createNoteForDoc(const QString &docID);
    void configureNoteWithDoc(const QString &docID, KSEvernoteNote note);
    void addNoteToEvernote(const QString &docID, const KSEvernoteNote &note);
    void excludeFromSyncDocWithID(const QString &docID);
    void excludeFromSyncDocWithENID(const QString &guid);
    void updateDocENParams(const QString &docID, const KSEvernoteNote &note);
    std::shared_ptr<DMDocument> docWithID(const QString &docID) const;
    bool isDocExistsWithID(const QString &docID) const;
    std::optional<QString> nextNoteToAddDoc() const;
    void createDocForNote(const KSEvernoteNote &listed);
    void linkNoteToDocument(const KSEvernoteNote &note);
    std::optional<QString> nextDocInfoToSync() const;
    void exchangeChanges(const DocEntry &entry, const KSEvernoteNote &note);
    void updateNoteWithDoc(KSEvernoteNote note, const QString &docID);
    // The note could not be read into its document: nothing of it changes in this pass.
    void skipNoteForPass(const QString &guid, const QString &docID);
    KSSynchronizedItems &registry() const;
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
    KSSynchronizedItems *m_registry;               // Not owned.
    KSENContentFormatter m_formatter;
    std::shared_ptr<Anchor> m_anchor;
    // While a note is read: whether a row had a checkbox, and the row IDs placed so far.
    bool m_showCheckboxes = false;
    QSet<QString> m_readIDs;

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
    // The GUID of every note a document of the store names, those the pass leaves out included:
    // such a note is never deleted.
    QSet<QString> m_linkedGUIDs;
    // Notes that could not be read into their documents: this pass neither deletes them, nor
    // takes them up again, nor drops them from the registry.
    QSet<QString> m_skippedNotes;

    // The hand-over: the thread that holds the pass now (none while something is on its way).
    std::atomic<QThread *> m_passOwner = nullptr;
    std::atomic_bool m_sentOff = false;
};
