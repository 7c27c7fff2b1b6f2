// The note store over an in-memory account: every request is recorded by the account, which may
// answer an injected fault, and is then carried out at once; the answer comes on the main thread
// on a later turn of its loop, as the real client's does.
#pragma once

#include "KSMemoryEvernoteAccount.h"

#include "sync/evernote/KSEvernoteNoteStore.h"

#include <memory>

class KSMemoryEvernoteNoteStore : public KSEvernoteNoteStore
{
public:
    explicit KSMemoryEvernoteNoteStore(std::shared_ptr<KSMemoryEvernoteAccount> account);

    void getSyncState(SyncStateSuccess success, Failure failure) override;
    void listNotebooks(NotebooksSuccess success, Failure failure) override;
    void createNotebook(const KSEvernoteNotebook &notebook, NotebookSuccess success, Failure failure) override;
    void findNotes(const KSEvernoteNoteFilter &filter, qint32 offset, qint32 maxNotes, NoteListSuccess success,
                   Failure failure) override;
    void getNote(const QString &guid, NoteParts parts, NoteSuccess success, Failure failure) override;
    void createNote(const KSEvernoteNote &note, NoteSuccess success, Failure failure) override;
    void updateNote(const KSEvernoteNote &note, NoteSuccess success, Failure failure) override;
    void deleteNote(const QString &guid, DeleteSuccess success, Failure failure) override;

private:
    std::shared_ptr<KSMemoryEvernoteAccount> m_account;
};
