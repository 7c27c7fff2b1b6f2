// The titled item of every outline row, document and folder: a titled item that starts shown,
// expanded and with nothing to reload, and reports to its parent from the moment it has one. Its
// changes (adds, deletes, expand and collapse, renames, indent and outdent) climb the tree as the
// tree's change reports (KSTreeItemEventsNotifier::treeEvent).
//
// Besides, the same single changes are told as titled notifications (KSTreeItemNotifierEventType)
// to a delegate: the will-notification before the change, the did-notification after it. They
// climb from the item through its parents to the first item that has a delegate set with
// setDelegate (or, when an item on the way answers isMultipleChanges, to that item's recorder).
// Rows keep no link for this: the few delegates and recorders are held aside, and while there are
// none a change costs one load of a counter, whatever the size of the tree.
#pragma once

#include "KSTreeItemWithTitle.h"
#include "KSTreeItemWithTitle_EventsNotifierDelegateProtocol.h"

class KSTreeItemWithTitle_EventsNotifierDelegate;

class KSTreeItemWithTitle_EventsNotifier : public KSTreeItemWithTitle
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItemWithTitle::KSTreeItemWithTitle;
    ~KSTreeItemWithTitle_EventsNotifier() override;

    // Who this item's notifications go to: the delegate set on it, else its parent, which relays
    // them on up (a receiver that passes what it is told to the parent's relaying, made when
    // asked: rows keep no link for it); none for a root without one. Attaching or detaching the
    // item clears a delegate set on it.
    std::shared_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol> delegate() const;
    // The delegate keeps its place until the item is attached, detached or destroyed, or until it
    // is destroyed itself. A delegate that also receives tree reports becomes the events notifier;
    // another kind leaves the events notifier as it is, so that the tree's owner keeps hearing.
    void setDelegate(KSTreeItemWithTitle_EventsNotifierDelegateProtocol *delegate);
    // Whether notifications this item relays are held in its recorder instead of going on. No.
    virtual bool isMultipleChanges() const { return false; }
    // The recorder of this item, made when it first records a notification, and then kept as long
    // as the item; none before. Asking makes none: every titled change would then look it up.
    KSTreeItemWithTitle_EventsNotifierDelegate *outlineViewItemFakeDelegate() const;

    bool addChildAtIndex(const KSTreeItemPtr &child, qsizetype index) override;
    bool deleteChild(const KSTreeItemPtr &child) override;
    void setIsExpanded(bool expanded) override;
    void setIsExpandedOfItems(const KSTreeItemList &items, bool expanded) override;
    // The title shown already (the default one of an untitled item, too) changes nothing.
    void setTitle(const QString &title) override;
    void moveUp() override;
    void moveDown() override;
    void moveDown(const ShouldDisplay &shouldDisplay) override;

    // A child's notification, passed on unchanged.
    void notifierItemWillEvent(const KSTreeItemPtr &item, int event);
    void notifierItemDidEvent(const KSTreeItemPtr &item, int event);

protected:
    void init() override;
    void setParent(const KSTreeItemPtr &parent) override;

private:
    // Tells the notification to this item's receiver: its delegate, else on up through its
    // parents; relayed says it came from a child, so that this item's recorder may take it.
    void notify(const KSTreeItemPtr &item, int event, bool will, bool relayed = false);
    // Runs change between a will and a did notification of event about this item; the did goes
    // to the receiver the item has afterwards.
    template<typename Change>
    void notifyAround(int event, Change change);
};
