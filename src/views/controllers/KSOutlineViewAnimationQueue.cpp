#include "KSOutlineViewAnimationQueue.h"

#include <utility>

void KSOutlineViewAnimationQueue::addAnimationWithBlock(Step step)
{
    m_animationBlocksArray.append(std::move(step));
    tryRunAnimation();
}

void KSOutlineViewAnimationQueue::tryRunAnimation()
{
    if (m_state == Idle)
        runNextAnimation();
}

void KSOutlineViewAnimationQueue::runNextAnimation()
{
    if (m_animationBlocksArray.isEmpty())
        return;
    // Taken out before it runs: the step may queue further steps or change the state.
    const Step step = m_animationBlocksArray.takeFirst();
    if (step)
        step();
}

void KSOutlineViewAnimationQueue::setState(qint32 state)
{
    m_state = state;
    // Every step that waited runs: one step per idle turn would strand the others until the next
    // step is queued.
    while (m_state == Idle && !m_animationBlocksArray.isEmpty())
        runNextAnimation();
}

void KSOutlineViewAnimationQueue::notifierItemWillEvent(const std::shared_ptr<KSTreeItem> &, int)
{
    setState(Busy);
}

void KSOutlineViewAnimationQueue::notifierItemDidEvent(const std::shared_ptr<KSTreeItem> &, int)
{
    setState(Idle);
}
