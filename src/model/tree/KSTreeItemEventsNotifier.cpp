#include "KSTreeItemEventsNotifier.h"

KSTreeItemEventsNotifier::~KSTreeItemEventsNotifier() = default;

void KSTreeItemEventsNotifier::treeItemWithParentWillEvent(const KSTreeItemPtr &, const KSTreeItemPtr &, unsigned)
{
}

void KSTreeItemEventsNotifier::treeItemWithParentDidEvent(const KSTreeItemPtr &, const KSTreeItemPtr &, unsigned)
{
}

std::weak_ptr<KSTreeItemEventsNotifier> KSTreeItemEventsNotifier::notifierLink()
{
    if (!m_selfLink)
        m_selfLink = std::shared_ptr<KSTreeItemEventsNotifier>(this, [](KSTreeItemEventsNotifier *) {});
    return m_selfLink;
}
