/*
 * Passes a tree event on to the subscribed receivers, held as weak links and compared by the
 * address they lock to. A delivery depth ties the methods together: while it is above zero the
 * list may grow, but no link changes its index.
 */
#include "KSTreeItemEventsProxy.h"

#include <algorithm>

KSTreeItemEventsProxy &KSTreeItemEventsProxy::instance()
{
    static KSTreeItemEventsProxy proxy;
    return proxy;
}

void KSTreeItemEventsProxy::subscribe(KSTreeItemEventsNotifier *receiver)
{
    if (receiver && !isSubscribed(receiver))
        m_receivers.push_back(receiver->notifierLink());
}

void KSTreeItemEventsProxy::unsubscribe(KSTreeItemEventsNotifier *receiver)
{
    const auto link = std::find_if(m_receivers.begin(), m_receivers.end(),
                                   [receiver](const auto &l) { return l.lock().get() == receiver; });
    // A null receiver compares equal to an expired link, so it is turned away even when the search
    // found something.
    if (!receiver || link == m_receivers.end())
        return;
    // Erasing would move later links down under the running loop: with A, B, C and A erased during
    // its own call, B would miss the event.
    if (m_delivering != 0)
        link->reset();
    else
        m_receivers.erase(link);
}

bool KSTreeItemEventsProxy::isSubscribed(const KSTreeItemEventsNotifier *receiver) const
{
    return receiver && std::any_of(m_receivers.begin(), m_receivers.end(),
                                   [receiver](const auto &l) { return l.lock().get() == receiver; });
}

void KSTreeItemEventsProxy::treeEvent(const KSTreeEvent &event)
{
    // By index and up to the receivers there were when the report came: a receiver may subscribe
    // or unsubscribe others while it hears it.
    ++m_delivering;
    const size_t count = m_receivers.size();
    for (size_t i = 0; i < count; ++i) {
        // The locked pointer keeps the receiver alive until its call returns.
        if (const auto receiver = m_receivers[i].lock())
            receiver->treeEvent(event);
    }
    // A receiver may send another event from inside this one; only the outermost call may shorten
    // the list.
    if (--m_delivering == 0)
        std::erase_if(m_receivers, [](const auto &l) { return l.expired(); });
}
