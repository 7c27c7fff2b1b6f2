// The note store of a linked Evernote account, as the sync service calls it: the account's sync
// state, its notebooks and its notes. Requests may be made on any thread. Every answer, success or
// failure, comes exactly once, on the main thread, on a later turn of its event loop, never inside
// the call.
#pragma once

#include "KSEvernoteRecords.h"

#include <functional>
#include <optional>

class KSEvernoteNoteStore
{
public:
    using Failure = std::function<void(const KSError &error)>;
    // The state is missing when the answer held none.
    using SyncStateSuccess = std::function<void(const std::optional<KSEvernoteSyncState> &state)>;
    using NotebooksSuccess = std::function<void(const QList<KSEvernoteNotebook> &notebooks)>;
    using NotebookSuccess = std::function<void(const KSEvernoteNotebook &notebook)>;
    using NoteListSuccess = std::function<void(const KSEvernoteNoteList &list)>;
    using NoteSuccess = std::function<void(const KSEvernoteNote &note)>;
    using DeleteSuccess = std::function<void(qint32 updateSequenceNum)>;

    // Which parts of a note a fetch brings.
    struct NoteParts
    {
        bool content = false;
        bool resourcesData = false;
        bool resourcesRecognition = false;
        bool resourcesAlternateData = false;

        static NoteParts all() { return {true, true, true, true}; }
        static NoteParts none() { return {}; }
    };

    virtual ~KSEvernoteNoteStore() = default;

    virtual void getSyncState(SyncStateSuccess success, Failure failure) = 0;
    virtual void listNotebooks(NotebooksSuccess success, Failure failure) = 0;
    // Answers the created notebook with its GUID.
    virtual void createNotebook(const KSEvernoteNotebook &notebook, NotebookSuccess success, Failure failure) = 0;
    // At most maxNotes notes of the filter, from offset on, without content.
    virtual void findNotes(const KSEvernoteNoteFilter &filter, qint32 offset, qint32 maxNotes,
                           NoteListSuccess success, Failure failure) = 0;
    // A deleted note is answered too, with its `deleted` stamp set.
    virtual void getNote(const QString &guid, NoteParts parts, NoteSuccess success, Failure failure) = 0;
    // Answers the created note with its GUID and update stamp.
    virtual void createNote(const KSEvernoteNote &note, NoteSuccess success, Failure failure) = 0;
    // Answers the note with its new update stamp.
    virtual void updateNote(const KSEvernoteNote &note, NoteSuccess success, Failure failure) = 0;
    virtual void deleteNote(const QString &guid, DeleteSuccess success, Failure failure) = 0;
};
