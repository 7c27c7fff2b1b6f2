// The receiver of the titled items' notifications of single changes (adds, deletes, expand and
// collapse, renames, indent and outdent): a delegate set on an item (see
// KSTreeItemWithTitle_EventsNotifier::setDelegate) or an item's recorder.
#pragma once

#include <QtGlobal>

#include <memory>

class KSTreeItem;

// Stored and compared as numbers; 2 is not used.
enum KSTreeItemNotifierEventType : int {
    KSTreeItemNotifierEventTypeChildDeleted = 0,
    KSTreeItemNotifierEventTypeChildAdded = 1,
    KSTreeItemNotifierEventTypeExpanded = 3,
    KSTreeItemNotifierEventTypeCollapsed = 4,
    KSTreeItemNotifierEventTypeRenamed = 5,
    KSTreeItemNotifierEventTypeLevelChanged = 6,
    KSTreeItemNotifierEventTypeMerged = 7,
};

class KSTreeItemWithTitle_EventsNotifierDelegateProtocol
{
public:
    KSTreeItemWithTitle_EventsNotifierDelegateProtocol() = default;
    KSTreeItemWithTitle_EventsNotifierDelegateProtocol(const KSTreeItemWithTitle_EventsNotifierDelegateProtocol &) = delete;
    KSTreeItemWithTitle_EventsNotifierDelegateProtocol &
    operator=(const KSTreeItemWithTitle_EventsNotifierDelegateProtocol &) = delete;
    virtual ~KSTreeItemWithTitle_EventsNotifierDelegateProtocol();

    virtual void notifierItemWillEvent(const std::shared_ptr<KSTreeItem> &item, int event) = 0;
    virtual void notifierItemDidEvent(const std::shared_ptr<KSTreeItem> &item, int event) = 0;

    // A non-owning link to this receiver that expires when it is destroyed.
    virtual std::weak_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol> delegateLink();

private:
    // Lives as long as this object; its deleter does nothing (the link never owns).
    std::shared_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol> m_selfLink;
};
