// The search fields: the debounced report on the test clock, the keys, Escape in both fields, the
// clear button, the layout with and without arrows, isActive, and a bar removed while a report
// is still pending.
#include "support/Screenshots.h"

#include "foundation/design/KSDesignStyleManager.h"
#include "platform/KSScheduler.h"
#include "views/search/LNEditorSearchViewDesignSupported.h"
#include "views/search/LNManagerSearchViewDesignSupported.h"
#include "views/search/LNSearchImageButton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The pane: a view that logs every report and, when `moves`, moves and takes the focus.
class RecordingPane : public QWidget, public LNEditorSearchViewDelegate
{
public:
    explicit RecordingPane(bool moves = true)
        : moves(moves)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    void searchViewSearchStringChanged(LNSearchView *, const QString &text) override
    {
        log << QStringLiteral("text \"%1\"").arg(text);
    }
    bool searchViewShouldMoveForward(LNSearchView *) override { return move(QStringLiteral("forward")); }
    bool searchViewShouldMoveBack(LNSearchView *) override { return move(QStringLiteral("back")); }
    void editorSearchViewDidHide(LNEditorSearchView *) override { log << QStringLiteral("hidden"); }

    // A refused move returns before logging, so an empty log together with a false result stands
    // for "nothing to move to".
    bool move(const QString &direction)
    {
        if (!moves)
            return false;
        log << direction;
        setFocus();  // a move selects a row, which takes the focus
        return true;
    }

    bool moves;
    QStringList log;
};

// Puts a manager field, an editor bar and a plain line edit in one column of the pane, which is
// also the delegate of both search views. Time passes only through the manual clock, so a test can
// stop one millisecond before a report is due.
class SearchViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        pane.resize(400, 300);
        auto *layout = new QVBoxLayout(&pane);
        layout->setContentsMargins(0, 0, 0, 0);
        manager = new LNManagerSearchViewDesignSupported(&pane);
        manager->setFixedHeight(24);
        manager->setDelegate(&pane);
        layout->addWidget(manager);
        editor = new LNEditorSearchViewDesignSupported(&pane);
        editor->setFixedHeight(30);
        editor->setDelegate(&pane);
        layout->addWidget(editor);
        other = new QLineEdit(&pane);
        layout->addWidget(other);
        layout->addStretch();
        pane.show();
        QApplication::setActiveWindow(&pane);
        // Focus checks need an active window; if this one fails, the test body does not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
        // Parks the focus outside both search fields, so neither is active when a test begins.
        other->setFocus();
    }

    // Adds to the text already there: "ab" followed by "c" gives "abc", as the first test expects.
    void typeInto(LNSearchView *field, const QString &text)
    {
        field->startSearching();
        QTest::keyClicks(field->textField(), text);
    }

    // Declared before the pane, so the clock is there before the views are created and outlives
    // them.
    KSManualClock clock;
    RecordingPane pane;
    LNManagerSearchViewDesignSupported *manager = nullptr;
    // Guarded pointer, because the bar deletes itself after it is closed; it turns null at that
    // moment, which the tests check.
    QPointer<LNEditorSearchViewDesignSupported> editor;
    QLineEdit *other = nullptr;
};

}  // namespace

