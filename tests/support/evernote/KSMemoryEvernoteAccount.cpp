/*
 * Holds notebooks and notes behind one mutex and applies changes to them on the calling thread. A
 * change is validated first, then takes a stamp from the clock and the next update count, so a
 * refused one leaves no trace in either. The GUID list gives the order of creation and the hash
 * holds the notes, so the two must always carry the same GUIDs. Requests of a note store first
 * pass through beginRequest, which journals them and picks an injected fault; direct calls from a
 * test skip that step. The mutex is not recursive: the private helpers expect it to be held
 * already, and public methods that lock must not call each other while holding it.
 */
#include "KSMemoryEvernoteAccount.h"

#include "model/xml/EZDocument.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMutexLocker>
#include <QSet>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// What ENML leaves out of XHTML.
const QSet<QString> kProhibitedElements{
    u"applet"_s,   u"base"_s,     u"basefont"_s, u"bgsound"_s,  u"blink"_s,    u"body"_s,     u"button"_s,
    u"dir"_s,      u"embed"_s,    u"fieldset"_s, u"form"_s,     u"frame"_s,    u"frameset"_s, u"head"_s,
    u"html"_s,     u"iframe"_s,   u"ilayer"_s,   u"input"_s,    u"isindex"_s,  u"label"_s,    u"layer"_s,
    u"legend"_s,   u"link"_s,     u"marquee"_s,  u"menu"_s,     u"meta"_s,     u"noframes"_s, u"noscript"_s,
    u"object"_s,   u"optgroup"_s, u"option"_s,   u"param"_s,    u"plaintext"_s, u"script"_s,  u"select"_s,
    u"style"_s,    u"textarea"_s, u"xml"_s,
};
// Entries must be lower case, because names are lowered before the lookup. Event handlers are
// missing here since prohibitedMarkup refuses them by their prefix.
const QSet<QString> kProhibitedAttributes{u"id"_s, u"class"_s, u"accesskey"_s, u"data"_s, u"dynsrc"_s,
                                          u"tabindex"_s};

// Walks the tree depth first and answers the first offence in document order, an element before
// its own attributes and those before its children. An empty string means that nothing was found.
QString prohibitedMarkup(const EZElement &element)
{
    if (kProhibitedElements.contains(element.name().toLower()))
        return u"the element \"%1\" is not allowed"_s.arg(element.name());
    for (const EZAttribute &attribute : element.attributes()) {
        // Only the lowered copy is compared, while the message quotes the spelling of the content:
        // "OnClick" is matched as "onclick" and reported as "OnClick".
        const QString name = attribute.name.toLower();
        if (kProhibitedAttributes.contains(name) || name.startsWith(u"on"))
            return u"the attribute \"%1\" is not allowed"_s.arg(attribute.name);
    }
    for (const EZElement *child : element.childElements()) {
        const QString error = prohibitedMarkup(*child);
        if (!error.isEmpty())
            return error;
    }
    return {};
}

// The hash and the length stay, so a listing still shows whether a note's content differs from a
// copy held elsewhere.
void withoutContent(KSEvernoteNote &note)
{
    note.content.clear();
}

}  // namespace

KSMemoryEvernoteAccount::KSMemoryEvernoteAccount(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
    // Takes the first update sequence number, so a new account already stands at update count 1.
    // Other methods rely on this notebook being there.
    createNotebook(u"First Notebook"_s);
}

// Gives strictly rising stamps even when the clock stands still or goes back: after 1000, a clock
// at 990 or 1000 gives 1001, and one at 5000 gives 5000. The mutex must be held, and the clock
// runs under it, so a test's clock must not call back into the account.
qint64 KSMemoryEvernoteAccount::nextStamp()
{
    m_lastStamp = std::max(m_clock(), m_lastStamp + 1);
    return m_lastStamp;
}

void KSMemoryEvernoteAccount::fill(KSError *error, const KSError &value)
{
    if (error)
        *error = value;
}

KSEvernoteSyncState KSMemoryEvernoteAccount::syncState() const
{
    QMutexLocker locker(&m_mutex);
    // Stamps may have run ahead of a standing clock; the larger value keeps the reported time from
    // lying before the newest change.
    return {std::max(m_clock(), m_lastStamp), m_updateCount};
}

qint32 KSMemoryEvernoteAccount::updateCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_updateCount;
}

