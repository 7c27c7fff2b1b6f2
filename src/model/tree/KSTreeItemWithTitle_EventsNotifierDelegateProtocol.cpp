/*
 * Makes a receiver's non-owning link on first request and returns the same one afterwards.
 */
#include "KSTreeItemWithTitle_EventsNotifierDelegateProtocol.h"

KSTreeItemWithTitle_EventsNotifierDelegateProtocol::~KSTreeItemWithTitle_EventsNotifierDelegateProtocol() = default;

std::weak_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol>
KSTreeItemWithTitle_EventsNotifierDelegateProtocol::delegateLink()
{
    // With the default deleter, releasing this member during destruction would delete the object
    // again.
    if (!m_selfLink)
        m_selfLink = std::shared_ptr<KSTreeItemWithTitle_EventsNotifierDelegateProtocol>(
            this, [](KSTreeItemWithTitle_EventsNotifierDelegateProtocol *) {});
    return m_selfLink;
}
