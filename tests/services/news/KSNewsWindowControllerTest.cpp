/*
 * Drives a real news window and checks what it shows, opens, stores and reports. A test sets the
 * feed's answer on the loopback server, launches a centre, opens the window and clicks at points
 * in window coordinates, as a user would. Opened links land in a list that the fixture holds, and
 * analytics events gather in its recorder. Because take() empties the recorder, an expectation
 * covers just the events since the previous take(), so the order of these calls matters. Row
 * height, selection and the centre's read flags are checked side by side, since one click changes
 * all of them.
 */
#include "services/news/window/KSNewsWindowController.h"

#include "NewsCenterFixture.h"
#include "support/ReadableScreenshot.h"

#include "foundation/controls/KSFlatButton.h"
#include "foundation/controls/KSProgressIndicator.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/Reachability.h"
#include "services/KSModalPresenter.h"
#include "services/news/window/KSNewsCellGeometry.h"
#include "services/news/window/KSNewsTableView.h"
#include "services/news/window/KSNewsTextField.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>

#include <cmath>

using namespace NewsTest;

namespace {

class KSNewsWindowControllerTest : public NewsCenterFixture
{
protected:
    void SetUp() override
    {
        NewsCenterFixture::SetUp();
        // Installing an opener returns the one it replaces, which TearDown puts back. The lambda
        // captures the fixture, so it must not stay installed after the test.
        m_previousOpener = setURLOpener([this](const QUrl &url) { opened << url.toString(); });
        // The subscribe band shows only with a tracker to send a subscription to.
        NewsTest::setSetting(KSServiceSettings::kUserTrackerAddressKey, "https://tracker.example");
        NewsTest::setSetting(KSServiceSettings::kAccountAccessTokenKey, "token");
    }
    void TearDown() override
    {
        setURLOpener(m_previousOpener);
        // The style manager is shared by the whole process, and the screenshot test ends in the
        // dark style, so the light one is put back for whatever runs next.
        KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
    }

    // A centre whose list holds three items: A (newest, unread, a message of two lines and three
    // buttons), B (unread, no message, no buttons) and C (read).
    std::unique_ptr<KSNewsCenter> launchWithItems()
    {
        // The three links cover three cases: an address without a scheme, a complete one, and an
        // empty one that has nothing to open.
        const QVariantList buttons{QVariantMap{{"title", "Read more"}, {"url", "lintavo.example/more"}},
                                   QVariantMap{{"title", "Get the offer"}, {"url", "https://lintavo.example/offer"}},
                                   QVariantMap{{"title", "Later"}, {"url", ""}}};
        // The answer must be in place before launch(), whose centre asks for it. Fields given to
        // item() replace its defaults, so the null message of B removes "Message B". The tags in
        // A's title are deliberate: the events are expected to repeat them unchanged.
        answer(QVariantMap{
            {"newsIDs", QVariantList{"A", "B", "C"}},
            {"news", QVariantList{item("A", 11, {{"title", "Lintavo 2 is out <b>now</b>"},
                                                 {"message", "Outlines sync faster, and the new export writes "
                                                             "HTML that keeps every colour & style."},
                                                 {"Buttons", buttons}}),
                                  item("B", 10, {{"title", "Tips for long outlines"}, {"message", QVariant()}}),
                                  item("C", 9, {{"title", "Welcome"}, {"isNew", false}})}}});
        auto centre = launch();
        EXPECT_TRUE(QTest::qWaitFor([&] { return centre->numberOfNews() == 3; }, 5000));
        // Drops whatever was recorded during the launch, so a test starts counting from the
        // opening of its window.
        analytics.take();
        return centre;
    }

    // Waits for the activation because that is what selects the newest item; a test that went on
    // earlier could find no row selected. A null window is reported but still returned, so callers
    // assert on it before use.
    static KSNewsWindowController *open(KSNewsCenter &centre, const QString &source = "Badge")
    {
        KSNewsWindowController *window = centre.openNewsWindowFrom(source);
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        }
        return window;
    }

