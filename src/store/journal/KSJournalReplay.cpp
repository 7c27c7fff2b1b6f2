#include "KSJournalReplay.h"

#include "foundation/core/KSTypes.h"
#include "foundation/system/KSLog.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/tree/ChildPosition.h"
#include "model/tree/KSTreeItemClassRegistry.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCompletionStateKey = u"completionState"_s;

// Numbers compare as numbers, whatever their stored width.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.typeId() == b.typeId())
        return a == b;
    if (isNumberMetaType(a.metaType()) && isNumberMetaType(b.metaType()))
        return a.toLongLong() == b.toLongLong() && a.toDouble() == b.toDouble();
    return (!a.isValid() || a.toString().isEmpty()) && (!b.isValid() || b.toString().isEmpty());
}

const QMetaType kTextChangeType = QMetaType::fromType<KSJournalTextChange>();

// Whether the row's value is what the recorded one (or the text change) left.
bool holdsValue(const QVariant &value, const QVariant &recorded)
{
    if (recorded.metaType() == kTextChangeType)
        return recorded.value<KSJournalTextChange>().makes(value.toString());
    return sameValue(value, recorded);
}

// A change of a row that another computer deleted since is kept, as a merge keeps an edited row
// the other side deleted: an edit is anything but opening or closing the row.
bool isEdit(const KSJournalRowOp &op)
{
    return std::any_of(op.changedKeys.cbegin(), op.changedKeys.cend(),
                       [](const QString &key) { return key != u"isExpanded"_s; });
}

}  // namespace

