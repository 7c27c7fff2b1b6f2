#include "KSTreeItemWithTitle_EventsNotifier.h"

#include "foundation/core/KSFunctions.h"

#include <algorithm>

using namespace Qt::StringLiterals;

const KSTreeItemClassInfo &KSTreeItemWithTitle_EventsNotifier::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<KSTreeItemWithTitle_EventsNotifier, KSTreeItemWithTitle>(
        u"KSTreeItemWithTitle_EventsNotifier"_s);
    return info;
}

void KSTreeItemWithTitle_EventsNotifier::init()
{
    KSTreeItemWithTitle::init();
    setNeedsReloading(false);
    setIsHidden(false);
    setIsExpanded(true);
}

void KSTreeItemWithTitle_EventsNotifier::setDelegate(KSTreeItemWithTitle_EventsNotifierDelegateProtocol *delegate)
{
    m_delegate = delegate ? delegate->delegateLink()
                          : std::weak_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol>();
    setEventsNotifier(dynamic_cast<KSTreeItemEventsNotifier *>(delegate));
}

void KSTreeItemWithTitle_EventsNotifier::setParent(const KSTreeItemPtr &parent)
{
    KSTreeItemWithTitle::setParent(parent);
    // A parent of another kind still receives the tree events, just not the notifications.
    m_delegate = std::dynamic_pointer_cast<KSTreeItemWithTitle_EventsNotifierDelegateProtocol>(parent);
    setEventsNotifier(parent.get());
}

std::weak_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol> KSTreeItemWithTitle_EventsNotifier::delegateLink()
{
    return std::static_pointer_cast<KSTreeItemWithTitle_EventsNotifier>(shared_from_this());
}

KSTreeItemWithTitle_EventsNotifierDelegateProtocol *KSTreeItemWithTitle_EventsNotifier::receiver(
    const std::shared_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol> &delegate)
{
    return isMultipleChanges() ? &m_outlineViewItemFakeDelegate : delegate.get();
}

template<typename Change>
void KSTreeItemWithTitle_EventsNotifier::notifyAround(int event, Change change)
{
    const KSTreeItemPtr self = shared_from_this();
    if (const auto before = delegate())
        before->treeItemNotifierItemWillEvent(self, event);
    change();
    if (const auto after = delegate())
        after->treeItemNotifierItemDidEvent(self, event);
}

bool KSTreeItemWithTitle_EventsNotifier::addChildAtIndex(const KSTreeItemPtr &child, qsizetype index)
{
    // Sent whether the child is accepted or not, but never about no child at all: receivers
    // look the item up.
    if (!child)
        return KSTreeItemWithTitle::addChildAtIndex(child, index);
    if (!isLoading()) {
        if (const auto target = delegate())
            target->treeItemNotifierItemWillEvent(child, KSTreeItemNotifierEventTypeChildAdded);
    }
    const bool added = KSTreeItemWithTitle::addChildAtIndex(child, index);
    if (!isLoading()) {
        if (const auto target = delegate())
            target->treeItemNotifierItemDidEvent(child, KSTreeItemNotifierEventTypeChildAdded);
    }
    return added;
}

bool KSTreeItemWithTitle_EventsNotifier::deleteChild(const KSTreeItemPtr &child)
{
    if (!child)
        return false;
    const auto target = delegate();
    if (target && !isLoading())
        target->treeItemNotifierItemWillEvent(child, KSTreeItemNotifierEventTypeChildDeleted);
    const bool deleted = KSTreeItemWithTitle::deleteChild(child);
    if (target && !isLoading())
        target->treeItemNotifierItemDidEvent(child, KSTreeItemNotifierEventTypeChildDeleted);
    return deleted;
}

void KSTreeItemWithTitle_EventsNotifier::setIsExpanded(bool expanded)
{
    if (expanded == isExpanded())
        return;
    notifyAround(expanded ? KSTreeItemNotifierEventTypeExpanded : KSTreeItemNotifierEventTypeCollapsed,
                 [&] { KSTreeItemWithTitle::setIsExpanded(expanded); });
}

void KSTreeItemWithTitle_EventsNotifier::setIsExpandedOfItems(const KSTreeItemList &items, bool expanded)
{
    // One notification about this item for all of them, as the tree's report is one.
    const auto changes = [expanded](const KSTreeItemPtr &item) { return item && item->isExpanded() != expanded; };
    if (std::none_of(items.cbegin(), items.cend(), changes))
        return;
    notifyAround(expanded ? KSTreeItemNotifierEventTypeExpanded : KSTreeItemNotifierEventTypeCollapsed,
                 [&] { KSTreeItemWithTitle::setIsExpandedOfItems(items, expanded); });
}

void KSTreeItemWithTitle_EventsNotifier::setTitle(const QString &newTitle)
{
    if (stringsAreEqual(newTitle, title(), true))
        return;
    notifyAround(KSTreeItemNotifierEventTypeRenamed, [&] { KSTreeItemWithTitle::setTitle(newTitle); });
}

void KSTreeItemWithTitle_EventsNotifier::moveUp()
{
    notifyAround(KSTreeItemNotifierEventTypeLevelChanged, [this] { KSTreeItemWithTitle::moveUp(); });
}

void KSTreeItemWithTitle_EventsNotifier::moveDown()
{
    notifyAround(KSTreeItemNotifierEventTypeLevelChanged, [this] { KSTreeItemWithTitle::moveDown(); });
}

void KSTreeItemWithTitle_EventsNotifier::moveDown(const ShouldDisplay &shouldDisplay)
{
    notifyAround(KSTreeItemNotifierEventTypeLevelChanged,
                 [&] { KSTreeItemWithTitle::moveDown(shouldDisplay); });
}

void KSTreeItemWithTitle_EventsNotifier::setChildItems(const KSTreeItemList &items)
{
    KSTreeItemWithTitle::setChildItems(items);
    for (const KSTreeItemPtr &item : items) {
        if (const auto titled = std::dynamic_pointer_cast<KSTreeItemWithTitle_EventsNotifier>(item))
            titled->setDelegate(this);
    }
}

void KSTreeItemWithTitle_EventsNotifier::treeItemNotifierItemWillEvent(const KSTreeItemPtr &item, int event)
{
    if (auto *target = receiver(delegate()))
        target->treeItemNotifierItemWillEvent(item, event);
}

void KSTreeItemWithTitle_EventsNotifier::treeItemNotifierItemDidEvent(const KSTreeItemPtr &item, int event)
{
    if (auto *target = receiver(delegate()))
        target->treeItemNotifierItemDidEvent(item, event);
}
