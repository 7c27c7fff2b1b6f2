#include "KSRecoveryJournal.h"

#include "KSJournalWriter.h"

#include "store/KSDocumentManager.h"

#include "foundation/system/KSLog.h"
#include "model/document/DMDocument.h"
#include "model/threads/KSJournalThread.h"
#include "model/threads/ThreadPlus.h"
#include "model/tree/ChildPosition.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// How long a save waits for the journal to note it before it goes on without (the journal thread
// syncs a few hundred bytes; only a stalled disk takes this long).
constexpr int kNoteWaitMs = 10000;

const QString kIsExpandedKey = u"isExpanded"_s;
const QString kTitleKey = u"title"_s;
const QString kNotesKey = u"notes"_s;
const QString kContentKey = u"context"_s;
// A row's title that only names it (its other values changed) is cut to this: a check set on a row
// of megabytes is a record of bytes.
constexpr qsizetype kNamingTitleLength = 1000;
// A text typed into an open row longer than this is recorded as what changed in it since its last
// record of this generation, not whole.
constexpr qsizetype kLongText = 4096;

// Where the row stands in the outline: its position under each of its parents, from the top.
QList<qsizetype> pathOf(const KSTreeItem &row)
{
    QList<qsizetype> path;
    const KSTreeItem *item = &row;
    for (KSTreeItemPtr parent = item->parent(); parent; item = parent.get(), parent = parent->parent())
        path.prepend(ChildPosition::positionOf(*parent, *item));
    return path;
}

void collectSubtree(const KSTreeItemPtr &item, KSTreeItemList &into)
{
    into << item;
    for (const KSTreeItemPtr &child : item->fastEnumerator())
        collectSubtree(child, into);
}

bool isRow(const KSTreeItemPtr &item)
{
    return dynamic_cast<const DMDocumentInnerObject *>(item.get()) != nullptr;
}

// A new row with every persistent value (held trees aside); a changed one with the values that
// changed and (the start of) its title, which names it should its rows ever go to an outline of
// their own (not for a row only opened or closed: an outline expanded whole would write every
// title).
KSJournalRowOp rowOp(const KSTreeItem &row, const KSTreeItem &root, bool isNew, bool withPosition,
                     const QSet<QString> &changedKeys)
{
    KSJournalRowOp op;
    op.id = row.ID();
    op.className = row.ksClassName();
    op.isNew = isNew;
    const bool named = !changedKeys.isEmpty() && changedKeys != QSet<QString>{kIsExpandedKey};
    for (const KSTreeItemPropertyKey *key : row.classInfo().keys()) {
        if (key->isTreeItem())
            continue;
        const bool changed = isNew || changedKeys.contains(key->name);
        if (changed)
            op.changedKeys << key->name;
        if (changed)
            op.values.insert(key->name, key->read(row));
        else if (named && key->name == kTitleKey)
            op.values.insert(key->name, key->read(row).toString().left(kNamingTitleLength));
    }
    if (withPosition) {
        if (const KSTreeItemPtr parent = row.parent()) {
            op.hasPosition = true;
            op.parentID = parent.get() == &root ? QString() : parent->ID();
            const qsizetype position = ChildPosition::positionOf(*parent, row);
            op.previousID = position > 0 ? parent->totalChildAtIndex(position - 1)->ID() : QString();
        }
    }
    return op;
}

}  // namespace

KSRecoveryJournal::KSRecoveryJournal(QString folder)
    : m_folder(std::move(folder))
    , m_writer(std::make_shared<KSJournalWriter>(m_folder))
    , m_self(std::make_shared<KSRecoveryJournal *>(this))
{
    // Documents are files named by their ID.
    m_replaceObserver = std::make_shared<const KSArch::ReplaceObserver>(
        [replacing = m_replacing, writer = m_writer](const QString &path, const KSFileStamp &stamp) {
            return noteReplacing(*replacing, writer, QFileInfo(path).fileName(), stamp);
        });
    m_recordTimer.setSingleShot(true);
    m_recordTimer.setInterval(kRecordDelayMs);
    QObject::connect(&m_recordTimer, &QTimer::timeout, [this] { recordAll(); });
    m_writer->setProblemHandler([self = std::weak_ptr(m_self)](int errorNumber) {
        ThreadPlus::performBlockOnMainThread([self, errorNumber] {
            if (const auto alive = self.lock())
                (*alive)->setProblem(errorNumber);
        });
    });
    // A folder that cannot be written is told at the start, not at the first crash.
    KSJournalThread::instance().performBlock([writer = m_writer] { writer->prepareFolder(); });
}