    // A click where the user would make it: on the widget under that point of the window.
    static void clickAt(QWidget *window, QPoint position, QTest::MouseAction action = QTest::MouseClick)
    {
        // childAt() finds the topmost visible child, so a covered or hidden control does not get
        // the click. It gives null where the window has no child; that assertion leaves this
        // helper only, and the calling test continues.
        QWidget *target = window->childAt(position);
        ASSERT_NE(target, nullptr);
        QTest::mouseEvent(action, target, Qt::LeftButton, {}, target->mapFrom(window, position));
    }

    // The point lies 30 below the row's top, the middle of a collapsed row of 60, so that in an
    // expanded row too it hits the upper part and not the message or a button. Rows move when
    // another one expands or collapses, so the point has to be computed anew for each click.
    static QPoint rowCentre(KSNewsWindowController *window, int row)
    {
        KSNewsTableView *list = window->tableView();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        return list->viewport()->mapTo(window, QPoint(rect.center().x(), rect.top() + 30));
    }

    static int rowHeight(KSNewsWindowController *window, int row)
    {
        return window->tableView()->verticalHeader()->sectionSize(row);
    }

    // Every link the program asked to open, in order, as text.
    QStringList opened;

private:
    URLOpener m_previousOpener;
};

TEST_F(KSNewsWindowControllerTest, TheFirstActivationOpensTheNewestItemAndMarksItRead)
{
    auto centre = launchWithItems();
    KSNewsWindowController *window = open(*centre);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "News & Offers");
    EXPECT_EQ(window->selectedRow(), 0);
    // The window's own row number and the table's selection are separate states that can differ,
    // so both are checked.
    EXPECT_TRUE(window->tableView()->selectionModel()->isRowSelected(0, {}));
    ASSERT_TRUE(centre->newsAtIndex(0));
    EXPECT_FALSE(centre->newsAtIndex(0)->isNew());
    KSNewsCellView *cell = window->cellAtRow(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->selected());
    EXPECT_TRUE(cell->readStateView()->isHidden());
    // An expanded row is the 60 of a collapsed one plus the detail part for the current table
    // width, cut to a whole number: a detail part of 150.7 would give 210.
    EXPECT_EQ(rowHeight(window, 0),
              int(60 + KSNewsCellView::detailPartHeightForNews(*centre->newsAtIndex(0),
                                                               window->tableView()->viewport()->width())));
    EXPECT_EQ(analytics.take(), (QStringList{"NewsCenter | Opened=Badge", "NewsCenter | AutoOpen=Lintavo 2 is out <b>now</b>"}));
    // The read flag is stored.
    centre->storage().waitForSaves();
    std::optional<QVariantMap> stored;
    // The assertion below reads the result at once, so the completion has to run before this call
    // returns.
    centre->storage().loadDataWithCompletion([&](const std::optional<QVariantMap> &data) { stored = data; });
    ASSERT_TRUE(stored);
    // value(0) gives an empty variant when the list has no entry, so a missing item fails the
    // comparison instead of crashing the test.
    EXPECT_EQ(stored->value("news").toList().value(0).toMap().value("isNew"), false);

    // Becoming active again selects nothing.
    clickAt(window, rowCentre(window, 2));
    // The event is sent by hand because the window is already active. Row 2 was chosen first since
    // with row 0 a repeated automatic selection would go unnoticed.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window, &activate);
    EXPECT_EQ(window->selectedRow(), 2);
}

