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

// One change report on its way from a tree to its owner: which report it is and its arguments.
// It holds only references to the arguments of the call that made it, so it lives on the stack
// of that call and is passed on by reference, never kept: a report costs no copy of a list or a
// value however many relays it climbs through.
class KSTreeEvent
{
public:
    enum Kind : unsigned char {
        WillEventForItems,
        DidEventForItems,
        WillEvent,
        DidEvent,
        ActionFailed,
        IdWillUpdate,
        IdDidUpdate,
        PropertyWillChange,
        PropertyDidChange,
        PropertyValuesDidChange,
        HeldTreeWillChange,
        HeldTreeDidChange,
    };

    static KSTreeEvent willEventForItems(const KSTreeItemPtr &item, unsigned type, const KSTreeItemList &items)
    {
        KSTreeEvent e(WillEventForItems, item, type);
        e.m_items = &items;
        return e;
    }
    static KSTreeEvent didEventForItems(const KSTreeItemPtr &item, unsigned type, const KSTreeItemList &items)
    {
        KSTreeEvent e(DidEventForItems, item, type);
        e.m_items = &items;
        return e;
    }
    static KSTreeEvent willEvent(const KSTreeItemPtr &item, unsigned type) { return {WillEvent, item, type}; }
    static KSTreeEvent didEvent(const KSTreeItemPtr &item, unsigned type) { return {DidEvent, item, type}; }
    static KSTreeEvent actionFailed(const KSTreeItemPtr &item, const KSError &error)
    {
        KSTreeEvent e(ActionFailed, item);
        e.m_error = &error;
        return e;
    }
    static KSTreeEvent idWillUpdate(const KSTreeItemPtr &item, const QString &oldID, const QString &newID)
    {
        return withTexts(IdWillUpdate, item, oldID, newID);
    }
    static KSTreeEvent idDidUpdate(const KSTreeItemPtr &item, const QString &oldID, const QString &newID)
    {
        return withTexts(IdDidUpdate, item, oldID, newID);
    }
    static KSTreeEvent propertyWillChange(const KSTreeItemPtr &item, const QString &key, const QVariant &oldValue)
    {
        return withValues(PropertyWillChange, item, key, &oldValue, nullptr);
    }
    static KSTreeEvent propertyDidChange(const KSTreeItemPtr &item, const QString &key, const QVariant &oldValue,
                                         const QVariant &newValue)
    {
        return withValues(PropertyDidChange, item, key, &oldValue, &newValue);
    }
    static KSTreeEvent propertyValuesDidChange(const KSTreeItemPtr &item,
                                               const QList<KSTreeItemPropertyChangesObject> &changes)
    {
        KSTreeEvent e(PropertyValuesDidChange, item);
        e.m_changes = &changes;
        return e;
    }
    static KSTreeEvent heldTreeWillChange(const KSTreeItemPtr &item, const QString &key, const QVariant &oldValue)
    {
        return withValues(HeldTreeWillChange, item, key, &oldValue, nullptr);
    }
    static KSTreeEvent heldTreeDidChange(const KSTreeItemPtr &item, const QString &key, const QVariant &oldValue,
                                         const QVariant &newValue)
    {
        return withValues(HeldTreeDidChange, item, key, &oldValue, &newValue);
    }

    Kind kind() const { return m_kind; }
    // The item the report is about (for a batch, the parent or the item above them all).
    const KSTreeItemPtr &item() const { return *m_item; }
    // The structural event (a KSTreeItemEventType) of the four event kinds.
    unsigned type() const { return m_type; }
    // What each kind carries; asking a kind for what it does not carry is a programming error.
    const KSTreeItemList &items() const { return *m_items; }
    const KSError &error() const { return *m_error; }
    const QString &oldID() const { return *m_text; }
    const QString &newID() const { return *m_otherText; }
    const QString &key() const { return *m_text; }
    const QVariant &oldValue() const { return *m_oldValue; }
    const QVariant &newValue() const { return *m_newValue; }
    const QList<KSTreeItemPropertyChangesObject> &changes() const { return *m_changes; }

private:
    KSTreeEvent(Kind kind, const KSTreeItemPtr &item, unsigned type = 0) : m_kind(kind), m_type(type), m_item(&item) {}
    static KSTreeEvent withTexts(Kind kind, const KSTreeItemPtr &item, const QString &first, const QString &second)
    {
        KSTreeEvent e(kind, item);
        e.m_text = &first;
        e.m_otherText = &second;
        return e;
    }
    static KSTreeEvent withValues(Kind kind, const KSTreeItemPtr &item, const QString &key, const QVariant *oldValue,
                                  const QVariant *newValue)
    {
        KSTreeEvent e(kind, item);
        e.m_text = &key;
        e.m_oldValue = oldValue;
        e.m_newValue = newValue;
        return e;
    }