KSRecoveryJournal::~KSRecoveryJournal()
{
    // What is pending still goes to disk; the typed text stays as last recorded (the window that
    // told it may be gone). The writer goes with the last block that uses it.
    m_typedText = nullptr;
    for (Document &document : m_documents)
        document.typed.clear();
    recordAll();
}

// ---- the model's reports -------------------------------------------------------------------------

KSRecoveryJournal::Document &KSRecoveryJournal::entry(const KSDocumentInfoPtr &node)
{
    Document &document = m_documents[node->ID()];
    document.node = node;
    return document;
}

KSRecoveryJournal::Document *KSRecoveryJournal::documentOf(const KSTreeItemPtr &item, bool make)
{
    const auto *row = dynamic_cast<const DMDocumentInnerObject *>(item.get());
    const std::shared_ptr<DMDocument> document = row ? row->document() : nullptr;
    if (!document)
        return nullptr;
    if (make)
        return &entry(document);
    const auto found = m_documents.find(document->ID());
    return found == m_documents.end() ? nullptr : &*found;
}

KSRecoveryJournal::RowChange *KSRecoveryJournal::touch(const KSTreeItemPtr &row)
{
    Document *document = documentOf(row, true);
    return document ? touch(*document, row) : nullptr;
}

KSRecoveryJournal::RowChange *KSRecoveryJournal::touch(Document &entry, const KSTreeItemPtr &row)
{
    Document *document = &entry;
    // A change of rows in bulk (every row of a large outline checked) is the size of the outline:
    // its whole-file save is what keeps it, not the journal.
    if (document->tooLarge)
        return nullptr;
    if (document->rows.size() >= kLargestRecord) {
        document->tooLarge = true;
        document->wholeSaveNeeded = true;
        clearPending(*document);
        return nullptr;
    }
    auto change = document->rows.find(row->ID());
    if (change == document->rows.end()) {
        change = document->rows.insert(row->ID(), {});
        document->rowOrder << row->ID();
    }
    change->item = row;
    scheduleRecord();
    return &*change;
}

void KSRecoveryJournal::touchKey(const KSTreeItemPtr &item, const QString &key, Document *document)
{
    if (!item)
        return;
    if (isRow(item)) {
        // The root row is the document's own; its values are not the user's.
        if (!item->parent())
            return;
        if (RowChange *change = document ? touch(*document, item) : touch(item))
            change->keys.insert(key);
        return;
    }
    const auto node = std::dynamic_pointer_cast<DMDocument>(item);
    if (!node || !node->isContentLoaded())
        return;
    if (key == kContentKey) {
        return;
    }
    const KSTreeItemPropertyKey *property = node->classInfo().keyNamed(key);
    if (!property || property->isTreeItem())
        return;
    entry(node).documentKeys.insert(key);
    scheduleRecord();
}

