/*
 * Implements outline rows: check states derived from children, style and colour changes over
 * subtrees, and the reporting of edits to the owning document. A row with children answers its
 * check state from cached bits worked out from the leaves upwards; storing a state or changing the
 * child list drops those bits here and along the parents. Tree events and child events reach the
 * root row, which marks its owner modified and, after a finished change, moves the document's
 * date. Rows in the older XML form are read recursively inside loading brackets.
 */
#include "DMDocumentInnerObject.h"

#include "DMDocument.h"
#include "model/xml/EZElement.h"
#include "model/archive/FileInfoV1Arch.h"
#include "model/tree/KSTreeItemPropertyKeyDefinition.h"
#include "model/xml/KSTreeItemXML.h"

#include "foundation/system/KSLog.h"
#include "foundation/text/StringPlus.h"

#include <atomic>

using namespace Qt::StringLiterals;

#define DM_ROW_KEY(function, Type, getter, setter, name) \
    KS_DEFINE_PROPERTY_KEY(DMDocumentInnerObject, function, Type, getter, setter, name)

DM_ROW_KEY(completionStateKey, DMCompletionState, completionState, setCompletionState, "completionState")
DM_ROW_KEY(colorKey, qint64, color, setColor, "color")
DM_ROW_KEY(fontStyleKey, LNFontStyleMask, fontStyle, setFontStyle, "fontStyle")
DM_ROW_KEY(notesKey, QString, notes, setNotes, "notes")

#undef DM_ROW_KEY

const KSTreeItemClassInfo &DMDocumentInnerObject::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<DMDocumentInnerObject, KSTreeItemWithTitle_EventsNotifier>(
        u"DMDocumentInnerObject"_s, {&completionStateKey(), &colorKey(), &fontStyleKey(), &notesKey()});
    // Rows hang under rows only, also when read from a file.
    static const bool rulesSet = [] {
        // Runs once, through the static initialiser. It passes the address of info, which
        // therefore has to be the static object declared above and not a temporary.
        KSTreeItemXML::setRulesForClass(info, {nullptr, nullptr, &info});
        return true;
    }();
    Q_UNUSED(rulesSet);
    return info;
}

void DMDocumentInnerObject::setDefaultValues()
{
    KSTreeItemWithTitle_EventsNotifier::setDefaultValues();
    setIsGroup(true);
}

DMDocumentInnerObjectPtr DMDocumentInnerObject::rootInnerObject()
{
    auto root = create<DMDocumentInnerObject>();
    root->setIsGroup(true);
    root->setTitle(u"Group"_s);
    root->setNeedsReloading(false);
    return root;
}

// ---- check state --------------------------------------------------------------------------------

namespace {

// Visits direct children alone; a visitor that wants the whole subtree recurses itself. Children
// that are not rows are passed over.
template<typename Visit>
void forEachRow(const KSTreeItem &item, Visit visit)
{
    for (const KSTreeItemPtr &child : item.fastEnumerator()) {
        if (auto *row = dynamic_cast<DMDocumentInnerObject *>(child.get()))
            visit(*row);
    }
}

template<typename Test>
bool anyRow(const KSTreeItem &item, Test test)
{
    for (const KSTreeItemPtr &child : item.fastEnumerator()) {
        auto *row = dynamic_cast<DMDocumentInnerObject *>(child.get());
        if (row && test(*row))
            return true;
    }
    return false;
}

// A plain tally with no other data depending on it, so relaxed ordering is enough.
std::atomic<quint64> checkStateReads{0};  // the rows read to work out check states
// While a row's check state changes, those who are told of the change ask for the states above it
// before and after the store: worked out then, they are not kept.
thread_local int checkStateChanges = 0;

} // namespace

quint64 DMDocumentInnerObject::rowsReadForCheckStates()
{
    return checkStateReads.load(std::memory_order_relaxed);
}

// Answers a bit set: a checked leaf gives 7 (known, all checked, checked below), an unchecked leaf
// 4, and a parent of one of each 5. The known bit tells "nothing is checked" (4) from "not worked
// out" (0).
quint8 DMDocumentInnerObject::checkStates() const
{
    if (m_checkStates & CheckStatesKnown)
        return m_checkStates;
    quint8 states = CheckStatesKnown;
    if (totalChildCount() == 0) {
        if (m_completionState == DMCompletionStateChecked)
            states |= AllChecked | CheckedBelow;
    } else {
        bool allChecked = true;
        bool checkedBelow = false;
        forEachRow(*this, [&](const DMDocumentInnerObject &row) {
            checkStateReads.fetch_add(1, std::memory_order_relaxed);
            // Asked before the two flags are combined, so each child row is visited even when the
            // result is already settled. That leaves the children with known states too, which
            // forgetCheckStates() relies on when it stops early.
            const quint8 below = row.checkStates();
            allChecked = allChecked && (below & AllChecked);
            checkedBelow = checkedBelow || (below & CheckedBelow);
        });
        if (allChecked)
            states |= AllChecked | CheckedBelow;
        else if (checkedBelow)
            states |= CheckedBelow;
    }
    // An answer worked out during a change may predate the store; kept, it would be stale as soon
    // as the new value is written.
    if (checkStateChanges == 0)
        m_checkStates = states;
    return states;
}

