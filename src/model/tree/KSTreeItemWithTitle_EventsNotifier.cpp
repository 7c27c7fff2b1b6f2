#include "KSTreeItemWithTitle_EventsNotifier.h"

#include "KSTreeItemWithTitle_EventsNotifierDelegate.h"
#include "foundation/core/KSFunctions.h"

#include <QMutex>

#include <algorithm>
#include <atomic>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace {

// What the few items with a delegate or a recorder hold, kept aside so that a row holds nothing
// for it. Trees live on several threads (one each), so the table has a lock; the count lets every
// change skip it while the table is empty, as it is unless someone sets a delegate.
struct Links
{
    std::weak_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol> delegate; // Not owned.
    std::unique_ptr<KSTreeItemWithTitle_EventsNotifierDelegate> recorder;
};

struct LinkTable
{
    QMutex mutex;
    std::unordered_map<const KSTreeItemWithTitle_EventsNotifier *, Links> links;
    std::atomic<size_t> size{0};

    // With the mutex held.
    std::shared_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol> delegate(
        const KSTreeItemWithTitle_EventsNotifier *item) const
    {
        const auto found = links.find(item);
        return found == links.end() ? nullptr : found->second.delegate.lock();
    }
    // Made when missing.
    KSTreeItemWithTitle_EventsNotifierDelegate &recorder(const KSTreeItemWithTitle_EventsNotifier *item)
    {
        auto &recorder = links[item].recorder;
        if (!recorder)
            recorder = std::make_unique<KSTreeItemWithTitle_EventsNotifierDelegate>();
        size.store(links.size(), std::memory_order_relaxed);
        return *recorder;
    }
    void erase(const KSTreeItemWithTitle_EventsNotifier *item)
    {
        links.erase(item);
        size.store(links.size(), std::memory_order_relaxed);
    }
};

LinkTable &linkTable()
{
    static LinkTable table;
    return table;
}

bool anyLinks()
{
    return linkTable().size.load(std::memory_order_relaxed) != 0;
}

// An attached item's delegate when none is set on it: its parent, whose relaying takes what it is
// told.
class ParentRelay final : public KSTreeItemWithTitle_EventsNotifierDelegateProtocol
{
public:
    explicit ParentRelay(std::shared_ptr<KSTreeItemWithTitle_EventsNotifier> parent)
        : m_parent(std::move(parent))
    {
    }
    void notifierItemWillEvent(const KSTreeItemPtr &item, int event) override
    {
        m_parent->notifierItemWillEvent(item, event);
    }
    void notifierItemDidEvent(const KSTreeItemPtr &item, int event) override
    {
        m_parent->notifierItemDidEvent(item, event);
    }

private:
    const std::shared_ptr<KSTreeItemWithTitle_EventsNotifier> m_parent;
};

} // namespace

const KSTreeItemClassInfo &KSTreeItemWithTitle_EventsNotifier::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<KSTreeItemWithTitle_EventsNotifier, KSTreeItemWithTitle>(
        u"KSTreeItemWithTitle_EventsNotifier"_s);
    return info;
}

KSTreeItemWithTitle_EventsNotifier::~KSTreeItemWithTitle_EventsNotifier()
{
    if (!anyLinks())
        return;
    LinkTable &table = linkTable();
    QMutexLocker lock(&table.mutex);
    table.erase(this);
}

void KSTreeItemWithTitle_EventsNotifier::init()
{
    KSTreeItemWithTitle::init();
    setNeedsReloading(false);
    setIsHidden(false);
    setIsExpanded(true);
}

std::shared_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol> KSTreeItemWithTitle_EventsNotifier::delegate() const
{
    if (anyLinks()) {
        LinkTable &table = linkTable();
        QMutexLocker lock(&table.mutex);
        if (auto set = table.delegate(this))
            return set;
    }
    if (auto parent = std::dynamic_pointer_cast<KSTreeItemWithTitle_EventsNotifier>(this->parent()))
        return std::make_shared<ParentRelay>(std::move(parent));
    return nullptr;
}

void KSTreeItemWithTitle_EventsNotifier::setDelegate(KSTreeItemWithTitle_EventsNotifierDelegateProtocol *delegate)
{
    if (delegate || anyLinks()) {
        LinkTable &table = linkTable();
        QMutexLocker lock(&table.mutex);
        if (delegate) {
            table.links[this].delegate = delegate->delegateLink();
            table.size.store(table.links.size(), std::memory_order_relaxed);
        } else if (const auto found = table.links.find(this); found != table.links.end()) {
            found->second.delegate.reset();
            if (!found->second.recorder)
                table.erase(this);
        }
    }
    if (auto *notifier = dynamic_cast<KSTreeItemEventsNotifier *>(delegate))
        setEventsNotifier(notifier);
}

KSTreeItemWithTitle_EventsNotifierDelegate *KSTreeItemWithTitle_EventsNotifier::outlineViewItemFakeDelegate() const
{
    if (!anyLinks())
        return nullptr;
    LinkTable &table = linkTable();
    QMutexLocker lock(&table.mutex);
    const auto found = table.links.find(this);
    return found == table.links.end() ? nullptr : found->second.recorder.get();
}

void KSTreeItemWithTitle_EventsNotifier::setParent(const KSTreeItemPtr &parent)
{
    KSTreeItemWithTitle::setParent(parent);
    // Also where a parse joins rows without the checks of an add.
    setEventsNotifier(parent.get());
    // From now on the notifications go to the new parent (or, detached, nowhere).
    setDelegate(nullptr);
}