TEST_F(KSNewsWindowControllerTest, ClickingAnotherRowCollapsesTheFirstAndExpandsIt)
{
    auto centre = launchWithItems();
    KSNewsWindowController *window = open(*centre);
    ASSERT_NE(window, nullptr);
    analytics.take();
    KSNewsCellView *second = window->cellAtRow(1);
    EXPECT_FALSE(second->readStateView()->isHidden());
    // Taken while the item is unread, to compare with the position after the click: the date moves
    // down once the unread mark is hidden.
    const int unreadDate = second->dateField()->y();

    // Row 0 is still expanded here, so row 1 lies further down than it will after the click.
    clickAt(window, rowCentre(window, 1));
    EXPECT_EQ(window->selectedRow(), 1);
    EXPECT_EQ(rowHeight(window, 0), 60);
    EXPECT_EQ(rowHeight(window, 1), 60);  // no message, no buttons: nothing to add
    EXPECT_FALSE(centre->newsAtIndex(1)->isNew());
    EXPECT_TRUE(second->readStateView()->isHidden());
    EXPECT_GT(second->dateField()->y(), unreadDate);
    EXPECT_EQ(analytics.take(), QStringList{"NewsCenter | ManualOpen=Tips for long outlines"});

    // An item already read reports the opening too.
    clickAt(window, rowCentre(window, 2));
    // Item C came from the feed as read, so this event cannot depend on the read flag changing.
    EXPECT_EQ(analytics.take(), QStringList{"NewsCenter | ManualOpen=Welcome"});
    EXPECT_EQ(window->selectedRow(), 2);
}

TEST_F(KSNewsWindowControllerTest, ClickingEmptySpaceClearsTheSelectionButKeepsTheRowExpanded)
{
    auto centre = launchWithItems();
    KSNewsWindowController *window = open(*centre);
    ASSERT_NE(window, nullptr);
    analytics.take();
    const int expanded = rowHeight(window, 0);
    // Without an expanded row to begin with, the comparison of heights below would prove nothing.
    ASSERT_GT(expanded, 60);
    KSNewsTableView *list = window->tableView();
    // Five points above the lower edge of the viewport there is no row, as long as the three rows,
    // one of them expanded, do not fill the table.
    clickAt(window, list->viewport()->mapTo(window, QPoint(20, list->viewport()->height() - 5)));
    EXPECT_FALSE(list->selectionModel()->hasSelection());
    EXPECT_FALSE(window->cellAtRow(0)->selected());
    // Clearing the selection removes the highlight only. The window keeps its row number, and with
    // it the expanded height.
    EXPECT_EQ(window->selectedRow(), 0);
    EXPECT_EQ(rowHeight(window, 0), expanded);
    EXPECT_TRUE(analytics.take().isEmpty());
}

TEST_F(KSNewsWindowControllerTest, TheActionButtonsOpenTheirLinks)
{
    auto centre = launchWithItems();
    KSNewsWindowController *window = open(*centre);
    ASSERT_NE(window, nullptr);
    analytics.take();
    const QList<KSFlatButton *> &buttons = window->cellAtRow(0)->actionsView()->buttons();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->width(), buttons[1]->width());
    // The third button, left without a partner, spans the cell less 28 points: 372 in a cell 400
    // wide. The first two are equally wide.
    EXPECT_EQ(buttons[2]->width(), window->cellAtRow(0)->width() - 28);
    EXPECT_TRUE(buttons[2]->isVisible());

    // Each click goes through the window to the widget at that point, so it also proves that the
    // button can be reached there.
    for (KSFlatButton *button : buttons)
        clickAt(window, button->mapTo(window, button->rect().center()));
    EXPECT_EQ(opened, (QStringList{"http://lintavo.example/more", "https://lintavo.example/offer"}));
    EXPECT_EQ(analytics.take(), (QStringList{"NewsCenter | ButtonClicked=Lintavo 2 is out <b>now</b> -> Read more",
                                             "NewsCenter | ButtonClicked=Lintavo 2 is out <b>now</b> -> Get the offer"}));
}

TEST_F(KSNewsWindowControllerTest, WithoutATrackerTheListTakesTheSubscribeBandsPlace)
{
    // Takes back the tracker set in SetUp. This has to happen before the window is opened, as the
    // band depends on it.
    NewsTest::setSetting(KSServiceSettings::kUserTrackerAddressKey, QString());
    auto centre = launchWithItems();
    KSNewsWindowController *window = open(*centre);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->subscribeButton()->isVisible());
    EXPECT_FALSE(window->subscribeIcon()->isVisible());
    EXPECT_EQ(window->tableView()->height(), window->height());
}