void DMDocumentInnerObject::forgetCheckStates()
{
    // A row that knows nothing has no ancestor that knows anything.
    KSTreeItemPtr parent;
    for (DMDocumentInnerObject *row = this; row && (row->m_checkStates & CheckStatesKnown);
         row = dynamic_cast<DMDocumentInnerObject *>(parent.get())) {
        row->m_checkStates = CheckStatesUnknown;
        // The shared pointer keeps the parent alive while the loop works on it through a raw
        // pointer.
        parent = row->parent();
    }
}

void DMDocumentInnerObject::childrenModified(int type)
{
    KSTreeItemWithTitle_EventsNotifier::childrenModified(type);
    // The new child list can change the derived state: an unchecked row added under a fully
    // checked one makes it unchecked.
    forgetCheckStates();
}

DMCompletionState DMDocumentInnerObject::completionState() const
{
    if (totalChildCount() == 0)
        return m_completionState;
    // There is no mixed answer: one unchecked row among five makes the parent unchecked.
    return (checkStates() & AllChecked) ? DMCompletionStateChecked : DMCompletionStateUnchecked;
}

void DMDocumentInnerObject::setCompletionState(DMCompletionState state)
{
    // A counter and not a flag, so that a change made by a listener during this one does not
    // switch caching back on too early. The cached bits are dropped before the store, so those
    // told of the change get freshly computed answers.
    ++checkStateChanges;
    forgetCheckStates();
    changeValue(completionStateKey(), m_completionState, state);
    --checkStateChanges;
    if (isLoading())
        return;
    // Inside the bracket the descendants only store the value.
    beginLoading();
    // Starts below this row, which already holds the value. Each descendant comes back through
    // setCompletionState() and leaves at the loading test, so it does not walk its own subtree
    // again.
    setValueDeep(QVariant(state), completionStateKey().name, true, false);
    endLoading();
}

void DMDocumentInnerObject::setValueDeep(const QVariant &value, const QString &key, bool deep,
                                         bool current)
{
    if (current)
        setValueForKey(value, key);
    if (!deep)
        return;
    // This row's own flag matters at the first level only: further down the value is set on each
    // row and passed on.
    forEachRow(*this, [&](DMDocumentInnerObject &row) { row.setValueDeep(value, key, true, true); });
}

void DMDocumentInnerObject::checkAll()
{
    // The rows below go first and take the state through their own calls, outside this row's
    // loading bracket. The pass that setCompletionState() makes afterwards finds them already
    // checked.
    forEachRow(*this, [](DMDocumentInnerObject &row) { row.checkAll(); });
    setCompletionState(DMCompletionStateChecked);
}

void DMDocumentInnerObject::uncheckAll()
{
    forEachRow(*this, [](DMDocumentInnerObject &row) { row.uncheckAll(); });
    setCompletionState(DMCompletionStateUnchecked);
}

bool DMDocumentInnerObject::hasCheckedSubItems() const
{
    return checkStates() & CheckedBelow;
}

bool DMDocumentInnerObject::canCheckAllExceptRoot(bool exceptRoot) const
{
    // This test decides for a leaf: an unchecked one can be checked when the root counts, but the
    // last line answers false for it because it has no children.
    if (!exceptRoot && completionState() != DMCompletionStateChecked)
        return true;
    // Some row below is unchecked exactly when not all of them are checked, which the kept check
    // states tell without a walk: the menus and the toolbar ask after every change.
    return totalChildCount() > 0 && !(checkStates() & AllChecked);
}

// ---- style and colour ---------------------------------------------------------------------------

