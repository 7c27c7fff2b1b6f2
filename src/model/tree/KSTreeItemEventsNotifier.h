// The receiver of a tree's change reports. Every item's notifier is its parent, the root's is the
// owner of the tree (the document store or a view model), and a tree held as a property value
// reports to its holder; so every change climbs to the owner without anyone walking the tree.
#pragma once

#include "KSTreeItemPropertyChangesObject.h"
#include "foundation/core/KSError.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class KSTreeItem;
using KSTreeItemPtr = std::shared_ptr<KSTreeItem>;
using KSTreeItemList = QList<KSTreeItemPtr>;

// The codes of the structural events (stored and compared as numbers).
enum KSTreeItemEventType : unsigned {
    KSTreeItemEventTypeAdd = 0,      // the child; for a batch, the parent and the list
    KSTreeItemEventTypeDelete = 1,   // the child; for a batch, the parent and the list
    KSTreeItemEventTypeExpand = 2,   // the item; for a batch, an item above them all and the list
    KSTreeItemEventTypeCollapse = 3, // the item; for a batch, an item above them all and the list
    KSTreeItemEventTypeReorder = 4,  // the parent whose children were moved or sorted
    KSTreeItemEventTypeReplace = 5,  // the parent whose child list was replaced
    KSTreeItemEventTypeLevel = 6,    // the item being indented or outdented
};

inline bool isExpansionEvent(unsigned event)
{
    return event == KSTreeItemEventTypeExpand || event == KSTreeItemEventTypeCollapse;
}

class KSTreeItemEventsNotifier
{
public:
    KSTreeItemEventsNotifier() = default;
    KSTreeItemEventsNotifier(const KSTreeItemEventsNotifier &) = delete;
    KSTreeItemEventsNotifier &operator=(const KSTreeItemEventsNotifier &) = delete;
    virtual ~KSTreeItemEventsNotifier();

    // Every report does nothing unless the receiver handles it, so a receiver overrides only the
    // reports it needs.
    virtual void treeItemWillEventForItemsArray(const KSTreeItemPtr & /*item*/, unsigned /*event*/,
                                                const KSTreeItemList & /*items*/) {}
    virtual void treeItemDidEventForItemsArray(const KSTreeItemPtr & /*item*/, unsigned /*event*/,
                                               const KSTreeItemList & /*items*/) {}
    virtual void treeItemWillEvent(const KSTreeItemPtr & /*item*/, unsigned /*event*/) {}
    virtual void treeItemDidEvent(const KSTreeItemPtr & /*item*/, unsigned /*event*/) {}
    virtual void treeItemActionFailedWithError(const KSTreeItemPtr & /*item*/, const KSError & /*error*/) {}
    virtual void treeItemIdWillUpdateFromNewID(const KSTreeItemPtr & /*item*/, const QString & /*oldID*/,
                                               const QString & /*newID*/) {}
    virtual void treeItemIdDidUpdateFromNewID(const KSTreeItemPtr & /*item*/, const QString & /*oldID*/,
                                              const QString & /*newID*/) {}
    virtual void treeItemPropertyWillChange(const KSTreeItemPtr & /*item*/, const QString & /*key*/,
                                            const QVariant & /*oldValue*/) {}
    virtual void treeItemPropertyDidChange(const KSTreeItemPtr & /*item*/, const QString & /*key*/,
                                           const QVariant & /*oldValue*/, const QVariant & /*newValue*/) {}
    virtual void treeItemPropertyValueDidChangeWithArray(const KSTreeItemPtr & /*item*/,
                                                         const QList<KSTreeItemPropertyChangesObject> & /*changes*/) {}
    virtual void treeItemHeldTreeWillChange(const KSTreeItemPtr & /*item*/, const QString & /*key*/,
                                            const QVariant & /*oldValue*/) {}
    virtual void treeItemHeldTreeDidChange(const KSTreeItemPtr & /*item*/, const QString & /*key*/,
                                           const QVariant & /*oldValue*/, const QVariant & /*newValue*/) {}

    // The optional forms that also name the parent that reported the event. A receiver that
    // offers them answers true here; otherwise the plain forms are used.
    virtual bool implementsEventsWithParent() const { return false; }
    virtual void treeItemWithParentWillEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event);
    virtual void treeItemWithParentDidEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event);

    // A non-owning link to this receiver that expires when the receiver is destroyed, so an
    // item never calls a receiver that is gone. Tree items answer a weak pointer to themselves.
    virtual std::weak_ptr<KSTreeItemEventsNotifier> notifierLink();

private:
    // Lives as long as this object; its deleter does nothing (the link never owns).
    std::shared_ptr<KSTreeItemEventsNotifier> m_selfLink;
};