void KSRecoveryJournal::treeEvent(const KSTreeEvent &event)
{
    if (m_ended)
        return;
    const KSTreeItemPtr &item = event.item();
    switch (event.kind()) {
    case KSTreeEvent::WillEvent:
        // Still in its outline: the document it leaves is known.
        if (event.type() == KSTreeItemEventTypeDelete && isRow(item))
            if (RowChange *change = touch(item)) {
                change->removed = true;
                change->removedRow = item;
            }
        break;
    case KSTreeEvent::WillEventForItems:
        if (event.type() == KSTreeItemEventTypeDelete) {
            // The rows of one report are of one document.
            Document *document = documentOf(event.items().value(0), true);
            for (const KSTreeItemPtr &row : event.items())
                if (document && isRow(row) && row->parent())
                    if (RowChange *change = touch(*document, row)) {
                        change->removed = true;
                        change->removedRow = row;
                    }
        }
        break;
    case KSTreeEvent::DidEvent:
    case KSTreeEvent::DidEventForItems: {
        const KSTreeItemList single{item};
        const KSTreeItemList &items = event.kind() == KSTreeEvent::DidEvent ? single : event.items();
        // The rows of one report are of one document.
        Document *document = items.isEmpty() ? nullptr : documentOf(items.first(), true);
        if (!document)
            break;
        if (event.type() == KSTreeItemEventTypeAdd) {
            for (const KSTreeItemPtr &row : items)
                if (isRow(row))
                    if (RowChange *change = touch(*document, row))
                        change->added = true;
        } else if (isExpansionEvent(event.type())) {
            for (const KSTreeItemPtr &row : items)
                touchKey(row, kIsExpandedKey, document);
        } else if (event.type() == KSTreeItemEventTypeReorder || event.type() == KSTreeItemEventTypeReplace) {
            // The rows' new order as a whole: not a change of some rows.
            document->wholeSaveNeeded = true;
        }
        break;
    }
    case KSTreeEvent::PropertyDidChange:
        touchKey(item, event.key());
        break;
    case KSTreeEvent::PropertyValuesDidChange:
        for (const KSTreeItemPropertyChangesObject &change : event.changes())
            touchKey(change.item, change.key);
        break;
    case KSTreeEvent::IdDidUpdate:
        if (Document *document = documentOf(item, true))
            document->wholeSaveNeeded = true;
        break;
    case KSTreeEvent::HeldTreeDidChange:
        // A document's rows replaced by others (not loaded for the first time).
        if (event.key() == kContentKey && event.oldValue().value<KSTreeItemPtr>()
            && event.newValue().value<KSTreeItemPtr>())
            if (const auto node = std::dynamic_pointer_cast<KSDocumentInfo>(item))
                requireWholeSave(node->ID());
        break;
    default:
        break;
    }
}

void KSRecoveryJournal::noteTyping()
{
    if (m_typedText && !m_ended)
        scheduleRecord();
}

void KSRecoveryJournal::keepRow(const KSTreeItemPtr &row)
{
    if (m_ended || !isRow(row) || !row->parent())
        return;
    if (RowChange *change = touch(row))
        change->added = true;
}

void KSRecoveryJournal::scheduleRecord()
{
    if (!m_recordTimer.isActive())
        m_recordTimer.start();
}

bool KSRecoveryJournal::covers(const KSDocumentInfo &document) const
{
    const auto found = m_documents.constFind(document.ID());
    return !m_problem && found != m_documents.cend() && !found->wholeSaveNeeded
        && !found->replayedFiles.contains(document.ID());
}

void KSRecoveryJournal::requireWholeSave(const QString &documentID)
{
    if (const auto found = m_documents.find(documentID); found != m_documents.end())
        found->wholeSaveNeeded = true;
}

// ---- records ---------------------------------------------------------------------------------------

void KSRecoveryJournal::recordNow()
{
    m_recordTimer.stop();
    recordAll();
}

bool KSRecoveryJournal::hasFile(const QString &documentID) const
{
    const auto found = m_documents.constFind(documentID);
    return found != m_documents.cend() && found->begunGeneration != 0;
}

void KSRecoveryJournal::recordAll()
{
    // The typed text is read once for all (what changed in it, for a long one): it belongs to one
    // document at most.
    const std::optional<TypedText> typed = typedNow();
    for (auto it = m_documents.begin(); it != m_documents.end(); ++it)
        record(it.key(), *it, typed);
    // The entry of a document made for the typed text alone.
    if (typed && typed->row) {
        const auto *row = dynamic_cast<const DMDocumentInnerObject *>(typed->row.get());
        const std::shared_ptr<DMDocument> node = row ? row->document() : nullptr;
        if (node && !m_documents.contains(node->ID()))
            record(node->ID(), entry(node), typed);
    }
}

std::optional<KSRecoveryJournal::TypedText> KSRecoveryJournal::typedNow() const
{
    if (!m_typedText)
        return std::nullopt;
    QHash<QString, TypedStamps> held;
    for (const Document &document : m_documents) {
        for (auto it = document.typed.cbegin(); it != document.typed.cend(); ++it)
            held.insert(it.key(), {it->title.stamp, it->notes.stamp});
    }
    return m_typedText(held);
}

void KSRecoveryJournal::clearPending(Document &document)
{
    document.rows.clear();
    document.rowOrder.clear();
    document.documentKeys.clear();
}