void KSTreeItemWithTitle_EventsNotifier::notify(const KSTreeItemPtr &item, int event, bool will, bool relayed)
{
    if (!anyLinks())
        return;
    KSTreeItemWithTitle_EventsNotifierDelegateProtocol *receiver = nullptr;
    std::shared_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol> delegate;
    {
        LinkTable &table = linkTable();
        QMutexLocker lock(&table.mutex);
        KSTreeItemPtr holder; // keeps the item on the way alive while it is looked at
        for (KSTreeItemWithTitle_EventsNotifier *at = this; at && !receiver; relayed = true) {
            if (relayed && at->isMultipleChanges()) {
                receiver = &table.recorder(at);
            } else if ((delegate = table.delegate(at))) {
                receiver = delegate.get();
            } else {
                // A parent of another kind receives the tree reports only.
                holder = at->parent();
                at = dynamic_cast<KSTreeItemWithTitle_EventsNotifier *>(holder.get());
            }
        }
    }
    if (!receiver)
        return;
    if (will)
        receiver->notifierItemWillEvent(item, event);
    else
        receiver->notifierItemDidEvent(item, event);
}

void KSTreeItemWithTitle_EventsNotifier::notifierItemWillEvent(const KSTreeItemPtr &item, int event)
{
    notify(item, event, true, true);
}

void KSTreeItemWithTitle_EventsNotifier::notifierItemDidEvent(const KSTreeItemPtr &item, int event)
{
    notify(item, event, false, true);
}

template<typename Change>
void KSTreeItemWithTitle_EventsNotifier::notifyAround(int event, Change change)
{
    if (!anyLinks()) {
        change();
        return;
    }
    const KSTreeItemPtr self = shared_from_this();
    notify(self, event, true);
    change();
    notify(self, event, false);
}

bool KSTreeItemWithTitle_EventsNotifier::addChildAtIndex(const KSTreeItemPtr &child, qsizetype index)
{
    // Told whether the child is accepted or not, but never about no child at all: receivers look
    // the item up.
    const bool told = child && !isLoading();
    if (told)
        notify(child, KSTreeItemNotifierEventTypeChildAdded, true);
    const bool added = KSTreeItemWithTitle::addChildAtIndex(child, index);
    if (told && !isLoading())
        notify(child, KSTreeItemNotifierEventTypeChildAdded, false);
    return added;
}

bool KSTreeItemWithTitle_EventsNotifier::deleteChild(const KSTreeItemPtr &child)
{
    if (!child)
        return false;
    const bool told = !isLoading();
    if (told)
        notify(child, KSTreeItemNotifierEventTypeChildDeleted, true);
    const bool deleted = KSTreeItemWithTitle::deleteChild(child);
    if (told && !isLoading())
        notify(child, KSTreeItemNotifierEventTypeChildDeleted, false);
    return deleted;
}

void KSTreeItemWithTitle_EventsNotifier::setIsExpanded(bool expanded)
{
    // No notification when the flag stays as it is; the tree's own handling stays the same.
    if (!anyLinks() || expanded == isExpanded()) {
        KSTreeItemWithTitle::setIsExpanded(expanded);
        return;
    }
    notifyAround(expanded ? KSTreeItemNotifierEventTypeExpanded : KSTreeItemNotifierEventTypeCollapsed,
                 [&] { KSTreeItemWithTitle::setIsExpanded(expanded); });
}

void KSTreeItemWithTitle_EventsNotifier::setIsExpandedOfItems(const KSTreeItemList &items, bool expanded)
{
    if (!anyLinks()) {
        KSTreeItemWithTitle::setIsExpandedOfItems(items, expanded);
        return;
    }
    // Each titled item that changes tells its own notification, as its own setIsExpanded would:
    // the wills before the tree's one change, the dids after it, parents before their children.
    QList<std::shared_ptr<KSTreeItemWithTitle_EventsNotifier>> telling;
    for (const KSTreeItemPtr &item : items) {
        if (item && item->isExpanded() != expanded) {
            if (auto titled = std::dynamic_pointer_cast<KSTreeItemWithTitle_EventsNotifier>(item))
                telling << std::move(titled);
        }
    }
    const int event = expanded ? KSTreeItemNotifierEventTypeExpanded : KSTreeItemNotifierEventTypeCollapsed;
    for (const auto &item : std::as_const(telling))
        item->notify(item, event, true);
    KSTreeItemWithTitle::setIsExpandedOfItems(items, expanded);
    for (const auto &item : std::as_const(telling))
        item->notify(item, event, false);
}

void KSTreeItemWithTitle_EventsNotifier::setTitle(const QString &newTitle)
{
    if (stringsAreEqual(newTitle, title(), true))
        return;
    // While a title is stored, title() is that one: it has just been compared, and a long title is
    // not compared again.
    const bool compared = hasStoredTitle();
    notifyAround(KSTreeItemNotifierEventTypeRenamed, [&] {
        if (compared)
            changeTitle(newTitle);
        else
            KSTreeItemWithTitle::setTitle(newTitle);
    });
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
    notifyAround(KSTreeItemNotifierEventTypeLevelChanged, [&] { KSTreeItemWithTitle::moveDown(shouldDisplay); });
}