    Kind m_kind;
    unsigned m_type;
    const KSTreeItemPtr *m_item;
    const KSTreeItemList *m_items = nullptr;
    const KSError *m_error = nullptr;
    const QString *m_text = nullptr; // the old ID or the property key
    const QString *m_otherText = nullptr;
    const QVariant *m_oldValue = nullptr;
    const QVariant *m_newValue = nullptr;
    const QList<KSTreeItemPropertyChangesObject> *m_changes = nullptr;
};

class KSTreeItemEventsNotifier
{
public:
    KSTreeItemEventsNotifier() = default;
    KSTreeItemEventsNotifier(const KSTreeItemEventsNotifier &) = delete;
    KSTreeItemEventsNotifier &operator=(const KSTreeItemEventsNotifier &) = delete;
    virtual ~KSTreeItemEventsNotifier();

    // Every report travels through here. By default it goes to the typed report below, each of
    // which does nothing unless the receiver handles it: a listener overrides only the typed
    // reports it needs, a relay overrides only this and passes the event on whole. Senders call
    // this, never the typed reports, so that relays see everything.
    virtual void treeEvent(const KSTreeEvent &event);

    virtual void treeItemsWillEvent(const KSTreeItemPtr & /*item*/, unsigned /*event*/,
                                    const KSTreeItemList & /*items*/) {}
    virtual void treeItemsDidEvent(const KSTreeItemPtr & /*item*/, unsigned /*event*/,
                                   const KSTreeItemList & /*items*/) {}
    virtual void treeItemWillEvent(const KSTreeItemPtr & /*item*/, unsigned /*event*/) {}
    virtual void treeItemDidEvent(const KSTreeItemPtr & /*item*/, unsigned /*event*/) {}
    virtual void treeItemActionFailed(const KSTreeItemPtr & /*item*/, const KSError & /*error*/) {}
    virtual void treeItemIdWillUpdate(const KSTreeItemPtr & /*item*/, const QString & /*oldID*/,
                                      const QString & /*newID*/) {}
    virtual void treeItemIdDidUpdate(const KSTreeItemPtr & /*item*/, const QString & /*oldID*/,
                                     const QString & /*newID*/) {}
    virtual void treeItemPropertyWillChange(const KSTreeItemPtr & /*item*/, const QString & /*key*/,
                                            const QVariant & /*oldValue*/) {}
    virtual void treeItemPropertyDidChange(const KSTreeItemPtr & /*item*/, const QString & /*key*/,
                                           const QVariant & /*oldValue*/, const QVariant & /*newValue*/) {}
    virtual void treeItemPropertiesDidChange(const KSTreeItemPtr & /*item*/,
                                             const QList<KSTreeItemPropertyChangesObject> & /*changes*/) {}
    virtual void treeItemHeldTreeWillChange(const KSTreeItemPtr & /*item*/, const QString & /*key*/,
                                            const QVariant & /*oldValue*/) {}
    virtual void treeItemHeldTreeDidChange(const KSTreeItemPtr & /*item*/, const QString & /*key*/,
                                           const QVariant & /*oldValue*/, const QVariant & /*newValue*/) {}

    // The optional forms that also name the parent that reported the event. A receiver that
    // offers them answers true here; otherwise the plain forms are used.
    virtual bool implementsEventsWithParent() const { return false; }
    virtual void childItemWillEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event);
    virtual void childItemDidEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event);

    // A non-owning link to this receiver that expires when the receiver is destroyed, so an
    // item never calls a receiver that is gone. Tree items answer a weak pointer to themselves;
    // other receivers derive from KSTreeItemEventsListener, which makes the link.
    virtual std::weak_ptr<KSTreeItemEventsNotifier> notifierLink() = 0;
};

// A receiver of reports that is not a tree item (a store, a test's recorder): its link lives as
// long as it does. Kept apart from the interface so that tree items, which are their own link,
// carry no room for one.
class KSTreeItemEventsListener : public KSTreeItemEventsNotifier
{
public:
    std::weak_ptr<KSTreeItemEventsNotifier> notifierLink() override;

private:
    // Made on first use; its deleter does nothing (the link never owns).
    std::shared_ptr<KSTreeItemEventsNotifier> m_selfLink;
};