LNFontStyleMask DMDocumentInnerObject::fontStyleDeepExceptRoot(bool deep, bool exceptRoot) const
{
    LNFontStyleMask style = m_fontStyle;
    if (!deep)
        return style;
    if (exceptRoot && totalChildCount() > 0)
        style = 1023; // only the children count
    // Only bits common to all rows survive: with the root left out, children of 9 and 8 give 8,
    // which is bold. The mask of 31 applies once a child row is combined, so a leaf returns its
    // stored bits unmasked.
    forEachRow(*this, [&](const DMDocumentInnerObject &row) { style = (style & row.fontStyleDeep(true)) & 31; });
    return style;
}

void DMDocumentInnerObject::enableFontStyleDeep(LNFontStyleMask bits, bool deep)
{
    if (bits == LNFontStyleClear) {
        setFontStyle(0);
        // The mask has all bits set, so the children end at 0. They are cleared even when deep is
        // false; deep decides just whether their own children follow.
        forEachRow(*this, [&](DMDocumentInnerObject &row) { row.disableFontStyleDeep(~LNFontStyleMask(0), deep); });
        return;
    }
    setFontStyle(m_fontStyle | bits);
    if (deep)
        forEachRow(*this, [&](DMDocumentInnerObject &row) { row.enableFontStyleDeep(bits, true); });
}

void DMDocumentInnerObject::disableFontStyleDeep(LNFontStyleMask bits, bool deep)
{
    setFontStyle(m_fontStyle & ~bits);
    if (deep)
        forEachRow(*this, [&](DMDocumentInnerObject &row) { row.disableFontStyleDeep(bits, true); });
}

qint64 DMDocumentInnerObject::colorDeepExceptRoot(bool deep, bool exceptRoot) const
{
    if (!deep || totalChildCount() == 0)
        return m_color;
    qint64 color = m_color;
    // Without the root, the first child supplies the colour that the others are compared with.
    if (exceptRoot) {
        if (auto *first = dynamic_cast<DMDocumentInnerObject *>(totalChildAtIndex(0).get()))
            color = first->m_color;
    }
    // Looks at the stored colours of direct children, not further down. Colours 5, 5 and 7 answer
    // 0, and so does a shared colour of 0, so 0 alone does not prove a difference.
    const bool differs = anyRow(*this, [&](const DMDocumentInnerObject &row) { return row.m_color != color; });
    return differs ? 0 : color;
}

void DMDocumentInnerObject::setFontColorDeep(qint64 color, bool deep)
{
    setColor(color);
    if (deep)
        forEachRow(*this, [&](DMDocumentInnerObject &row) { row.setFontColorDeep(color, true); });
}

bool DMDocumentInnerObject::addChildAtIndex(const KSTreeItemPtr &child, qsizetype index)
{
    // Set before the base call, so that the row is already a group when the child is added.
    setIsGroup(true);
    return KSTreeItemWithTitle_EventsNotifier::addChildAtIndex(child, index);
}

// ---- place in the document ----------------------------------------------------------------------

std::shared_ptr<DMDocument> DMDocumentInnerObject::document() const
{
    // The root row's owner object is the link to the document; the cast gives null when there is
    // no owner or it is of another class.
    return std::dynamic_pointer_cast<DMDocument>(rootItem()->ownerObject());
}

DMDocumentInnerObjectPtr DMDocumentInnerObject::parentRow() const
{
    return std::dynamic_pointer_cast<DMDocumentInnerObject>(parent());
}

bool DMDocumentInnerObject::shouldDisplayItem() const
{
    const auto owner = document();
    if (!owner)
        return true;
    const bool checked = completionState() == DMCompletionStateChecked;
    // With both filters on nothing is shown: checked rows leave here and unchecked ones at the
    // next test. The state is the derived one, so a parent with a single unchecked row below is
    // treated as unchecked.
    if (owner->hideCheckedElements() && checked)
        return false;
    if (owner->hideUncheckedElements())
        return checked;
    return true;
}

void DMDocumentInnerObject::setModified(bool modified)
{
    KSTreeItemWithTitle_EventsNotifier::setModified(modified);
    if (!parent()) {
        if (const KSTreeItemPtr owner = ownerObject())
            owner->setModified(true);
    }
}

// ---- rows of the previous major version --------------------------------------------------------

bool DMDocumentInnerObject::loadSelfFromLN1(const EZElement *element)
{
    if (!element)
        return false;
    // A row takes two element levels ("ChildItems", "ChildItem") and one more for its fields.
    if (FileInfoV1Arch::nestsDeeperThan(*element, 2 * FileInfoV1Arch::kMaxNestingDepth + 2)) {
        KSLog::log(u"WARNING::Rows nested deeper than %1 levels were not pasted"_s.arg(FileInfoV1Arch::kMaxNestingDepth));
        return false;
    }
    loadFromLN1(*element);
    return true;
}