TEST_F(SearchViewTest, ReportsOnceHalfASecondAfterTheLastChange)
{
    typeInto(manager, QStringLiteral("ab"));
    clock.advance(300);
    // Typed at 300, this restarts the wait that "ab" began: the report moves from 500 to 800. The
    // next two steps stop at 799, with nothing logged, and at 800, with one report for the whole
    // text.
    typeInto(manager, QStringLiteral("c"));
    clock.advance(499);
    EXPECT_TRUE(pane.log.isEmpty());
    clock.advance(1);
    EXPECT_EQ(pane.log, QStringList{QStringLiteral("text \"abc\"")});
    // A long further wait shows that the report does not repeat.
    clock.advance(2000);
    EXPECT_EQ(pane.log.size(), 1);
    EXPECT_FALSE(manager->clearButton()->isHidden());

    QTest::mouseClick(manager->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(manager->clearButton()->isHidden());
    EXPECT_EQ(manager->textField()->text(), QString());
    EXPECT_TRUE(manager->isActive()) << "the clear button leaves the focus in the text";
    // Clearing by the button is delayed like typing: the empty text is reported half a second
    // after the click.
    clock.advance(500);
    EXPECT_EQ(pane.log.last(), QStringLiteral("text \"\""));
}

TEST_F(SearchViewTest, MoveKeysGoToTheDelegateAndNeverToTheField)
{
    // One key press: whether the pane agrees to move, the log entry expected, and whether the
    // field is still active afterwards.
    struct Case
    {
        Qt::Key key;
        bool moves;
        const char *logged;  // nullptr: nothing
        bool focusInField;
    };
    // The last three rows have the pane refuse the move; the key must still not reach the line
    // edit.
    const Case cases[] = {
        {Qt::Key_Return, true, "forward", true}, {Qt::Key_Enter, true, "forward", true},
        {Qt::Key_Down, true, "forward", true},   {Qt::Key_Up, true, "back", true},
        {Qt::Key_Return, false, nullptr, true},  {Qt::Key_Down, false, nullptr, true},
        {Qt::Key_Up, false, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + (c.moves ? " with moves" : " without"));
        pane.moves = c.moves;
        pane.log.clear();
        // The clock stands still throughout this test, so the delayed report for this text never
        // gets into the log.
        editor->searchBar()->textField()->setText(QStringLiteral("ab"));
        editor->searchBar()->startSearching();
        // Between the two letters, so that a jump to either end of the text would show.
        editor->searchBar()->textField()->setCursorPosition(1);
        int returns = 0;
        // A line edit emits returnPressed when it handles Return or Enter itself, so a count of
        // zero shows the key was taken before it got there.
        const auto connection = QObject::connect(editor->searchBar()->textField(), &QLineEdit::returnPressed,
                                                 [&returns] { ++returns; });
        QTest::keyClick(editor->searchBar()->textField(), c.key);
        // The lambda holds a reference to this round's counter, so it must be disconnected before
        // the counter goes out of scope.
        QObject::disconnect(connection);
        EXPECT_EQ(pane.log, c.logged ? QStringList{QString::fromLatin1(c.logged)} : QStringList{});
        EXPECT_EQ(returns, 0);
        EXPECT_EQ(editor->searchBar()->textField()->cursorPosition(), 1) << "the field did not move its cursor";
        // In the moving cases the pane has just taken the focus in move(), so this holds only if
        // the field gets it back afterwards.
        EXPECT_EQ(editor->searchBar()->isActive(), c.focusInField);
    }
    // The last case left the pane refusing moves, and the arrow buttons need it to agree.
    pane.moves = true;
    pane.log.clear();
    QTest::mouseClick(editor->searchBar()->leftButton(), Qt::LeftButton);
    QTest::mouseClick(editor->searchBar()->rightButton(), Qt::LeftButton);
    EXPECT_EQ(pane.log, (QStringList{QStringLiteral("back"), QStringLiteral("forward")}));
}

TEST_F(SearchViewTest, EscapeInTheManagerFieldEmptiesItAndFocusesThePane)
{
    typeInto(manager, QStringLiteral("xy"));
    // Lets the report for "xy" out before the log is cleared, so what follows comes from Escape
    // alone.
    clock.advance(500);
    pane.log.clear();
    QTest::keyClick(manager->textField(), Qt::Key_Escape);
    EXPECT_EQ(manager->textField()->text(), QString());
    EXPECT_EQ(pane.focusWidget(), &pane);
    EXPECT_FALSE(manager->isActive());
    EXPECT_TRUE(manager->isVisible());
    EXPECT_TRUE(manager->clearButton()->isHidden());
    // Unlike the editor bar, the manager field reports nothing at the moment of Escape; the empty
    // text comes after the usual half second.
    EXPECT_TRUE(pane.log.isEmpty());
    clock.advance(500);
    EXPECT_EQ(pane.log, QStringList{QStringLiteral("text \"\"")});
}

TEST_F(SearchViewTest, EscapeInTheEditorBarHidesItAndItLivesUntilItsLastReport)
{
    typeInto(editor->searchBar(), QStringLiteral("q"));
    clock.advance(200);  // "q" still pending
    QTest::keyClick(editor->searchBar()->textField(), Qt::Key_Escape);
    // Closing the bar reports the empty text at once, ahead of the hidden notice, without waiting
    // for the clock.
    EXPECT_EQ(pane.log, (QStringList{QStringLiteral("text \"\""), QStringLiteral("hidden")}));
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor->isHidden());
    EXPECT_EQ(pane.layout()->indexOf(editor), -1) << "out of the layout";
    EXPECT_EQ(pane.focusWidget(), &pane);

    QApplication::processEvents();
    // Processing events does not carry out deferred deletes here, so they are sent explicitly;
    // otherwise the bar would survive whether or not it had asked to be deleted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editor.isNull()) << "a report is still pending";
    // Escape at 200 restarted the wait, so the last report is due at 700, not at 500. At 699 the
    // log still has its two entries; at 700 the third arrives, and only then can the bar be
    // deleted.
    clock.advance(499);
    EXPECT_EQ(pane.log.size(), 2);
    clock.advance(1);
    EXPECT_EQ(pane.log.last(), QStringLiteral("text \"\""));
    EXPECT_EQ(pane.log.size(), 3);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
}

// Nothing was typed, so no report holds the bar back: it goes with the first round of deferred
// deletes, and the later wait adds no third entry.
TEST_F(SearchViewTest, DoneWithoutPendingReportDeletesTheBarAtOnce)
{
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    EXPECT_EQ(pane.log, (QStringList{QStringLiteral("text \"\""), QStringLiteral("hidden")}));
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
    clock.advance(1000);
    EXPECT_EQ(pane.log.size(), 2);
}