void KSRecoveryJournal::record(const QString &id, Document &document, const std::optional<TypedText> &typed)
{
    // Its journal file is the one a crash left, still to be saved whole: what changes now waits.
    if (document.replayedFiles.contains(id))
        return;
    const auto node = std::dynamic_pointer_cast<DMDocument>(document.node.lock());
    const DMDocumentInnerObjectPtr root = node && node->isContentLoaded() ? node->context() : nullptr;
    if (!root) {
        // Without rows nothing can be journaled.
        clearPending(document);
        return;
    }
    const KSJournalRecord batch = batchOf(document, *root, typed);
    clearPending(document);
    if (batch.rows.isEmpty() && batch.documentValues.isEmpty())
        return;
    QList<KSJournalRecord> records;
    const bool startsFile = document.begunGeneration == 0;
    if (document.begunGeneration != document.generation) {
        records << KSJournalRecord::begin(document.generation, id, node->title(),
                                          document.baseKnown ? node->fileStamp() : std::nullopt);
        document.begunGeneration = document.generation;
    }
    records << batch;
    send(id, records, startsFile);
}

KSJournalRecord KSRecoveryJournal::batchOf(Document &document, const KSTreeItem &root,
                                           const std::optional<TypedText> &typed)
{
    KSJournalRecord batch;
    batch.kind = KSJournalRecord::Kind::Batch;
    batch.generation = document.generation;
    struct Placed
    {
        QList<qsizetype> path;
        KSTreeItemPtr row;
        const RowChange *change;
    };
    QList<Placed> placed;
    QList<std::pair<KSTreeItemPtr, const RowChange *>> valued;
    QList<KSJournalRowOp> deleted;
    for (const QString &id : std::as_const(document.rowOrder)) {
        const RowChange &change = document.rows[id];
        const KSTreeItemPtr row = change.item.lock();
        if (!row || row->rootItem().get() != &root) {
            if (change.added || change.removed) {
                KSJournalRowOp op;
                op.kind = KSJournalRowOp::Kind::Delete;
                op.id = id;
                // What is below it is what was below it when it went (a row leaves with its rows).
                op.rowsBelow.emplace();
                if (row) {
                    for (const KSTreeItemPtr &below : row->allElementsArrayWithRoot(false))
                        op.rowsBelow->append(below->ID());
                }
                deleted << op;
            }
            continue;
        }
        if (change.added)
            placed.append({pathOf(*row), row, &change});
        else if (!change.keys.isEmpty())
            valued.append({row, &change});
    }
    std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) { return a.path < b.path; });
    QSet<QString> written;
    for (const Placed &place : std::as_const(placed)) {
        if (written.contains(place.row->ID()))
            continue;
        if (place.change->removed) {
            // Moved: where it stands now, and what else changed.
            batch.rows << rowOp(*place.row, root, false, true, place.change->keys);
            written.insert(place.row->ID());
            continue;
        }
        // Added: the row and everything below it, as they are now.
        KSTreeItemList subtree;
        collectSubtree(place.row, subtree);
        for (const KSTreeItemPtr &row : std::as_const(subtree)) {
            if (written.contains(row->ID()))
                continue;
            batch.rows << rowOp(*row, root, true, true, {});
            written.insert(row->ID());
        }
    }
    for (const auto &[row, change] : std::as_const(valued)) {
        if (!written.contains(row->ID()))
            batch.rows << rowOp(*row, root, false, false, change->keys);
    }
    addTypedText(document, root, typed, batch);
    for (const KSJournalRowOp &op : std::as_const(deleted)) {
        if (!written.contains(op.id))
            batch.rows << op;
    }
    if (const KSDocumentInfoPtr node = document.node.lock()) {
        for (const QString &key : std::as_const(document.documentKeys)) {
            if (const KSTreeItemPropertyKey *property = node->classInfo().keyNamed(key))
                batch.documentValues.insert(key, property->read(*node));
        }
    }
    return batch;
}

