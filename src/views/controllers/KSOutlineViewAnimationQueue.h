// Runs the interface steps of an outline controller one after another, in the order they were
// queued. While the queue is busy steps wait; when it turns idle every waiting step runs, in
// order, as long as it stays idle. Idle at creation, so a step queued on an idle queue runs at
// once, inside the call that queues it.
//
// The queue can be the delegate of a titled item (KSTreeItemWithTitle_EventsNotifier::setDelegate):
// a will-notification makes it busy and the did-notification idle again, so that steps wait while
// the item changes. The outline controllers set it on no item, so in this program it stays idle.
//
// A step outlives the call that queued it when the queue is busy: it holds its controller by
// QPointer and items by ID, and does nothing when they are gone. Main thread only.
#pragma once

#include "model/tree/KSTreeItemWithTitle_EventsNotifierDelegateProtocol.h"

#include <QList>

#include <functional>

class KSOutlineViewAnimationQueue : public KSTreeItemWithTitle_EventsNotifierDelegateProtocol
{
public:
    using Step = std::function<void()>;
    enum State : qint32 { Idle = 0, Busy = 1 };

    void addAnimationWithBlock(Step step);
    void tryRunAnimation();
    // Removes the first waiting step and runs it; nothing when none waits.
    void runNextAnimation();

    qint32 state() const { return m_state; }
    // Turning idle runs the waiting steps (a step that makes the queue busy again holds the rest).
    void setState(qint32 state);
    qsizetype waitingCount() const { return m_animationBlocksArray.size(); }

    // An item's change holds the steps back until it is done.
    void notifierItemWillEvent(const std::shared_ptr<KSTreeItem> &item, int event) override;
    void notifierItemDidEvent(const std::shared_ptr<KSTreeItem> &item, int event) override;
    void treeItemsChanged() {}

private:
    QList<Step> m_animationBlocksArray;
    qint32 m_state = Idle;
};
