/*
 * Checks two view helpers: the flip of a rectangle between bottom-up and top-down coordinates, and
 * the event filter that keeps passing focus changes from a row's text view. The filter tests read
 * what gets through from a text edit that records the reason of each focus event reaching its
 * handlers. One test sends bare events to an unshown view, the other moves the real focus in an
 * active window, where the order of the steps decides the result.
 */
#include "views/kit/FlipY.h"
#include "views/kit/KSEditingFocusFilter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

TEST(FlipYTest, FramesCountedUpFromTheBottomBecomeFramesCountedDownFromTheTop)
{
    const struct
    {
        QRectF frame;
        qreal height;
        QRectF flipped;
    } cases[] = {
        {{0, 0, 100, 30}, 400, {0, 370, 100, 30}},  // along the bottom edge
        {{10, 370, 80, 30}, 400, {10, 0, 80, 30}},  // along the top edge
        {{5, 30, 50, 340}, 400, {5, 30, 50, 340}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(flipY(c.frame, c.height), c.flipped);
        // Flipping twice gives the frame back, so one function serves both directions: y 0 with
        // height 30 in 400 becomes 400 - 0 - 30 = 370, and 370 becomes 0 again.
        EXPECT_EQ(flipY(flipY(c.frame, c.height), c.height), c.frame);
    }
}

namespace {

class FocusRecordingTextEdit : public QTextEdit
{
public:
    QList<Qt::FocusReason> reasons;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        // An event stopped by a filter never gets here, so the list holds just what the view was
        // allowed to see.
        reasons << event->reason();
        QTextEdit::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        reasons << event->reason();
        QTextEdit::focusOutEvent(event);
    }
};

}  // namespace

TEST(KSEditingFocusFilterTest, PopupsWindowSwitchesAndTheMenuBarDoNotReachRowTextViews)
{
    FocusRecordingTextEdit view;
    KSEditingFocusFilter::install(&view);
    KSEditingFocusFilter::install(&view);  // once is enough
    for (QEvent::Type type : {QEvent::FocusOut, QEvent::FocusIn}) {
        for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason, Qt::MenuBarFocusReason,
                                       Qt::MouseFocusReason, Qt::TabFocusReason, Qt::OtherFocusReason}) {
            QFocusEvent event(type, reason);
            QApplication::sendEvent(&view, &event);
        }
    }
    const QList<Qt::FocusReason> delivered{Qt::MouseFocusReason, Qt::TabFocusReason, Qt::OtherFocusReason};
    // Twelve events go in, six reasons for each of the two types, and the last three reasons of
    // each round come out in order.
    EXPECT_EQ(view.reasons, delivered + delivered);
    EXPECT_EQ(view.findChildren<KSEditingFocusFilter *>().size(), 1);
}

// The menu bar takes the focus for its keyboard navigation and gives it back: the text view sees
// neither. When the focus goes on from the bar to another widget, the text view gets the focus-out
// it was spared, once.
TEST(KSEditingFocusFilterTest, ATextViewLeftForTheMenuBarLosesTheFocusWhenTheBarPassesItOn)
{
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&Edit"));
    auto *box = new QWidget;
    auto *view = new FocusRecordingTextEdit;
    auto *field = new QLineEdit(box);
    view->setParent(box);
    field->move(0, 100);
    window.setCentralWidget(box);
    window.show();
    QApplication::setActiveWindow(&window);
    // Without an active window setFocus would deliver no focus events, and the reasons below would
    // stay empty.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    KSEditingFocusFilter::install(view);
    view->setFocus(Qt::MouseFocusReason);
    window.menuBar()->setFocus(Qt::MenuBarFocusReason);
    view->setFocus(Qt::MenuBarFocusReason);
    EXPECT_EQ(view->reasons, QList<Qt::FocusReason>{Qt::MouseFocusReason}) << "there and back";

    window.menuBar()->setFocus(Qt::MenuBarFocusReason);
    field->setFocus(Qt::MouseFocusReason);
    // The field has the focus already, so this call must not add a second focus-out to the view.
    field->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(view->reasons, (QList<Qt::FocusReason>{Qt::MouseFocusReason, Qt::OtherFocusReason}));
}