void KSRecoveryJournal::addTypedText(Document &document, const KSTreeItem &root, std::optional<TypedText> typed,
                                      KSJournalRecord &batch)
{
    if (typed && (!typed->row || typed->row->rootItem().get() != &root || !typed->row->parent()))
        typed.reset();
    // A field is recorded when what it shows differs from what the journal holds of it: the text
    // typed so far while it is open, the row's own value once it is closed (an edit that ended
    // where it began reports nothing of its own).
    const auto settle = [&](const KSTreeItemPtr &row, TypedWritten &written, const std::optional<TypedField> &title,
                            const std::optional<TypedField> &notes) {
        const auto *object = dynamic_cast<const DMDocumentInnerObject *>(row.get());
        if (!object)
            return;
        // A changed field is recorded whole, or, when it is long and this generation recorded it
        // before, as what changed since (the replay has that text to apply it to).
        KSJournalRowOp op = rowOp(*row, root, false, false, {});
        const auto field = [&](const std::optional<TypedField> &now, FieldWritten &recorded, const QString &held,
                               const QString &key) {
            const bool given = now && now->given;
            if (given && (recorded.copying || !recorded.text)) {
                // Still the row's own value: nothing to record. The journal takes it as the text it
                // holds, copied away from the window, and asks for what changed since once the
                // copy is in (until then a change in place would copy it here).
                if (!recorded.text && now->given->constData() == held.constData()) {
                    recorded.text = *now->given;
                    recorded.stamp = 0;
                    recorded.checksum.clear();
                    recorded.copying = true;
                    prepareTyped(document.node, row->ID(), key, *now->given, now->stamp);
                }
                return;
            }
            recorded.copying = false;
            std::optional<TypedEdit> edit = now ? now->edit : std::nullopt;
            if (edit
                && (!recorded.text || edit->since != recorded.stamp || edit->start < 0 || edit->removed < 0
                    || edit->start + edit->removed > recorded.text->size())) {
                // Of a text the journal does not hold (the source is told what it holds, so this
                // is never answered): the field waits for its whole text, asked for next time.
                recorded.stamp = 0;
                return;
            }
            const std::optional<QString> whole = given ? now->given : now ? now->whole : std::nullopt;
            if (!recorded.text) {
                // Nothing recorded of it yet: the text whole, when it is not the row's own.
                if (whole && *whole != held) {
                    op.changedKeys << key;
                    op.values.insert(key, *whole);
                }
                recorded.text = whole;
                recorded.stamp = whole ? now->stamp : 0;
                recorded.checksum.clear();
                if (whole && whole->size() > kLongText)
                    prepareTyped(document.node, row->ID(), key, *whole);
                return;
            }
            if (!edit) {
                // The whole text, or the row's own once the field is closed, against the one
                // recorded.
                const KSJournalTextChange range = KSJournalTextChange::rangeBetween(*recorded.text, whole.value_or(held));
                edit = TypedEdit{recorded.stamp, range.start, range.removed, range.inserted};
            }
            QString &text = *recorded.text;
            const auto done = qScopeGuard([&] {
                recorded.stamp = now ? now->stamp : 0;
                if (!now) {
                    recorded.text.reset();
                    recorded.checksum.clear();
                }
            });
            if (QStringView(text).sliced(edit->start, edit->removed) == edit->inserted)
                return;
            op.changedKeys << key;
            // A long text's change is recorded as such (this generation recorded the text it
            // applies to), its checksums kept as it changes: only what changed is read.
            const bool asChange = text.size() > kLongText && text.size() - edit->removed + edit->inserted.size() > kLongText;
            KSJournalTextChange change;
            if (asChange) {
                if (!recorded.checksum.isSet())
                    recorded.checksum.reset(text);
                change.start = edit->start;
                change.removed = edit->removed;
                change.inserted = edit->inserted;
                change.beforeLength = text.size();
                change.beforeChecksum = recorded.checksum.value();
            }
            text.replace(edit->start, edit->removed, edit->inserted);
            if (!asChange) {
                recorded.checksum.clear();
                op.values.insert(key, text);
                return;
            }
            recorded.checksum.replace(text, edit->start, edit->removed, edit->inserted.size());
            change.afterLength = text.size();
            change.afterChecksum = recorded.checksum.value();
            op.values.insert(key, QVariant::fromValue(change));
        };
        field(title, written.title, object->title(), kTitleKey);
        field(notes, written.notes, object->notes(), kNotesKey);
        if (op.changedKeys.isEmpty())
            return;
        if (!op.changedKeys.contains(kTitleKey))
            op.values.insert(kTitleKey, object->title().left(kNamingTitleLength));
        batch.rows << op;
    };
    QHash<QString, TypedWritten> kept;
    for (auto it = document.typed.begin(); it != document.typed.end(); ++it) {
        if (typed && typed->row->ID() == it.key())
            continue;
        if (const KSTreeItemPtr row = it->row.lock(); row && row->rootItem().get() == &root)
            settle(row, *it, std::nullopt, std::nullopt);
    }
    if (typed) {
        // Taken out, not copied: the text it holds is changed in place, and a second reference
        // would copy it whole.
        TypedWritten written = document.typed.take(typed->row->ID());
        written.row = typed->row;
        settle(typed->row, written, typed->title, typed->notes);
        if (written.title.text || written.notes.text)
            kept.insert(typed->row->ID(), std::move(written));
    }
    document.typed = kept;
}

