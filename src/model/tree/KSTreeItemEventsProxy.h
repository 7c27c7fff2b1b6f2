// A process-wide list of receivers of tree change reports: whatever reaches it goes on, unchanged,
// to each receiver in the order they subscribed, and nowhere when there is none. It holds its
// receivers weakly, so one destroyed without unsubscribing is simply skipped. Used on the main
// thread.
#pragma once

#include "KSTreeItemEventsNotifier.h"

#include <vector>

class KSTreeItemEventsProxy : public KSTreeItemEventsNotifier
{
public:
    static KSTreeItemEventsProxy &instance();

    // A receiver subscribed twice still hears each report once.
    void subscribe(KSTreeItemEventsNotifier *receiver);
    // Safe while a report is being delivered: a receiver unsubscribed then is not called again,
    // not even for that report.
    void unsubscribe(KSTreeItemEventsNotifier *receiver);
    bool isSubscribed(const KSTreeItemEventsNotifier *receiver) const;

    void treeEvent(const KSTreeEvent &event) override;

protected:
    KSTreeItemEventsProxy() = default;

private:
    // Receivers unsubscribed during a delivery leave an empty link, dropped once it is over.
    std::vector<std::weak_ptr<KSTreeItemEventsNotifier>> m_receivers; // Not owned.
    int m_delivering = 0;
};