TEST_F(SearchViewTest, LayoutWithAndWithoutArrows)
{
    // The image setters place the text a little differently; the frame change lays all out again.
    clock.advance(1);
    QApplication::processEvents();
    pane.resize(420, 300);
    QApplication::processEvents();
    // The manager's field: no arrows, so they keep a zero frame and take no room.
    for (LNSearchView *field : {static_cast<LNSearchView *>(manager), editor->searchBar()}) {
        const bool arrows = field == editor->searchBar();
        SCOPED_TRACE(arrows ? "editor" : "manager");
        const QRect icon = field->iconImageView()->geometry();
        const QRect text = field->textField()->geometry();
        const QRect clear = field->clearButton()->geometry();
        const QRect left = field->leftButton()->geometry();
        const QRect right = field->rightButton()->geometry();
        const int W = field->width();
        EXPECT_EQ(icon.x(), 5);
        EXPECT_FALSE(icon.isEmpty());
        EXPECT_EQ(text.x(), icon.x() + icon.width() + 5);
        EXPECT_EQ(text.y(), 2);
        // The manager field is 24 high, so its text is 18 high, with 2 above and 4 below.
        EXPECT_EQ(text.height(), field->height() - 6);
        EXPECT_EQ(clear.size(), field->clearButton()->imageSize());
        if (arrows) {
            // QRect::right() is x + width - 1, hence the + 1 wherever an edge is compared here.
            EXPECT_EQ(right.right() + 1, W);
            EXPECT_EQ(left.right() + 1, right.x());
            EXPECT_EQ(clear.x(), left.x() - clear.width() - 5);
            // This makes the text end exactly where the clear button starts: the 5 is the gap
            // between that button and the left arrow. Without arrows the same gap lies at the
            // field's right edge.
            EXPECT_EQ(text.width(), W - text.x() - 5 - clear.width() - left.width() - right.width());
        } else {
            EXPECT_EQ(left, QRect(0, 0, 0, 0));
            EXPECT_EQ(right, QRect(0, 0, 0, 0));
            EXPECT_EQ(clear.x(), W - clear.width() - 5);
            EXPECT_EQ(text.width(), W - text.x() - 5 - clear.width());
        }
    }
    // The bar: Done at the right edge, the field up to 18 points before it.
    const QRect done = editor->doneButton()->geometry();
    EXPECT_EQ(done.right() + 1, editor->width() - 10);
    // The field starts at 6 and is done.x() - 18 wide, so it ends 12 before Done. In the 30 high
    // bar it is 25 high, from 3 to 28.
    EXPECT_EQ(editor->searchBar()->geometry(), QRect(6, 3, done.x() - 18, editor->height() - 5));

    // A second width shows that the parts held to the right edge follow it when the pane grows.
    pane.resize(540, 300);
    QApplication::processEvents();
    EXPECT_EQ(editor->doneButton()->geometry().right() + 1, editor->width() - 10);
    EXPECT_EQ(editor->searchBar()->rightButton()->geometry().right() + 1, editor->searchBar()->width());
    EXPECT_EQ(manager->clearButton()->geometry().right() + 1, manager->width() - 5);
}

TEST_F(SearchViewTest, ActiveOnlyWhileTheTextHasTheFocus)
{
    EXPECT_FALSE(manager->isActive());
    typeInto(manager, QStringLiteral("abc"));
    EXPECT_TRUE(manager->isActive());
    EXPECT_FALSE(editor->searchBar()->isActive());
    // Moves the focus away but leaves "abc" in the field, which separates having text from being
    // active.
    other->setFocus();
    EXPECT_FALSE(manager->isActive()) << "text in the field does not make it active";
    editor->searchBar()->startSearching();
    EXPECT_TRUE(editor->searchBar()->isActive());
}

TEST_F(SearchViewTest, FieldsInBothStyles)
{
    // Gives the editor field some text for its pictures, while the manager field stays empty and
    // shows its placeholder state.
    typeInto(editor->searchBar(), QStringLiteral("plan"));
    for (KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        // The views were built before this call, so the checks below also show that existing views
        // take on a changed style.
        KSDesignStyleManager::instance().setDesignStyle(style);
        const bool dark = style == KSDesignStyleDark;
        EXPECT_EQ(manager->searchIcon(), dark ? QStringLiteral("search1_dark") : QStringLiteral("search1"));
        EXPECT_EQ(manager->backgroundColor(), dark ? QColor(0x37, 0x42, 0x4B) : QColor(Qt::white));
        EXPECT_EQ(editor->palette().color(QPalette::Window), dark ? QColor(0x27, 0x33, 0x3B) : QColor(0xEB, 0xEB, 0xEB));
        EXPECT_TRUE(editor->doneButton()->hasImage());
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        saveScreenshot(manager, QStringLiteral("search_manager_%1").arg(suffix));
        saveScreenshot(editor, QStringLiteral("search_editor_%1").arg(suffix));
    }
}
