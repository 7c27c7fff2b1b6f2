/*
 * Keeps the stack in m_array and swaps two screens' views inside m_view, either at once or as a
 * pair of slides. Pushes and pops go through replaceView(), which first brings a running slide to
 * its end, so two slides never overlap. Popped controllers wait in m_leaving until no slide is
 * running, because the outgoing view is still on screen while it moves; deleteLeaving() then
 * schedules their deletion.
 */
#include "foundation/controls/KSNavigationController.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

KSNavigationController::KSNavigationController(KSViewController *root, QObject *parent)
    : QObject(parent)
    , m_view(new KSNavigationView)
{
    m_view->setDelegate(this);
    root->setParent(this);
    root->setNavigationController(this);
    m_array << root;
    fit(root->view());
    root->view()->show();
}

KSNavigationController::~KSNavigationController()
{
    finishTransition();
    if (m_view) {
        // The container can outlive this object when a window owns it, and must not report a later
        // resize to a deleted delegate.
        m_view->setDelegate(nullptr);
        if (!m_view->parent())
            delete m_view;
    }
}

void KSNavigationController::setDelegate(KSNavigationControllerDelegate *delegate)
{
    m_delegate = delegate;
    tellDelegate();
}

void KSNavigationController::pushController(KSViewController *controller, bool animated)
{
    controller->setParent(this);
    controller->setNavigationController(this);
    fit(controller->view());
    KSViewController *old = currentController();
    m_array << controller;
    // The hooks do not wait for the slide: did-appear, the old screen's will-disappear and the
    // delegate call all run while it may still be moving.
    controller->ksViewControllerWillAppear();
    replaceView(old->view(), controller->view(), animated, Direction::FromRight);
    controller->ksViewControllerDidAppear();
    old->ksViewControllerWillDisappear();
    tellDelegate();
}

void KSNavigationController::popViewController()
{
    if (m_array.size() <= 1)
        return;
    popToViewController(m_array.at(m_array.size() - 2));
}

void KSNavigationController::popToRootViewController()
{
    // From root, A, B this pops B onto A, then A onto root. The second pop cuts the first slide
    // short, and A gets both its appear and disappear hooks.
    while (m_array.size() > 1)
        popViewController();
}

void KSNavigationController::popToViewController(KSViewController *controller)
{
    // A controller that is not in the stack gives -1 and is ignored, as is any pop with only the
    // root left.
    const qsizetype index = m_array.indexOf(controller);
    if (index < 0 || m_array.size() <= 1)
        return;
    KSViewController *top = currentController();
    top->ksViewControllerWillDisappear();
    controller->ksViewControllerWillAppear();
    replaceView(top->view(), controller->view(), true, Direction::FromLeft);
    // Must follow replaceView(): the finishTransition() inside it empties m_leaving, and would
    // schedule these screens for deletion before their slide began. With four screens and index 1,
    // entries 3 and 2 leave.
    removeAbove(index);
    controller->ksViewControllerDidAppear();
    tellDelegate();
    currentController()->update();
    navigationViewDIdResize(nullptr);
}

QParallelAnimationGroup *KSNavigationController::runningTransition() const
{
    return m_transition;
}

void KSNavigationController::navigationViewDIdResize(KSNavigationView *)
{
    for (KSViewController *controller : std::as_const(m_array)) {
        fit(controller->view());
        controller->view()->update();
    }
}

void KSNavigationController::replaceView(QWidget *shown, QWidget *next, bool animated, Direction direction)
{
    finishTransition();
    if (shown == next)
        return;
    next->setParent(m_view);
    fit(next);
    // Reparenting hides a widget, so it has to be shown again; raise() then puts it above the
    // outgoing view.
    next->show();
    next->raise();
    if (!animated || !m_view->isVisible()) {
        shown->hide();
        return;
    }
    const int width = m_view->width();
    // In a container 400 wide, a push moves the new view from 400 to 0 and the old one from 0 to
    // -400; a pop mirrors both.
    const int sign = direction == Direction::FromRight ? 1 : -1;
    m_transition = new QParallelAnimationGroup(this);
    auto slide = [this](QWidget *view, QPoint from, QPoint to) {
        auto *animation = new QPropertyAnimation(view, "pos", m_transition);
        animation->setDuration(transitionDuration);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setStartValue(from);
        animation->setEndValue(to);
        view->move(from);
    };
    slide(next, QPoint(sign * width, 0), QPoint(0, 0));
    slide(shown, QPoint(0, 0), QPoint(-sign * width, 0));
    // Guarded, because the view may be destroyed before the slide ends.
    QPointer<QWidget> leaving = shown;
    connect(m_transition, &QAbstractAnimation::finished, this, [this, leaving] {
        if (leaving) {
            leaving->hide();
            leaving->move(0, 0);
        }
        // Deferred, since the group is still emitting the signal that runs this handler.
        m_transition->deleteLater();
        m_transition = nullptr;
        deleteLeaving();
    });
    m_transition->start();
}

// A new move starts from where the last one was going to end.
void KSNavigationController::finishTransition()
{
    if (m_transition) {
        m_transition->setCurrentTime(m_transition->totalDuration());
        // Reaching the end emits finished(), whose handler clears m_transition, so it is checked
        // again before use.
        if (m_transition)
            m_transition->stop();
    }
    if (!m_transition)
        deleteLeaving();
}

// Later, not now: a screen often pops itself from one of its own handlers, which is still
// running when the pop returns.
void KSNavigationController::deleteLeaving()
{
    for (const QPointer<KSViewController> &controller : std::exchange(m_leaving, {})) {
        if (controller)
            controller->deleteLater();
    }
}

// A screen that is sliding keeps the place the slide gives it; it ends at the origin.
void KSNavigationController::fit(QWidget *view)
{
    if (view->parentWidget() != m_view)
        view->setParent(m_view);
    view->resize(m_view->size());
    if (!m_transition)
        view->move(0, 0);
}

void KSNavigationController::tellDelegate()
{
    if (m_delegate)
        m_delegate->didPresentController(currentController());
}

void KSNavigationController::removeAbove(qsizetype index)
{
    for (qsizetype i = m_array.size() - 1; i > index; --i)
        m_leaving << m_array.takeAt(i);
    if (!m_transition)
        deleteLeaving();
}