void KSRecoveryJournal::prepareTyped(const std::weak_ptr<KSDocumentInfo> &node, const QString &rowID,
                                     const QString &key, const QString &text, quint64 stamp)
{
    KSJournalThread::instance().performBlock([self = std::weak_ptr(m_self), node, rowID, key, text, stamp] {
        auto copy = std::make_shared<FieldWritten>();
        copy->text = QString(text.constData(), text.size());
        copy->checksum.reset(*copy->text);
        ThreadPlus::performBlockOnMainThread([self, node, rowID, key, text, stamp, copy] {
            const auto alive = self.lock();
            const KSDocumentInfoPtr document = node.lock();
            if (!alive || !document)
                return;
            const auto found = (*alive)->m_documents.find(document->ID());
            if (found == (*alive)->m_documents.end() || !found->typed.contains(rowID))
                return;
            FieldWritten &field = key == kTitleKey ? found->typed[rowID].title : found->typed[rowID].notes;
            // Only while the text is the one held, unchanged (a change would have copied it).
            if (field.text && field.text->constData() == text.constData() && !field.checksum.isSet()
                && field.copying == (stamp != 0)) {
                field.text = std::move(copy->text);
                field.checksum = std::move(copy->checksum);
                if (std::exchange(field.copying, false)) {
                    // What was typed meanwhile is recorded now.
                    field.stamp = stamp;
                    (*alive)->scheduleRecord();
                }
            }
        });
    });
}

void KSRecoveryJournal::send(const QString &id, const QList<KSJournalRecord> &records, bool startsFile)
{
    // A failure is told through the writer's problem handler; the records stay with the writer,
    // which writes them with the next record.
    KSJournalThread::instance().performBlock(
        [writer = m_writer, id, records, startsFile] { writer->append(id, records, startsFile); });
}

void KSRecoveryJournal::setProblem(int errorNumber)
{
    const bool had = m_problem.has_value();
    if (errorNumber == 0) {
        m_problem.reset();
    } else {
        m_problem = Problem{errorNumber, m_folder};
        // What failed is written with the next record, but a crash before that would lose it:
        // each document's next pass writes it whole.
        for (Document &document : m_documents)
            document.wholeSaveNeeded = true;
    }
    if (!had && !m_problem)
        return;
    const QList<std::function<void()>> observers = m_problemObservers.values();
    for (const std::function<void()> &observer : observers)
        observer();
}

QString KSRecoveryJournal::reasonOf(const Problem &problem)
{
    if (problem.errorNumber == ENOTDIR || problem.errorNumber == EEXIST)
        return QCoreApplication::translate("KSRecoveryJournal", "a file is in the place of its folder");
    return KSDocumentManager::reasonOfWriteError(problem.errorNumber);
}

int KSRecoveryJournal::addProblemObserver(std::function<void()> observer)
{
    m_problemObservers.insert(++m_lastObserver, std::move(observer));
    return m_lastObserver;
}

void KSRecoveryJournal::removeProblemObserver(int id)
{
    m_problemObservers.remove(id);
}

// ---- saves -----------------------------------------------------------------------------------------

void KSRecoveryJournal::saveStarting(const QList<KSDocumentInfoPtr> &documents)
{
    bool typing = false;
    const std::optional<TypedText> typed = typedNow();
    for (const KSDocumentInfoPtr &node : documents) {
        Document &document = entry(node);
        // What this generation recorded so far goes to its file first: should the save fail, the
        // file still holds it. Without a file, what is pending is in the save alone.
        if (document.begunGeneration == document.generation)
            record(node->ID(), document, typed);
        else
            clearPending(document);
        document.generation += 1;
        document.savingGenerations << document.generation;
        if (!document.replayedFiles.isEmpty() && document.coveringGeneration == 0)
            document.coveringGeneration = document.generation;
        {
            QMutexLocker locker(&m_replacing->mutex);
            m_replacing->generations.insert(node->ID(), document.generation);
        }
        document.baseKnown = false;
        document.wholeSaveNeeded = false;
        document.tooLarge = false;
        // The typed text is in no save: it is recorded again in the new generation.
        typing = typing || !document.typed.isEmpty();
        document.typed.clear();
    }
    if (typing)
        scheduleRecord();
}