QList<KSEvernoteNotebook> KSMemoryEvernoteAccount::notebooks() const
{
    QMutexLocker locker(&m_mutex);
    return m_notebooks;
}

QString KSMemoryEvernoteAccount::defaultNotebookGuid() const
{
    QMutexLocker locker(&m_mutex);
    // The list is never empty: the constructor adds a notebook and no method removes one.
    return m_notebooks.first().guid;
}

bool KSMemoryEvernoteAccount::hasNotebook(const QString &guid) const
{
    return std::any_of(m_notebooks.cbegin(), m_notebooks.cend(),
                       [&](const KSEvernoteNotebook &notebook) { return notebook.guid == guid; });
}

// Keeps the wanted GUID only when neither a note nor a notebook has it. The GUID of an expunged
// note counts as free again, while that of a note in the trash does not.
QString KSMemoryEvernoteAccount::newGuid(const QString &wanted) const
{
    if (!wanted.isEmpty() && !m_notes.contains(wanted) && !hasNotebook(wanted))
        return wanted;
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

KSEvernoteNotebook KSMemoryEvernoteAccount::createNotebook(const QString &name, KSError *error)
{
    QMutexLocker locker(&m_mutex);
    // Runs before the count is raised, so a refusal costs no update sequence number. "first
    // notebook" already clashes with the default one.
    for (const KSEvernoteNotebook &notebook : std::as_const(m_notebooks)) {
        if (notebook.name.compare(name, Qt::CaseInsensitive) == 0) {
            fill(error, KSEvernoteError::make(KSEvernoteError::DataConflict, u"Notebook.name exists already"_s));
            return {};
        }
    }
    KSEvernoteNotebook notebook{newGuid({}), name, ++m_updateCount};
    m_notebooks << notebook;
    return notebook;
}

KSEvernoteNote KSMemoryEvernoteAccount::createNote(const KSEvernoteNote &note, KSError *error)
{
    QMutexLocker locker(&m_mutex);
    KSEvernoteNote created = note;
    if (created.notebookGuid.isEmpty())
        created.notebookGuid = m_notebooks.first().guid;
    if (!hasNotebook(created.notebookGuid)) {
        fill(error, notFoundError(u"Note.notebookGuid"_s));
        return {};
    }
    if (const QString invalid = enmlError(created.content); !invalid.isEmpty()) {
        fill(error, KSEvernoteError::make(KSEvernoteError::ENMLValidation, invalid));
        return {};
    }
    // Hash and length are taken over the UTF-8 bytes, not over characters: "é" adds 2 to the
    // length. The hash is the raw 16-byte MD5 digest, not its hexadecimal text.
    const QByteArray bytes = created.content.toUtf8();
    created.guid = newGuid(note.guid);
    created.contentHash = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    created.contentLength = qint32(bytes.size());
    // One stamp serves both fields, so a note that was never changed has equal dates.
    created.created = created.updated = nextStamp();
    created.deleted = 0;
    created.active = true;
    created.updateSequenceNum = ++m_updateCount;
    m_notes.insert(created.guid, created);
    m_noteOrder << created.guid;
    return created;
}

// Replaces the title and content as given, an empty title included, and recomputes what derives
// from the content. The creation date and the trash state are left as they were.
KSEvernoteNote KSMemoryEvernoteAccount::updateNote(const KSEvernoteNote &note, KSError *error)
{
    QMutexLocker locker(&m_mutex);
    const auto kept = m_notes.find(note.guid);
    if (kept == m_notes.end()) {
        fill(error, notFoundError(u"Note.guid"_s));
        return {};
    }
    if (!note.notebookGuid.isEmpty() && !hasNotebook(note.notebookGuid)) {
        fill(error, notFoundError(u"Note.notebookGuid"_s));
        return {};
    }
    // All checks come before the first assignment, because kept points into the hash and a later
    // refusal would leave the note half changed.
    if (const QString invalid = enmlError(note.content); !invalid.isEmpty()) {
        fill(error, KSEvernoteError::make(KSEvernoteError::ENMLValidation, invalid));
        return {};
    }
    const QByteArray bytes = note.content.toUtf8();
    kept->title = note.title;
    kept->content = note.content;
    if (!note.notebookGuid.isEmpty())
        kept->notebookGuid = note.notebookGuid;
    kept->contentHash = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    kept->contentLength = qint32(bytes.size());
    kept->updated = nextStamp();
    kept->updateSequenceNum = ++m_updateCount;
    return *kept;
}

// Deleting a note that is already in the trash succeeds without a change and answers the number of
// the first deletion. An unknown GUID answers 0 and fills the error.
qint32 KSMemoryEvernoteAccount::deleteNote(const QString &guid, KSError *error)
{
    QMutexLocker locker(&m_mutex);
    const auto kept = m_notes.find(guid);
    if (kept == m_notes.end()) {
        fill(error, notFoundError(u"Note.guid"_s));
        return 0;
    }
    if (kept->active) {
        kept->active = false;
        kept->deleted = nextStamp();
        kept->updateSequenceNum = ++m_updateCount;
    }
    return kept->updateSequenceNum;
}

// Counts as a change even when the note is not in the trash: it gets a new stamp and a new number
// either way.
KSEvernoteNote KSMemoryEvernoteAccount::restoreNote(const QString &guid, KSError *error)
{
    QMutexLocker locker(&m_mutex);
    const auto kept = m_notes.find(guid);
    if (kept == m_notes.end()) {
        fill(error, notFoundError(u"Note.guid"_s));
        return {};
    }
    kept->active = true;
    kept->deleted = 0;
    kept->updated = nextStamp();
    kept->updateSequenceNum = ++m_updateCount;
    return *kept;
}

// The hash and length are made to fit the new content, so only the markup itself is out of order.
// An unknown GUID is ignored without an error.
void KSMemoryEvernoteAccount::setContentUnchecked(const QString &guid, const QString &content)
{
    QMutexLocker locker(&m_mutex);
    const auto kept = m_notes.find(guid);
    if (kept == m_notes.end())
        return;
    const QByteArray bytes = content.toUtf8();
    kept->content = content;
    kept->contentHash = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    kept->contentLength = qint32(bytes.size());
    kept->updated = nextStamp();
    kept->updateSequenceNum = ++m_updateCount;
}

// Works on notes in and out of the trash. The count rises although no note is left to carry the
// new number, so it can exceed the highest number among the notes; an unknown GUID leaves it
// alone.
void KSMemoryEvernoteAccount::expungeNote(const QString &guid)
{
    QMutexLocker locker(&m_mutex);
    if (m_notes.remove(guid)) {
        m_noteOrder.removeAll(guid);
        ++m_updateCount;
    }
}

KSEvernoteNoteList KSMemoryEvernoteAccount::findNotes(const KSEvernoteNoteFilter &filter, qint32 offset,
                                                      qint32 maxNotes) const
{
    QMutexLocker locker(&m_mutex);
    QList<KSEvernoteNote> matching;
    for (const QString &guid : m_noteOrder) {
        const KSEvernoteNote &note = m_notes[guid];
        if (note.active && (filter.notebookGuid.isEmpty() || note.notebookGuid == filter.notebookGuid))
            matching << note;
    }
    KSEvernoteNoteList list;
    list.startIndex = std::max<qint32>(0, offset);
    // Counts all matches before the page is cut, so that a caller can tell when to stop: with 5
    // matches, offset 3 and a maximum of 10, the page has 2 notes and the total is 5.
    list.totalNotes = qint32(matching.size());
    // A negative length would make mid() answer everything up to the end, hence the lower bound of
    // 0. An offset past the end gives an empty page.
    list.notes = matching.mid(list.startIndex, std::max<qint32>(0, maxNotes));
    std::for_each(list.notes.begin(), list.notes.end(), withoutContent);
    return list;
}

KSEvernoteNote KSMemoryEvernoteAccount::getNote(const QString &guid, bool withContent, KSError *error) const
{
    QMutexLocker locker(&m_mutex);
    const auto kept = m_notes.constFind(guid);
    if (kept == m_notes.cend()) {
        fill(error, notFoundError(u"Note.guid"_s));
        return {};
    }
    // Works on a copy, so that dropping the content does not touch the kept note.
    KSEvernoteNote note = *kept;
    if (!withContent)
        withoutContent(note);
    return note;
}

QList<KSEvernoteNote> KSMemoryEvernoteAccount::allNotes() const
{
    QMutexLocker locker(&m_mutex);
    QList<KSEvernoteNote> notes;
    for (const QString &guid : m_noteOrder)
        notes << m_notes[guid];
    return notes;
}

std::optional<KSEvernoteNote> KSMemoryEvernoteAccount::note(const QString &guid) const
{
    QMutexLocker locker(&m_mutex);
    const auto kept = m_notes.constFind(guid);
    return kept == m_notes.cend() ? std::nullopt : std::optional<KSEvernoteNote>(*kept);
}

// Checks in order for a parse error, the root's name (case-sensitive) and prohibited markup, and
// reports only the first problem. It uses no account state and therefore takes no lock, which lets
// createNote and updateNote call it under theirs.
QString KSMemoryEvernoteAccount::enmlError(const QString &content)
{
    const EZDocument document = EZDocument::documentWithXMLData(content.toUtf8());
    if (document.hasParseError())
        return u"The content is not well-formed XML: "_s + document.errorString();
    if (!document.rootElement() || document.rootElement()->name() != u"en-note")
        return u"The content's root is not \"en-note\""_s;
    return prohibitedMarkup(*document.rootElement());
}

void KSMemoryEvernoteAccount::failRequest(int index, const KSError &error)
{
    QMutexLocker locker(&m_mutex);
    // The index is stored as an absolute request number: after 3 requests, failRequest(1) waits
    // for number 4, the fifth request. clearRequests empties the journal but not the counter, so
    // waiting faults keep their target.
    m_faults << Fault{m_requestCount + index, {}, error, 1};
}

void KSMemoryEvernoteAccount::failCall(const QString &call, const KSError &error, int times)
{
    QMutexLocker locker(&m_mutex);
    m_faults << Fault{std::nullopt, call, error, times};
}

void KSMemoryEvernoteAccount::clearFaults()
{
    QMutexLocker locker(&m_mutex);
    m_faults.clear();
}

KSError KSMemoryEvernoteAccount::rateLimitError(int seconds)
{
    return KSEvernoteError::make(KSEvernoteError::RateLimitReached,
                                 u"Rate limit reached: try again in %1 seconds"_s.arg(seconds));
}

KSError KSMemoryEvernoteAccount::internalError()
{
    return KSEvernoteError::make(KSEvernoteError::Internal, u"Internal error of the Evernote service"_s);
}

KSError KSMemoryEvernoteAccount::notFoundError(const QString &identifier)
{
    return KSEvernoteError::make(KSEvernoteError::NotFound, u"Not found: "_s + identifier);
}

QStringList KSMemoryEvernoteAccount::requests() const
{
    QMutexLocker locker(&m_mutex);
    return m_requests;
}

void KSMemoryEvernoteAccount::clearRequests()
{
    QMutexLocker locker(&m_mutex);
    m_requests.clear();
}

void KSMemoryEvernoteAccount::setRequestObserver(std::function<void(const QString &)> observer)
{
    QMutexLocker locker(&m_mutex);
    m_requestObserver = std::move(observer);
}

// Numbers and journals the request, then uses up at most one fault. When several match, the one
// injected first wins and the others go on waiting.
KSError KSMemoryEvernoteAccount::beginRequest(const QString &request)
{
    std::function<void(const QString &)> observer;
    KSError fault;
    {
        QMutexLocker locker(&m_mutex);
        const int index = m_requestCount++;
        m_requests << request;
        // The first word of the journal line is the call's name, which failCall faults are
        // compared with; request lines must therefore begin with it.
        const QString call = request.section(u' ', 0, 0);
        for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
            // A fault with an index matches by number alone; the call's name decides only for
            // faults without one.
            if (it->index ? *it->index == index : it->call == call) {
                fault = it->error;
                // Erasing invalidates the iterator, so the loop has to end here. With times at 2
                // the fault survives the first match and goes at the second.
                if (--it->times <= 0)
                    m_faults.erase(it);
                break;
            }
        }
        observer = m_requestObserver;
    }
    // Called without the lock, so the observer may use the account. The fault is chosen by then:
    // one injected from the observer can only hit a later request.
    if (observer)
        observer(request);
    return fault;
}

QByteArray KSMemoryEvernoteAccount::issueAuthorization()
{
    QMutexLocker locker(&m_mutex);
    // The running number and the random UUID keep one authorization from equalling another.
    return "S=s1:U=memory:A=" + QByteArray::number(++m_authorizations) + ":H="
           + QUuid::createUuid().toRfc4122().toHex();
}
