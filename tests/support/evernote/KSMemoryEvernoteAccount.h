// An Evernote account in memory that behaves like the service, for tests: notebooks and notes
// with GUIDs, the account's update count, content hashes, the trash, the ENML check, injected
// faults, and a journal of the requests that note stores made.
//
// Tests change the account directly, as a user would in Evernote (these calls answer at once);
// the sync service reaches it through KSMemoryEvernoteNoteStore, which answers as the real client
// does. Two stores (two computers) may share one account. Safe to use from any thread.
#pragma once

#include "sync/evernote/KSEvernoteRecords.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

#include <functional>
#include <optional>

class KSMemoryEvernoteAccount
{
public:
    // Milliseconds since 1970.
    using Clock = std::function<qint64()>;

    // The account starts with its default notebook, "First Notebook". Update stamps come from the
    // clock (the system's without one) and rise strictly.
    explicit KSMemoryEvernoteAccount(Clock clock = {});

    // ---- the account: every change raises the update count and gives what changed that count
    // as its update sequence number ------------------------------------------------------------------
    KSEvernoteSyncState syncState() const;
    qint32 updateCount() const;
    QList<KSEvernoteNotebook> notebooks() const;
    QString defaultNotebookGuid() const;
    // Refused (DataConflict) when a notebook of that name exists, in any case.
    KSEvernoteNotebook createNotebook(const QString &name, KSError *error = nullptr);

    // Creates the note in its notebook (the default one when none is given). The note's own GUID
    // is kept when it is free, so that tests can make odd ones; otherwise it gets a new one.
    // Refused when the notebook is unknown or the content fails the ENML check.
    KSEvernoteNote createNote(const KSEvernoteNote &note, KSError *error = nullptr);
    // Takes the note's title and content, and its notebook when one is given; a note in the
    // trash stays there. Refused for an unknown note or notebook and for content that fails the
    // ENML check.
    KSEvernoteNote updateNote(const KSEvernoteNote &note, KSError *error = nullptr);
    // Moves the note into the trash: it leaves the listings, and fetching it answers it with its
    // `deleted` stamp. Answers the update sequence number.
    qint32 deleteNote(const QString &guid, KSError *error = nullptr);
    // Takes a note out of the trash.
    KSEvernoteNote restoreNote(const QString &guid, KSError *error = nullptr);
    // Removes the note for good: fetching it answers not-found.
    void expungeNote(const QString &guid);
    // Gives the note a content past the ENML check, as a damaged note the service may still hold.
    void setContentUnchecked(const QString &guid, const QString &content);
    // Notes not in the trash, in the order they were created, without content.
    KSEvernoteNoteList findNotes(const KSEvernoteNoteFilter &filter, qint32 offset, qint32 maxNotes) const;
    KSEvernoteNote getNote(const QString &guid, bool withContent, KSError *error = nullptr) const;

    // Every note as kept, with content, those in the trash included, in the order they were
    // created; the note of a GUID, when there is one.
    QList<KSEvernoteNote> allNotes() const;
    std::optional<KSEvernoteNote> note(const QString &guid) const;

    // Empty when the service would take the content; otherwise why it would not: the content
    // must be well-formed XML whose root is "en-note", without the elements and attributes that
    // ENML leaves out of XHTML (scripts, forms, frames, ids, event handlers, ...).
    static QString enmlError(const QString &content);

    // ---- faults ------------------------------------------------------------------------------------
    // The request made `index` requests from now (0: the next one) answers the error.
    void failRequest(int index, const KSError &error);
    // The next `times` requests of a call ("getNote", "createNote", ...) answer the error.
    void failCall(const QString &call, const KSError &error, int times = 1);
    // Drops the faults still waiting.
    void clearFaults();
    static KSError rateLimitError(int seconds = 900);
    static KSError internalError();
    static KSError notFoundError(const QString &identifier);

    // ---- requests ----------------------------------------------------------------------------------
    // One line per request of a note store, in order: "getSyncState", "listNotebooks",
    // "createNotebook <name>", "findNotes <notebook GUID> <offset> <max>",
    // "getNote <GUID> with content" or "... without content", "createNote <title>",
    // "updateNote <GUID>", "deleteNote <GUID>".
    QStringList requests() const;
    void clearRequests();
    // Told of each request on the thread that made it, before the account answers it (tests sign
    // out in the middle of a pass this way).
    void setRequestObserver(std::function<void(const QString &request)> observer);
    // Records the request and answers the fault injected for it, if any (the note store's side).
    KSError beginRequest(const QString &request);

    // A new authorization for a session that signed in.
    QByteArray issueAuthorization();

private:
    struct Fault
    {
        std::optional<int> index;  // of the request, counted from 0
        QString call;
        KSError error;
        int times = 1;
    };

    qint64 nextStamp();
    bool hasNotebook(const QString &guid) const;
    QString newGuid(const QString &wanted) const;
    static void fill(KSError *error, const KSError &value);

    mutable QMutex m_mutex;
    Clock m_clock;
    qint64 m_lastStamp = 0;
    qint32 m_updateCount = 0;
    QList<KSEvernoteNotebook> m_notebooks;
    QList<QString> m_noteOrder;  // GUIDs in the order of creation
    QHash<QString, KSEvernoteNote> m_notes;
    QStringList m_requests;
    int m_requestCount = 0;
    QList<Fault> m_faults;
    std::function<void(const QString &)> m_requestObserver;
    int m_authorizations = 0;
};