// Recurses once for each level of rows, so its stack use is bounded by the depth test in
// loadSelfFromLN1(), which has to come first.
void DMDocumentInnerObject::loadFromLN1(const EZElement &element)
{
    // Loading also keeps setCompletionState() from spreading: a "Checked" field that follows
    // "ChildItems" leaves the states just read for the children alone.
    beginLoading();
    for (const EZElement *child : element.childElements()) {
        const QString &name = child->name();
        const QString value = child->value();
        if (name.compare(u"Title"_s, Qt::CaseInsensitive) == 0) {
            setTitle(value);
            if (title() == u"(null)"_s)
                setTitle(u""_s);
        } else if (name.compare(u"ID"_s, Qt::CaseInsensitive) == 0) {
            // An empty value leaves the row with the ID it already has.
            if (!value.isEmpty())
                setID(value);
        } else if (name.compare(u"Checked"_s, Qt::CaseInsensitive) == 0) {
            // In this form 2 stands for checked and is stored as 3; other numbers, 1 among them,
            // become unchecked.
            setCompletionState(StringPlus::integerValue(value) == 2 ? DMCompletionStateChecked
                                                                    : DMCompletionStateUnchecked);
        } else if (name.compare(u"Expanded"_s, Qt::CaseInsensitive) == 0) {
            setIsExpanded(FileInfoV1Arch::boolValue(value));
        } else if (name.compare(u"ChildItems"_s, Qt::CaseInsensitive) == 0) {
            // Cleared for each "ChildItems" element, so a second one would replace the rows read
            // from the first.
            deleteAllChildren();
            for (const EZElement *item : child->childElements()) {
                if (item->name().compare(u"ChildItem"_s, Qt::CaseInsensitive) != 0)
                    continue;
                auto row = create<DMDocumentInnerObject>();
                row->setNeedsReloading(false);
                row->setIsGroup(true);
                // The row is read completely before it is appended, so it has no parent here while
                // its fields are set.
                row->loadFromLN1(*item);
                FileInfoV1Arch::appendReadRow(*this, row);
            }
        }
    }
    endLoading();
}

// ---- changes reported from below ----------------------------------------------------------------

void DMDocumentInnerObject::noteChangeBelow(bool changeDone)
{
    // A row passes on every change it admits, so the root row notes each one for the document
    // once; the rows on the way need not look for the document at every step.
    if (parent())
        return;
    const KSTreeItemPtr owner = ownerObject();
    if (changeDone) {
        // The date belongs to documents alone, while an owner of another class is still marked
        // modified below.
        if (auto owningDocument = std::dynamic_pointer_cast<DMDocument>(owner))
            owningDocument->updateLastModificationDate();
    }
    if (owner)
        owner->setModified(true);
}

void DMDocumentInnerObject::treeEvent(const KSTreeEvent &event)
{
    // The base class handles the event first; the switch then sorts it into before and after. An
    // edited property arrives twice: PropertyWillChange marks the owner, then PropertyDidChange
    // moves the date and marks it again.
    KSTreeItemWithTitle_EventsNotifier::treeEvent(event);
    switch (event.kind()) {
    // A failed action changes neither the mark nor the date.
    case KSTreeEvent::ActionFailed:
        break;
    // A new ID marks the document modified, but is no edit of its contents: the date stays.
    case KSTreeEvent::WillEventForItems:
    case KSTreeEvent::WillEvent:
    case KSTreeEvent::IdWillUpdate:
    case KSTreeEvent::IdDidUpdate:
    case KSTreeEvent::PropertyWillChange:
    case KSTreeEvent::HeldTreeWillChange:
        noteChangeBelow(false);
        break;
    case KSTreeEvent::DidEventForItems:
    case KSTreeEvent::DidEvent:
    case KSTreeEvent::PropertyDidChange:
    case KSTreeEvent::PropertyValuesDidChange:
    case KSTreeEvent::HeldTreeDidChange:
        noteChangeBelow(true);
        break;
    }
}

void DMDocumentInnerObject::childItemWillEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent,
                                               unsigned event)
{
    // Child events arrive through this pair of callbacks and not through treeEvent(), so the same
    // two steps are repeated here: the mark before the event, the date with the mark after it.
    KSTreeItemWithTitle_EventsNotifier::childItemWillEvent(item, parent, event);
    noteChangeBelow(false);
}

void DMDocumentInnerObject::childItemDidEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent,
                                              unsigned event)
{
    KSTreeItemWithTitle_EventsNotifier::childItemDidEvent(item, parent, event);
    noteChangeBelow(true);
}
