// The titled item of every outline row, document and folder: besides the tree change events it
// tells its delegate (always its parent while it has one) about single adds, deletes, expand and
// collapse, renames and indent or outdent, and relays the same notifications of its children.
#pragma once

#include "KSTreeItemWithTitle.h"
#include "KSTreeItemWithTitle_EventsNotifierDelegate.h"

class KSTreeItemWithTitle_EventsNotifier : public KSTreeItemWithTitle,
                                           public KSTreeItemWithTitle_EventsNotifierDelegateProtocol
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItemWithTitle::KSTreeItemWithTitle;

    std::shared_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol> delegate() const { return m_delegate.lock(); }
    // Also makes the delegate the events notifier when it is one (none otherwise).
    void setDelegate(KSTreeItemWithTitle_EventsNotifierDelegateProtocol *delegate);
    // Always false: notifications go to the delegate, never to the recorder.
    virtual bool isMultipleChanges() const { return false; }
    KSTreeItemWithTitle_EventsNotifierDelegate &outlineViewItemFakeDelegate() { return m_outlineViewItemFakeDelegate; }

    bool addChildAtIndex(const KSTreeItemPtr &child, qsizetype index) override;
    bool deleteChild(const KSTreeItemPtr &child) override;
    void setIsExpanded(bool expanded) override;
    void setIsExpandedOfItems(const KSTreeItemList &items, bool expanded) override;
    void setTitle(const QString &title) override;
    void moveUp() override;
    void moveDown() override;
    void moveDown(const ShouldDisplay &shouldDisplay) override;
    void setChildItems(const KSTreeItemList &items) override;

    void treeItemNotifierItemWillEvent(const KSTreeItemPtr &item, int event) override;
    void treeItemNotifierItemDidEvent(const KSTreeItemPtr &item, int event) override;
    std::weak_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol> delegateLink() override;

protected:
    void init() override;
    void setParent(const KSTreeItemPtr &parent) override;

private:
    // Where this item's own and relayed notifications go.
    KSTreeItemWithTitle_EventsNotifierDelegateProtocol *receiver(
        const std::shared_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol> &delegate);
    // Runs change between a will and a did notification of event about this item; the did goes
    // to the delegate the item has afterwards.
    template<typename Change>
    void notifyAround(int event, Change change);

    std::weak_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol> m_delegate; // Not owned.
    KSTreeItemWithTitle_EventsNotifierDelegate m_outlineViewItemFakeDelegate;
};