bool KSRecoveryJournal::noteReplacing(Replacing &replacing, const std::shared_ptr<KSJournalWriter> &writer,
                                      const QString &documentID, const KSFileStamp &stamp)
{
    qint64 generation = 0;
    {
        QMutexLocker locker(&replacing.mutex);
        generation = replacing.generations.value(documentID);
    }
    KSJournalThread &thread = KSJournalThread::instance();
    if (generation == 0 || !thread.threadIsRun())
        return true;
    // The save waits for the note: once the new file can be seen, the note must be on disk.
    const auto noted = std::make_shared<QSemaphore>();
    thread.performBlock([writer, documentID, generation, stamp, noted] {
        writer->noteReplacing(documentID, generation, stamp);
        noted->release();
    });
    if (noted->tryAcquire(1, kNoteWaitMs))
        return true;
    // Put in place unnoted, the file would lose to the journal's older records at the next start
    // after a crash: it waits for a save that the journal can note.
    KSLog::log(u"ERROR::Recovery journal of %1 took too long to note a save; the file is saved later"_s.arg(documentID));
    return false;
}

void KSRecoveryJournal::saveEnded(const QHash<QString, KSFileStamp> &saved, const QStringList &notSaved)
{
    {
        QMutexLocker locker(&m_replacing->mutex);
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            m_replacing->generations.remove(it.key());
        for (const QString &id : notSaved)
            m_replacing->generations.remove(id);
    }
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        const auto found = m_documents.find(it.key());
        if (found == m_documents.end() || found->savingGenerations.isEmpty())
            continue;
        Document &document = *found;
        const qint64 generation = document.savingGenerations.takeFirst();
        const QString id = it.key();
        if (document.begunGeneration >= generation) {
            KSJournalThread::instance().performBlock(
                [writer = m_writer, id, generation, stamp = it.value()] { writer->confirm(id, generation, stamp); });
        } else if (document.savingGenerations.isEmpty()) {
            // Nothing was recorded since the save began: the file goes, and the next record starts
            // one from the file the save made.
            if (document.begunGeneration != 0)
                KSJournalThread::instance().performBlock([writer = m_writer, id] { writer->remove(id); });
            document.begunGeneration = 0;
            document.baseKnown = true;
        }
        if (document.coveringGeneration != 0 && generation >= document.coveringGeneration) {
            // The file holds what the journals of other documents brought: they go.
            for (const QString &file : std::exchange(document.replayedFiles, {}))
                KSJournalThread::instance().performBlock([writer = m_writer, file] { writer->remove(file); });
            document.coveringGeneration = 0;
        }
    }
    for (const QString &id : notSaved) {
        const auto found = m_documents.find(id);
        if (found == m_documents.end() || found->savingGenerations.isEmpty())
            continue;
        // Its changes from before the pass may be in no journal: its next pass writes it whole.
        const qint64 generation = found->savingGenerations.takeFirst();
        found->wholeSaveNeeded = true;
        if (generation == found->coveringGeneration)
            found->coveringGeneration = 0;  // the next save is the one
    }
}

void KSRecoveryJournal::forget(const QString &documentID)
{
    // With the document go the journals a crash left that were replayed into it.
    QStringList files{documentID};
    if (const auto found = m_documents.constFind(documentID); found != m_documents.cend())
        files << found->replayedFiles;
    m_documents.remove(documentID);
    for (const QString &file : std::as_const(files))
        KSJournalThread::instance().performBlock([writer = m_writer, file] { writer->remove(file); });
}

void KSRecoveryJournal::whenWritten(std::function<void()> done)
{
    KSJournalThread::instance().performBlock(
        [done = std::move(done)] { ThreadPlus::performBlockOnMainThread(done); });
}

// ---- recovery --------------------------------------------------------------------------------------

