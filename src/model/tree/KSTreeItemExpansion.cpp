/*
 * Opens and closes items in bulk, hides the items that a search text does not reach, and flattens
 * the tree into lists. Bulk changes first collect their items, parents first, and then pass
 * through one method that puts a single will event and a single did event around them. The hidden
 * flag set by the search steers the flattening: a hidden item drops out together with everything
 * below it, while a closed one keeps its own row.
 */
#include "KSTreeItem.h"

#include <algorithm>

// ---- expansion, search filter and flattening ---------------------------------------------------

void KSTreeItem::expandAll()
{
    // Only the items that change, parents before their children: one walk of the tree.
    KSTreeItemList closed;
    collectPreOrder(closed, [](const KSTreeItem &item) { return !item.isExpanded(); });
    setIsExpandedOfItems(closed, true);
}

void KSTreeItem::collapseAll()
{
    // A root stays open.
    const auto open = [](const KSTreeItem &item) { return item.isExpanded(); };
    KSTreeItemList items;
    if (parent()) {
        collectPreOrder(items, open);
    } else {
        for (const KSTreeItemPtr &child : m_childCollection)
            child->collectPreOrder(items, open);
    }
    setIsExpandedOfItems(items, false);
}

void KSTreeItem::setIsExpandedOfItems(const KSTreeItemList &items, bool expanded)
{
    // The list itself when every item changes (expand-all's and collapse-all's do), rather than a
    // copy of it.
    const auto changes = [expanded](const KSTreeItemPtr &item) { return item && item->m_isExpanded != expanded; };
    KSTreeItemList changing = items;
    // With A open, B closed and a null entry, an expand leaves only B in the list; when nothing is
    // left, no event is sent.
    if (!std::all_of(items.begin(), items.end(), changes)) {
        changing.clear();
        for (const KSTreeItemPtr &item : items) {
            if (changes(item))
                changing << item;
        }
    }
    if (changing.isEmpty())
        return;
    // This item relays the report as it would relay each item's own: its receivers above note
    // the change of the tree once.
    const KSTreeItemPtr self = shared_from_this();
    const unsigned event = expanded ? KSTreeItemEventTypeExpand : KSTreeItemEventTypeCollapse;
    treeEvent(KSTreeEvent::willEventForItems(self, event, changing));
    for (const KSTreeItemPtr &item : std::as_const(changing)) {
        item->noteChangeForSnapshot();
        item->changeExpansionState([&] { item->m_isExpanded = expanded; });
        if (item->shouldReport(item))
            item->setModified(true);
    }
    treeEvent(KSTreeEvent::didEventForItems(self, event, changing));
}

bool KSTreeItem::canExpand() const
{
    // An empty group can be opened only where canExpandCollapseEmptyGroup allows it.
    return !m_isExpanded && (totalChildCount() > 0 || (isGroup() && canExpandCollapseEmptyGroup()));
}

bool KSTreeItem::canExpandAll() const
{
    if (canExpand())
        return true;
    return std::any_of(m_childCollection.begin(), m_childCollection.end(),
                       [](const KSTreeItemPtr &child) { return child->canExpandAll(); });
}

bool KSTreeItem::canCollapseAllExceptRoot(bool exceptRoot) const
{
    if (!exceptRoot && m_isExpanded && (totalChildCount() > 0 || (isGroup() && canExpandCollapseEmptyGroup())))
        return true;
    // The exception holds for the item asked alone: the recursion passes false, so each descendant
    // is judged by its own state.
    return std::any_of(m_childCollection.begin(), m_childCollection.end(),
                       [](const KSTreeItemPtr &child) { return child->canCollapseAllExceptRoot(false); });
}

void KSTreeItem::setFilteredString(const QString &text)
{
    // This item comes first because a change of its flag is also handed to its children; the loop
    // then lets each titled child decide for itself. The other way round, the parent's value would
    // overwrite the children's results. Children without a title are not searched.
    setIsHiddenDeep(!containElementsWithString(text), false);
    for (const KSTreeItemPtr &child : m_childCollection) {
        if (child->isTitledItem())
            child->setFilteredString(text);
    }
}

bool KSTreeItem::containElementsWithString(const QString &text) const
{
    // A match in a titled descendant counts for the item too, which keeps the path down to a match
    // shown.
    return containString(text)
        || std::any_of(m_childCollection.begin(), m_childCollection.end(), [&text](const KSTreeItemPtr &child) {
               return child->isTitledItem() && child->containElementsWithString(text);
           });
}

// Take an open root with a closed A holding A1 and an open B holding B1, nothing hidden and no
// predicate. Deep with the root included gives root, A, B, B1; search adds A1 after A; without
// deep the rows are root, A, B.
KSTreeItemList KSTreeItem::toArrayWithMainObject(bool includeSelf, bool search, const ShouldDisplay &shouldDisplay,
                                                 bool deep) const
{
    KSTreeItemList rows;
    appendRows(rows, includeSelf, search, shouldDisplay, deep);
    return rows;
}

void KSTreeItem::appendRows(KSTreeItemList &rows, bool includeSelf, bool search, const ShouldDisplay &shouldDisplay,
                            bool deep) const
{
    if (m_isHidden)
        return;
    // A root always passes the predicate.
    if (shouldDisplay && !shouldDisplay(*this) && level() != 0)
        return;
    // An item that is hidden or refused by the predicate has returned by now, so its descendants
    // are not looked at either.
    if (includeSelf)
        rows << std::const_pointer_cast<KSTreeItem>(shared_from_this());
    if (!search && !m_isExpanded)
        return;
    for (const KSTreeItemPtr &child : m_childCollection) {
        // In a deep pass the child makes these checks on itself; in a shallow one its appendRows
        // does not run, so they are made here.
        if (deep)
            child->appendRows(rows, true, search, shouldDisplay, true);
        else if (!child->isHidden() && (!shouldDisplay || shouldDisplay(*child)))
            rows << child;
    }
}

KSTreeItemList KSTreeItem::allElementsArrayWithRoot(bool includeSelf) const
{
    // Hidden and closed items are included, unlike in the rows above.
    const auto everything = [](const KSTreeItem &) { return true; };
    KSTreeItemList items;
    if (includeSelf) {
        collectPreOrder(items, everything);
    } else {
        for (const KSTreeItemPtr &child : m_childCollection)
            child->collectPreOrder(items, everything);
    }
    return items;
}

qsizetype KSTreeItem::totalSubElementsCount() const
{
    qsizetype count = 0;
    for (const KSTreeItemPtr &child : m_childCollection) {
        // Closed items are counted with their contents, hidden ones are left out with theirs: a
        // shown child with two shown leaves and a hidden child with three give 3.
        if (!child->isHidden())
            count += 1 + child->totalSubElementsCount();
    }
    return count;
}

void KSTreeItem::childCollectionWillChange(int type)
{
    noteChangeForSnapshot();
    childrenWillChange(type);
}