namespace KSJournalReplay {

std::optional<qsizetype> firstExactGeneration(const QList<Generation> &generations,
                                              const std::optional<KSFileStamp> &fileStamp)
{
    std::optional<qsizetype> first;
    for (qsizetype i = generations.size() - 1; fileStamp && i >= 0 && !first; --i) {
        const std::optional<KSFileStamp> &base = generations.at(i).base;
        if (base && base->standsFor(*fileStamp))
            first = i;
    }
    while (first && *first > 0 && generations.at(*first - 1).number == generations.at(*first).number)
        first = *first - 1;
    return first;
}

void EndState::add(const KSJournalRecord &batch)
{
    for (const KSJournalRowOp &op : batch.rows) {
        m_last.insert(op.id, {op.kind, op.hasPosition, op.parentID, op.previousID, op.rowsBelow});
        for (const QString &key : op.changedKeys)
            m_values.insert(op.id + u'\n' + key, op.values.value(key));
    }
    m_documentValues.insert(batch.documentValues);
}

bool recordsChanges(const KSJournalRecord &batch)
{
    return batch.kind == KSJournalRecord::Kind::Batch && (!batch.rows.isEmpty() || !batch.documentValues.isEmpty());
}

Outline::Outline(KSTreeItem *document, KSTreeItem &root)
    : m_document(document)
    , m_root(root)
{
    for (const KSTreeItemPtr &item : root.allElementsArrayWithRoot(false))
        m_rows.insert(item->ID(), item.get());
}

bool Outline::holds(const EndState &end) const
{
    for (auto it = end.m_last.cbegin(); it != end.m_last.cend(); ++it) {
        const KSTreeItem *item = row(it.key());
        const EndState::Last &op = it.value();
        if (op.kind == KSJournalRowOp::Kind::Delete) {
            if (item || (op.rowsBelow && std::any_of(op.rowsBelow->cbegin(), op.rowsBelow->cend(),
                                                     [this](const QString &id) { return row(id); })))
                return false;
            continue;
        }
        if (!item || (op.hasPosition && !standsAt(*item, op.parentID, op.previousID)))
            return false;
    }
    for (auto it = end.m_values.cbegin(); it != end.m_values.cend(); ++it) {
        const QString id = it.key().section(u'\n', 0, 0);
        const KSTreeItem *item = row(id);
        const KSTreeItemPropertyKey *key = item ? item->classInfo().keyNamed(it.key().section(u'\n', 1)) : nullptr;
        if (item && key && !holdsValue(key->read(*item), it.value()))
            return false;
    }
    for (auto it = end.m_documentValues.cbegin(); m_document && it != end.m_documentValues.cend(); ++it) {
        const KSTreeItemPropertyKey *key = m_document->classInfo().keyNamed(it.key());
        if (key && !key->isTreeItem() && !sameValue(key->read(*m_document), it.value()))
            return false;
    }
    return true;
}

void Outline::apply(const KSJournalRecord &batch, bool createMissing, Outcome &outcome)
{
    for (const KSJournalRowOp &op : batch.rows) {
        if (apply(op, createMissing))
            ++outcome.operations;
        else
            ++outcome.skipped;
    }
    if (!m_document)
        return;
    for (auto it = batch.documentValues.cbegin(); it != batch.documentValues.cend(); ++it)
        write(*m_document, it.key(), it.value());
}

bool Outline::apply(const KSJournalRowOp &op, bool createMissing)
{
    KSTreeItem *item = row(op.id);
    if (op.kind == KSJournalRowOp::Kind::Delete) {
        if (!op.rowsBelow) {
            if (item)
                remove(*item, nullptr);
            return true;  // gone already: nothing is lost
        }
        // The rows that went with it go wherever they are now; the rows that another computer
        // put below any of them since stay, where the deleted row stood.
        const QSet<QString> going(op.rowsBelow->cbegin(), op.rowsBelow->cend());
        if (item)
            remove(*item, &going);
        for (const QString &id : std::as_const(*op.rowsBelow)) {
            if (KSTreeItem *below = row(id))
                remove(*below, &going);
        }
        return true;
    }
    if (!item) {
        if (!op.isNew && !createMissing) {
            if (!isEdit(op))
                return false;
            // Logged by its ID: a log holds no text of the user's.
            KSLog::log(u"JOURNAL::A row changed here was deleted elsewhere since; it is kept: %1"_s.arg(op.id));
        }
        const KSTreeItemPtr made = KSTreeItemClassRegistry::instance().createItem(
            op.className, DMDocumentInnerObject::staticClassInfo());
        if (!std::dynamic_pointer_cast<DMDocumentInnerObject>(made))
            return false;
        made->setID(op.id);
        setValues(*made, op, op.values.keys());
        place(made, op.hasPosition ? op.parentID : QString(), op.hasPosition ? op.previousID : QString(),
              !op.hasPosition);
        m_rows.insert(op.id, made.get());
        return true;
    }
    setValues(*item, op, op.changedKeys);
    if (op.hasPosition)
        place(item->shared_from_this(), op.parentID, op.previousID, false);
    return true;
}

bool Outline::write(KSTreeItem &item, const QString &name, const QVariant &recorded)
{
    const KSTreeItemPropertyKey *key = item.classInfo().keyNamed(name);
    if (!key || key->isTreeItem())
        return false;
    QVariant value = recorded;
    const QString typedKey = item.ID() + u'\n' + name;
    if (recorded.metaType() == kTextChangeType) {
        // The changes typed after a text apply to it as typed, which the row may hold
        // otherwise (a title keeps no space at its ends).
        const KSJournalTextChange change = recorded.value<KSJournalTextChange>();
        std::optional<QString> changed;
        if (const auto typed = m_typed.constFind(typedKey); typed != m_typed.cend())
            changed = change.appliedTo(*typed);
        if (!changed)
            changed = change.appliedTo(key->read(item).toString());
        if (!changed) {
            KSLog::log(u"JOURNAL::Typing recorded for row %1 does not fit its text; left out"_s.arg(item.ID()));
            return false;
        }
        value = *changed;
    }
    if (!key->accepts(value))
        return false;
    if (!sameValue(key->read(item), value))
        key->write(item, value);
    if (value.typeId() == QMetaType::QString && !sameValue(key->read(item), value))
        m_typed.insert(typedKey, value.toString());
    else
        m_typed.remove(typedKey);
    return true;
}

void Outline::setValues(KSTreeItem &item, const KSJournalRowOp &op, const QStringList &keys)
{
    for (const QString &name : keys) {
        // A row with children shows the check state its children give it; writing it would
        // set the whole subtree.
        if (name == kCompletionStateKey && item.totalChildCount() > 0)
            continue;
        if (op.values.contains(name))
            write(item, name, op.values.value(name));
    }
}

bool Outline::standsAt(const KSTreeItem &item, const QString &parentID, const QString &previousID) const
{
    const KSTreeItemPtr parent = item.parent();
    if (!parent || parent.get() != (parentID.isEmpty() ? &m_root : row(parentID)))
        return false;
    const qsizetype position = ChildPosition::positionOf(*parent, item);
    const QString before = position > 0 ? parent->totalChildAtIndex(position - 1)->ID() : QString();
    return before == previousID;
}

// Under its parent right after its previous sibling; at the end of the parent when that
// sibling is not there, and at the end of the top level when the parent is not.
void Outline::place(const KSTreeItemPtr &item, const QString &parentID, const QString &previousID, bool append)
{
    KSTreeItem *parent = parentID.isEmpty() ? &m_root : row(parentID);
    if (item->parent() && !append && standsAt(*item, parentID, previousID))
        return;
    if (!parent || parent == item.get() || item->isParentForItem(parent)) {
        if (item->parent())
            return;  // it stays where it is
        parent = &m_root;
        append = true;
    }
    if (item->parent())
        item->deleteFromParent();
    qsizetype at = parent->totalChildCount();
    if (!append && previousID.isEmpty()) {
        at = 0;
    } else if (const KSTreeItem *previous = append ? nullptr : row(previousID);
               previous && previous->parent().get() == parent) {
        at = ChildPosition::positionOf(*parent, *previous) + 1;
    }
    parent->addChildAtIndex(item, at);
}

// Deletes the row with what is below it; when `going` is given, only the rows among it go
// with it, and any other row below it (with what is below that) takes its place instead.
void Outline::remove(KSTreeItem &item, const QSet<QString> *going)
{
    const KSTreeItemPtr held = item.shared_from_this();
    if (const KSTreeItemPtr parent = held->parent(); parent && going) {
        KSTreeItemList staying;
        const std::function<void(const KSTreeItem &)> split = [&](const KSTreeItem &from) {
            for (const KSTreeItemPtr &child : from.fastEnumerator()) {
                if (going->contains(child->ID()))
                    split(*child);
                else
                    staying << child;
            }
        };
        split(*held);
        qsizetype at = ChildPosition::positionOf(*parent, *held) + 1;
        for (const KSTreeItemPtr &row : std::as_const(staying)) {
            row->deleteFromParent();
            parent->addChildAtIndex(row, at++);
        }
    }
    forget(*held);
    held->deleteFromParent();
}

void Outline::forget(const KSTreeItem &item)
{
    m_rows.remove(item.ID());
    for (const KSTreeItemPtr &below : item.allElementsArrayWithRoot(false))
        m_rows.remove(below->ID());
}

}  // namespace KSJournalReplay