QStringList KSRecoveryJournal::journalFilesToReplay(QList<SetAside> *setAside) const
{
    // A file that cannot be a journal of this folder is renamed out of the way, never deleted (it
    // may hold someone's typing) nor put over one set aside before, and never read again.
    const auto putAside = [setAside](const QString &path, const QString &why, const QString &reason) {
        QString aside = path + u".aside"_s;
        bool moved = false;
        for (int number = 2; !moved && number < 1000; ++number) {
            moved = ::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD,
                                QFile::encodeName(aside).constData(), RENAME_NOREPLACE)
                == 0;
            if (!moved && errno != EEXIST)
                break;
            if (!moved)
                aside = u"%1.%2.aside"_s.arg(path).arg(number);
        }
        KSLog::log(u"JOURNAL::%1 %2: %3"_s.arg(QFileInfo(path).fileName(), why,
                                               moved ? u"set aside as "_s + QFileInfo(aside).fileName()
                                                     : u"it could not be set aside"_s));
        if (setAside)
            setAside->append({moved ? aside : path, reason});
    };
    QStringList files;
    for (const QString &path : KSJournalWriter::journalFiles(m_folder)) {
        QFile file(path);
        if (QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly))
            continue;
        if (file.size() > KSJournalWriter::kLargestFile) {
            putAside(path, u"is larger than any journal this program writes"_s,
                     QCoreApplication::translate("KSRecoveryJournal",
                                                 "it is larger than any recovery file Lintavo writes"));
            continue;
        }
        // The document a journal belongs to is named by its first Begin (its first record).
        QString id = QFileInfo(path).completeBaseName();
        for (const KSJournalRecord &record : KSJournalFrames::read(file, -1, 64 * 1024).records) {
            if (record.kind == KSJournalRecord::Kind::Begin && !record.documentID.isEmpty()) {
                id = record.documentID;
                break;
            }
        }
        // A file that is not where its document's journal belongs is no journal of this folder.
        if (KSJournalWriter::pathFor(m_folder, id) != path) {
            putAside(path, u"names another document (%1)"_s.arg(id.left(64)),
                     QCoreApplication::translate("KSRecoveryJournal", "it belongs to another outline"));
            continue;
        }
        files << path;
    }
    return files;
}

void KSRecoveryJournal::replayStarts(const QString &fileID, const KSDocumentInfoPtr &document)
{
    Document &entry = this->entry(document);
    if (!entry.replayedFiles.contains(fileID))
        entry.replayedFiles << fileID;
}

void KSRecoveryJournal::replayEnded(const QString &fileID, const KSDocumentInfoPtr &document, qint64 validBytes)
{
    if (fileID != document->ID())
        return;
    Document &entry = this->entry(document);
    entry.replayedFiles.removeAll(fileID);
    // What the replay changed is in the file: the records of this run follow it there, under a
    // Begin that names no file (the file's own records name the one they apply to).
    clearPending(entry);
    entry.tooLarge = false;
    entry.wholeSaveNeeded = false;
    entry.begunGeneration = kEarlierRun;
    entry.baseKnown = false;
    KSJournalThread::instance().performBlock(
        [writer = m_writer, fileID, validBytes] { writer->adopt(fileID, validBytes); });
}

void KSRecoveryJournal::endAfterQuit()
{
    // Whatever happens to the documents from now on (the program's teardown) is no change of the
    // user's.
    m_ended = true;
    m_recordTimer.stop();
    m_typedText = nullptr;
    for (auto it = m_documents.begin(); it != m_documents.end(); ++it) {
        const KSDocumentInfoPtr node = it->node.lock();
        it->typed.clear();
        // Its own journal that a crash left is being replayed: it stays as it is, and the next
        // start replays it again.
        if (it->replayedFiles.contains(it.key())) {
            clearPending(*it);
            continue;
        }
        // The last save could not write it, or has not told whether it did (a termination signal
        // ends the program before the report of its last save is taken in, and a stalled disk may
        // still hold that save): its journal stays for the next start, which replays only what
        // the file lacks.
        if (node && (node->modified() || !it->savingGenerations.isEmpty())) {
            record(it.key(), *it, std::nullopt);
            continue;
        }
        clearPending(*it);
        KSJournalThread::instance().performBlock([writer = m_writer, id = it.key()] { writer->remove(id); });
    }
    m_documents.clear();
    const auto done = std::make_shared<QSemaphore>();
    KSJournalThread::instance().performBlock([done] { done->release(); });
    if (!done->tryAcquire(1, kNoteWaitMs))
        KSLog::log(u"ERROR::Recovery journal took too long to end"_s);
}

void KSRecoveryJournal::discard(const QString &fileID)
{
    KSJournalThread::instance().performBlock([writer = m_writer, fileID] { writer->remove(fileID); });
    for (Document &document : m_documents) {
        if (document.replayedFiles.removeAll(fileID) > 0 && document.replayedFiles.isEmpty())
            document.coveringGeneration = 0;
    }
}
