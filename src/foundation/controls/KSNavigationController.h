// A stack of screens shown one at a time in one container: a push slides the new screen in
// from the right, a pop slides the one below back in from the left. The stack never drops
// below its root.
#pragma once

#include "foundation/controls/KSNavigationBar.h"
#include "foundation/controls/KSNavigationView.h"
#include "foundation/controls/KSViewController.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QParallelAnimationGroup;

class KSNavigationControllerDelegate
{
public:
    virtual ~KSNavigationControllerDelegate() = default;
    // After every push and pop, and when the delegate is set, with the controller now on top.
    virtual void didPresentController(KSViewController *) {}
};

class KSNavigationController : public QObject, public KSNavigationViewDelegate
{
    Q_OBJECT
public:
    // Takes ownership of every controller pushed; a popped controller is deleted once it has
    // slid out, on a later turn of the event loop.
    explicit KSNavigationController(KSViewController *root, QObject *parent = nullptr);
    ~KSNavigationController() override;

    // The container; its owner places it in a window.
    KSNavigationView *view() const { return m_view; }

    KSNavigationControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSNavigationControllerDelegate *delegate);

    void pushController(KSViewController *controller, bool animated);
    void popViewController();
    void popToRootViewController();
    void popToViewController(KSViewController *controller);

    KSViewController *currentController() const { return m_array.last(); }
    QList<KSViewController *> controllersArray() const { return m_array; }

    KSNavigationBar *navigationBar() const { return m_navigationBar; }
    void setNavigationBar(KSNavigationBar *bar) { m_navigationBar = bar; }

    // Milliseconds a slide takes.
    static constexpr int transitionDuration = 250;
    // The running slide, if any (for tests and for owners that wait for it).
    QParallelAnimationGroup *runningTransition() const;

    void navigationViewDIdResize(KSNavigationView *view) override;

private:
    enum class Direction { FromRight, FromLeft };

    void replaceView(QWidget *shown, QWidget *next, bool animated, Direction direction);
    void finishTransition();
    void fit(QWidget *view);
    void tellDelegate();
    void removeAbove(qsizetype index);
    void deleteLeaving();

    QPointer<KSNavigationView> m_view;        // Owned until placed in a window.
    QList<KSViewController *> m_array;        // Owned (children), root first.
    QList<QPointer<KSViewController>> m_leaving;  // Popped, deleted after their slide ends.
    QPointer<QParallelAnimationGroup> m_transition;  // Owned (child) while it runs.
    KSNavigationControllerDelegate *m_delegate = nullptr;  // Not owned.
    QPointer<KSNavigationBar> m_navigationBar;             // Not owned.
};
