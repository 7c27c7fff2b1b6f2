/*
 * Turns each call of the note store into a journal line and a piece of work on the shared account,
 * both handed to one template. The template asks the account for a fault, runs the work on the
 * calling thread if there is none, and queues the outcome for the main thread. The account has
 * therefore already changed when a call returns, though its callback has yet to run. The store
 * keeps no state besides the account.
 */
#include "KSMemoryEvernoteNoteStore.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

// Records the request, carries it out unless a fault was injected for it, and answers on the
// main thread later.
template<typename Result, typename Success>
void answer(KSMemoryEvernoteAccount &account, const QString &request, const std::function<Result(KSError *)> &work,
            Success success, KSEvernoteNoteStore::Failure failure)
{
    // Must come before the work, since it decides whether the work runs at all: an injected fault
    // leaves notebooks and notes untouched.
    KSError error = account.beginRequest(request);
    Result result{};
    // The work may fill the same error itself, for example with not-found, and then takes the same
    // way to the failure callback as an injected fault.
    if (!error)
        result = work(&error);
    // Queued even when the caller is on the main thread, so a callback never runs inside the call
    // that asked for it. It needs a living application object and a running event loop. Only the
    // outcome and the callbacks are captured, so the answer still arrives when the store is gone
    // by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [error, result, success = std::move(success), failure = std::move(failure)] {
            // Exactly one of the two callbacks is considered, and an empty one is skipped.
            if (error) {
                if (failure)
                    failure(error);
            } else if (success) {
                success(result);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace

KSMemoryEvernoteNoteStore::KSMemoryEvernoteNoteStore(std::shared_ptr<KSMemoryEvernoteAccount> account)
    : m_account(std::move(account))
{
}

void KSMemoryEvernoteNoteStore::getSyncState(SyncStateSuccess success, Failure failure)
{
    // The plain state that the lambda returns is converted to the optional named as the result
    // type.
    answer<std::optional<KSEvernoteSyncState>>(
        *m_account, u"getSyncState"_s, [this](KSError *) { return m_account->syncState(); }, std::move(success),
        std::move(failure));
}

void KSMemoryEvernoteNoteStore::listNotebooks(NotebooksSuccess success, Failure failure)
{
    answer<QList<KSEvernoteNotebook>>(
        *m_account, u"listNotebooks"_s, [this](KSError *) { return m_account->notebooks(); }, std::move(success),
        std::move(failure));
}

void KSMemoryEvernoteNoteStore::createNotebook(const KSEvernoteNotebook &notebook, NotebookSuccess success,
                                               Failure failure)
{
    // Only the name is passed on; the account chooses the GUID and the sequence number.
    answer<KSEvernoteNotebook>(
        *m_account, u"createNotebook "_s + notebook.name,
        [this, notebook](KSError *error) { return m_account->createNotebook(notebook.name, error); },
        std::move(success), std::move(failure));
}

void KSMemoryEvernoteNoteStore::findNotes(const KSEvernoteNoteFilter &filter, qint32 offset, qint32 maxNotes,
                                          NoteListSuccess success, Failure failure)
{
    // Without a notebook in the filter its place stays empty, which leaves two spaces in the line:
    // "findNotes  0 50".
    answer<KSEvernoteNoteList>(
        *m_account, u"findNotes %1 %2 %3"_s.arg(filter.notebookGuid).arg(offset).arg(maxNotes),
        [this, filter, offset, maxNotes](KSError *) { return m_account->findNotes(filter, offset, maxNotes); },
        std::move(success), std::move(failure));
}

void KSMemoryEvernoteNoteStore::getNote(const QString &guid, NoteParts parts, NoteSuccess success, Failure failure)
{
    // Of the parts, only the content flag has an effect here.
    answer<KSEvernoteNote>(
        *m_account, u"getNote %1 %2"_s.arg(guid, parts.content ? u"with content"_s : u"without content"_s),
        [this, guid, parts](KSError *error) { return m_account->getNote(guid, parts.content, error); },
        std::move(success), std::move(failure));
}

void KSMemoryEvernoteNoteStore::createNote(const KSEvernoteNote &note, NoteSuccess success, Failure failure)
{
    answer<KSEvernoteNote>(
        *m_account, u"createNote "_s + note.title,
        [this, note](KSError *error) {
            // The service gives every new note a GUID of its own.
            KSEvernoteNote sent = note;
            // With the GUID cleared, the account's newGuid always makes a fresh one. A test that
            // wants a GUID of its choice has to call the account's createNote directly.
            sent.guid.clear();
            return m_account->createNote(sent, error);
        },
        std::move(success), std::move(failure));
}

void KSMemoryEvernoteNoteStore::updateNote(const KSEvernoteNote &note, NoteSuccess success, Failure failure)
{
    answer<KSEvernoteNote>(
        *m_account, u"updateNote "_s + note.guid,
        [this, note](KSError *error) { return m_account->updateNote(note, error); }, std::move(success),
        std::move(failure));
}

void KSMemoryEvernoteNoteStore::deleteNote(const QString &guid, DeleteSuccess success, Failure failure)
{
    // Deleting a note twice reports success both times, with the same sequence number.
    answer<qint32>(
        *m_account, u"deleteNote "_s + guid, [this, guid](KSError *error) { return m_account->deleteNote(guid, error); },
        std::move(success), std::move(failure));
}