TEST_F(KSNewsWindowControllerTest, TheSubscribeButtonShowsItsPressAndOffersTheNewsletter)
{
    auto centre = launchWithItems();
    KSNewsWindowController *window = open(*centre);
    ASSERT_NE(window, nullptr);
    analytics.take();
    QStringList forms;
    // Fixes the network state, so that the result does not depend on the machine running the test.
    Reachability::overrideInternetAvailable(true);
    // The runner stands in for showing the form modally: it notes the form's name and returns, so
    // no dialog waits for a user.
    KSModalPresenter::setRunner([&forms](QDialog &form) { forms << form.objectName(); });
    KSSubscribeButton *button = window->subscribeButton();
    QLabel *icon = window->subscribeIcon();
    // The icon ends 5 points past the start of the centred title.
    EXPECT_EQ(icon->geometry().right() + 1,
              int(window->width() / 2.0 - button->titleWidth() / 2 + 5));
    const QPoint middle = button->mapTo(window, button->rect().center());

    // Press and release are sent separately so that the icon can be checked between them.
    clickAt(window, middle, QTest::MousePress);
    EXPECT_EQ(icon->property("imageName"), "subscribe_1");
    clickAt(window, middle, QTest::MouseRelease);
    EXPECT_EQ(icon->property("imageName"), "subscribe_white");
    EXPECT_TRUE(analytics.events().isEmpty());  // on a later turn
    ASSERT_TRUE(QTest::qWaitFor([&] { return !analytics.events().isEmpty(); }, 2000));
    EXPECT_EQ(analytics.take(), QStringList{"NewsCenter | Action=Subscribe"});
    EXPECT_EQ(forms, QStringList{"SubscriptionWindowController"});
    // The runner refers to a local list, so it must be removed before the test returns.
    KSModalPresenter::setRunner(nullptr);
    Reachability::overrideInternetAvailable(std::nullopt);

    // A press that ends outside the button only restores the icon.
    clickAt(window, middle, QTest::MousePress);
    // Built by hand because clickAt() would send the release to whatever lies under the point,
    // while Qt delivers it to the widget that took the press. The point (-20, -20) is outside the
    // button in its own coordinates.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-20, -20), button->mapToGlobal(QPointF(-20, -20)),
                        Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(button, &release);
    EXPECT_EQ(icon->property("imageName"), "subscribe_white");
    // A subscription is sent on the next turn, before a call queued now.
    bool nextTurn = false;
    QMetaObject::invokeMethod(window, [&] { nextTurn = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return nextTurn; }, 2000));
    EXPECT_TRUE(analytics.events().isEmpty());
    KSLog::setSink(nullptr);
}

TEST_F(KSNewsWindowControllerTest, AnEmptyWindowTurnsItsSpinnerUntilTheListComes)
{
    auto centre = launch();
    // The launch's own check must be over first, so that the spinner seen later belongs to the
    // check made on opening.
    ASSERT_TRUE(QTest::qWaitFor([&] { return observer.journal.contains("load"); }, 5000));
    now = now.addSecs(7200);
    // With a server that stays silent the check lasts until the time-out set by the fixture, which
    // leaves time to look at the loading state.
    server.setAnswer(kFeedPath, FakeHttpServer::Answer::silence());
    KSNewsWindowController *window = open(*centre);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->hasProgressIndicator());
    KSProgressIndicator *spinner = window->progressIndicator();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isVisible());
    // A square of 50 around the window's centre: in a window of 600 by 400 it starts at (275,
    // 175).
    EXPECT_EQ(spinner->geometry(), QRect(window->width() / 2 - 25, window->height() / 2 - 25, 50, 50));
    EXPECT_FALSE(window->tableView()->isVisible());
    // "No news available" once lay across the turning spinner: nothing is said until the check
    // has ended. Left of the spinner, where the label's text would begin, the shot shows no text.
    EXPECT_FALSE(window->noNewsField()->isVisible());
    const QImage loading = ReadableScreenshot::expectReadableWindow(window, "news-window-loading");
    const QRect label = window->noNewsField()->geometry();
    // Runs from the label's left edge to the spinner's, at the label's height. With the label at
    // 100 and the spinner at 275 it is 175 wide.
    const QRect leftOfSpinner(label.left(), label.top(), spinner->geometry().left() - label.left(), label.height());
    EXPECT_LT(ReadableScreenshot::textContrastIn(loading, leftOfSpinner).ratio, 1.5);

    // The time-out ends the check without a list: the spinner goes and the label says so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spinner->isAnimating(); }, 5000));
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(window->noNewsField()->isVisible());
    EXPECT_EQ(window->noNewsField()->text(), "No news available");
    const QImage empty = ReadableScreenshot::expectReadableWindow(window, "news-window-nothing-found");
    // The same rectangle now has to show text, which also proves that the low contrast measured
    // before meant an absent label and not a badly chosen area.
    EXPECT_GE(ReadableScreenshot::textContrastIn(empty, leftOfSpinner).ratio, ReadableScreenshot::kTextContrast)
        << "the label's text begins left of where the spinner stood";

    // Two hours on, the next forced check brings the list, and its newest item opens.
    answer(QVariantMap{{"news", QVariantList{item("A", 9), item("B", 8)}}});
    ASSERT_TRUE(fetch(*centre));
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(window->tableView()->isVisible());
    EXPECT_FALSE(window->noNewsField()->isVisible());
    // The window has been active all along, so here the arrival of the list selects the item, not
    // an activation.
    EXPECT_EQ(window->selectedRow(), 0);
}

TEST_F(KSNewsWindowControllerTest, AReopenedWindowIsFreshAndOpensTheNewestItemAgain)
{
    auto centre = launchWithItems();
    KSNewsWindowController *first = open(*centre);
    ASSERT_NE(first, nullptr);
    // Leaves the first window on another row, so that row 0 in the second one cannot be a
    // remembered selection.
    clickAt(first, rowCentre(first, 2));
    first->close();
    EXPECT_FALSE(centre->isNewsCenterVisible());
    analytics.take();

    KSNewsWindowController *second = open(*centre, "About");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->selectedRow(), 0);
    // Item A was already read in the first window, yet it is opened and reported again: the
    // automatic opening does not look for an unread item.
    EXPECT_EQ(analytics.take(), (QStringList{"NewsCenter | Opened=About", "NewsCenter | AutoOpen=Lintavo 2 is out <b>now</b>"}));
}

TEST_F(KSNewsWindowControllerTest, Screenshots)
{
    auto centre = launchWithItems();
    KSNewsWindowController *window = open(*centre);
    ASSERT_NE(window, nullptr);
    // The expanded row shows its message and buttons below the band, in full.
    KSNewsCellView *cell = window->cellAtRow(0);
    const QRect buttons = cell->actionsView()->geometry();
    EXPECT_LE(buttons.bottom(), cell->height());
    EXPECT_GE(buttons.top(), cell->msgField()->geometry().bottom());
    // The fitting height is rounded up, 30.2 to 31, since rounding down would cut the last line.
    EXPECT_EQ(cell->msgField()->height(),
              int(std::ceil(cell->msgField()->fittingHeight(cell->msgField()->width()))));
    for (KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        ReadableScreenshot::expectReadableWindow(window, style == KSDesignStyleDark ? "news-window-dark" : "news-window-light");
    }
    window->close();
    // An empty list of IDs, with no items sent, takes the three stored items away, which the count
    // below confirms.
    answer(QVariantMap{{"newsIDs", QVariantList{}}});
    ASSERT_TRUE(fetch(*centre));
    ASSERT_EQ(centre->numberOfNews(), 0);
    KSNewsWindowController *empty = open(*centre);
    ASSERT_NE(empty, nullptr);
    for (KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        ReadableScreenshot::expectReadableWindow(empty, style == KSDesignStyleDark ? "news-window-empty-dark" : "news-window-empty-light");
    }
}

}  // namespace
