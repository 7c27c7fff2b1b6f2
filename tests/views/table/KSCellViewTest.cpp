/*
 * Checks the cell that shows and edits a row's title: its indent, title editing and splitting,
 * clicks on links, painting without being shown, and its colours. The tests drive real widgets
 * with synthetic keys and clicks, then read geometry, the delegate's log, the selection or pixels.
 * CellWindow serves tests that need the focus or a shown cell, while TableWindow puts cells over
 * table rows. setLinkedTitle and characterCentre work as a pair: one lays down a title with a link
 * at known positions, the other turns a position into a point to click. The design style and the
 * URL opener are shared by the whole process, and the tests that check them set them first.
 */
#include "views/table/KSCellView.h"

#include "TableFixtures.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/KSImageStore.h"
#include "model/tree/KSTreeItemWithTitle.h"
#include "support/ReadableScreenshot.h"
#include "support/Screenshots.h"

#include <QPainter>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

// A shown, active window holding a cell of the given width, its owner as the cell's delegate.
struct CellWindow
{
    // The line edit gives the focus somewhere to go when an edit ends. The layout hands both
    // widgets to the window, which deletes them.
    explicit CellWindow(int width = 320)
    {
        cell->setDelegate(&owner);
        cell->setID(QStringLiteral("row"));
        cell->setLevel(1);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(lineEdit);
        layout->addWidget(cell);
        cell->setFixedSize(width, 30);
        window.show();
        QApplication::setActiveWindow(&window);
        // Focus events reach widgets only in an active window, and the editing test relies on
        // them. EXPECT is used because gtest's fatal assertions return and so cannot stand in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Declared before the window and so destroyed after it: the cell, a child of the window, still
    // has a live delegate while it is torn down.
    RecordingTableOwner owner;
    QWidget window;
    QLineEdit *lineEdit = new QLineEdit;
    StyledCell *cell = new StyledCell;
};

// The middle of the character at `position` of a title, in cell coordinates.
QPoint characterCentre(const KSCellView &cell, int position)
{
    // The caret's rectangles on either side of the character give its left and right edges, in
    // viewport coordinates. Both must lie on one line, and position + 1 must exist in the text.
    QTextCursor cursor(cell.titleView()->document());
    cursor.setPosition(position);
    const QRect left = cell.titleView()->cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = cell.titleView()->cursorRect(cursor);
    const QPoint middle((left.x() + right.x()) / 2, left.center().y());
    return cell.titleView()->viewport()->mapTo(&cell, middle);
}

// "go to example now": "example" links to https://example.com/.
void setLinkedTitle(KSCellView &cell)
{
    cell.titleView()->setPlainText(QStringLiteral("go to example now"));
    // Counting from 0, "go to " fills 0 to 5, so the link covers 6 to 12. Positions 1, 8 and 15,
    // used below, fall before, inside and after it.
    cell.titleView()->addLink(6, 7, QStringLiteral("https://example.com/"));
    cell.titleView()->moveCursor(QTextCursor::End);
}

}  // namespace

// One cell is configured with several items in turn, so anything left over from the item before
// would show. A null item resets the cell to an empty ID, level 0 and no title.
TEST(KSCellViewTest, ConfiguringTakesTheItemsIDLevelAndTitleAndIndents)
{
    const auto root = KSTreeItemWithTitle::itemWithTitle(QStringLiteral("Root"));
    const auto top = KSTreeItemWithTitle::itemWithTitle(QStringLiteral("Top"));
    const auto deep = KSTreeItemWithTitle::itemWithTitle(QStringLiteral("Deep <b>not bold</b>"));
    root->setIsGroup(true);
    top->setIsGroup(true);
    ASSERT_TRUE(root->addChild(top));
    ASSERT_TRUE(top->addChild(deep));

    KSCellView cell;
    cell.resize(300, 30);
    // Each level past the first indents by 20: x is 5 at level 1 and 25 at level 2. Level 0, that
    // of the null item, stays at 5 like level 1 rather than going further left.
    const struct
    {
        const KSTreeItemWithTitle *item;
        QString ID;
        qint64 level;
        int mainViewX;
        QString title;
    } cases[] = {
        {top.get(), top->ID(), 1, 5, "Top"},
        {deep.get(), deep->ID(), 2, 25, "Deep <b>not bold</b>"},  // titles are plain text
        {nullptr, {}, 0, 5, ""},
    };
    for (const auto &c : cases) {
        cell.configureViewWithItem(c.item);
        EXPECT_EQ(cell.ID(), c.ID);
        EXPECT_EQ(cell.level(), c.level);
        // The main view takes what the indent leaves and the title starts 5 inside it. At level 2
        // in a cell 300 wide, the main view is 300 - 25 = 275 wide and the title 270.
        EXPECT_EQ(cell.mainView()->geometry(), QRect(c.mainViewX, 0, 300 - c.mainViewX, 30));
        EXPECT_EQ(cell.titleView()->toPlainText(), c.title);
        EXPECT_EQ(cell.titleView()->geometry(), QRect(5, 0, 300 - c.mainViewX - 5, 30));
    }

    // A new level moves the main view by itself, with no new item or resize: 5 + 2 * 20 = 45.
    cell.setLevel(3);
    EXPECT_EQ(cell.mainView()->x(), 45);

    // The same title again is not set again: the caret stays.
    cell.configureViewWithItem(deep.get());
    // Setting the text afresh would send the caret back to 0, so a caret at 2 tells the two apart.
    QTextCursor caret = cell.titleView()->textCursor();
    caret.setPosition(2);
    cell.titleView()->setTextCursor(caret);
    cell.configureViewWithItem(deep.get());
    EXPECT_EQ(cell.titleView()->textCursor().position(), 2);
}

// Three edits run on one cell, ended by loss of focus, by Escape and by breakEditing. Each must
// log one start and one end, the end carrying the title as it then stands.
TEST(KSCellViewTest, EditingATitleStartsAndEndsWithTheDelegateTold)
{
    CellWindow window;
    LNTextView *title = window.cell->titleView();
    const auto item = KSTreeItemWithTitle::itemWithTitle(QStringLiteral("Title"));
    window.cell->configureViewWithItem(item.get());
    const QString end = QStringLiteral("end editing ") + item->ID();
    const QString start = QStringLiteral("start editing ") + item->ID();
    EXPECT_TRUE(title->isReadOnly());
    EXPECT_EQ(title->focusPolicy(), Qt::NoFocus);

    window.cell->startEditingTitle();
    EXPECT_TRUE(window.cell->isEditingTitle());
    // The result is "Title one", so editing has to begin with the caret after the existing text.
    QTest::keyClicks(title, QStringLiteral(" one"));
    window.lineEdit->setFocus();  // the user moves on
    EXPECT_FALSE(window.cell->isEditingTitle());
    EXPECT_TRUE(title->isReadOnly());
    // Ending the edit leaves the caret where typing stopped: 5 characters plus 4.
    EXPECT_EQ(title->textCursor().position(), 9);

    // Escape keeps what was typed; typing undo starts afresh with each edit.
    window.cell->startEditingTitle();
    // Undo must not reach back past the start of this edit, or it would take out " one", which the
    // delegate has already been given.
    EXPECT_FALSE(title->document()->isUndoAvailable());
    QTest::keyClicks(title, QStringLiteral(" two"));
    QTest::keyClick(title, Qt::Key_Escape);
    EXPECT_TRUE(title->isReadOnly());
    EXPECT_EQ(window.owner.log, QStringList({start, end + ": Title one", start, end + ": Title one two"}));

    // A window that is not active moves its focus without focus events: the edit still ends.
    window.owner.log.clear();
    // Nothing is typed this time, yet the end is still logged, with the title unchanged.
    window.cell->startEditingTitle();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    window.cell->breakEditing();
    EXPECT_TRUE(title->isReadOnly());
    EXPECT_EQ(window.owner.log, QStringList({start, end + ": Title one two"}));
}

// stringToSplitRow does two things at once: it returns the text after the caret and cuts the title
// down to the text before it, trimmed.
TEST(KSCellViewTest, SplittingATitleAtTheCaret)
{
    // In the first case the caret at 6 stands after two spaces, three letters and a tab. "  one\t"
    // is kept as "one", while " two " is returned with its spaces. A caret at either end leaves
    // one side empty.
    const struct
    {
        const char *title;
        int anchor;
        int caret;
        const char *split;
        const char *kept;
    } cases[] = {
        {"  one\t two ", 6, 6, " two ", "one"},
        {"one two", 0, 0, "one two", ""},
        {"one two", 7, 7, "", "one two"},
        {"one two", 6, 3, " two", "one"},  // a selection splits at its start
    };
    KSCellView cell;
    for (const auto &c : cases) {
        // The call under test shortens the title, so each case starts from fresh text.
        cell.titleView()->setPlainText(QString::fromUtf8(c.title));
        QTextCursor cursor = cell.titleView()->textCursor();
        cursor.setPosition(c.anchor);
        // KeepAnchor makes a selection when the two positions differ. Anchor 6 and caret 3 select
        // " tw"; the split falls at 3, and the selected text goes to the returned side instead of
        // being lost.
        cursor.setPosition(c.caret, QTextCursor::KeepAnchor);
        cell.titleView()->setTextCursor(cursor);
        EXPECT_EQ(cell.stringToSplitRow(), QString::fromUtf8(c.split)) << c.title;
        EXPECT_EQ(cell.titleView()->toPlainText(), QString::fromUtf8(c.kept)) << c.title;
    }
}

// Clicks are sent to the title's own viewport, so a selected row or a logged menu shows that the
// title let the click through to the table.
TEST(KSCellViewTest, AReadOnlyTitleTakesAClickOnlyOnALink)
{
    QStringList opened;
    // The opener refers to a local list, so it is cleared at the end of the test, while the list
    // still exists.
    setURLOpener([&](const QUrl &url) { opened << url.toString(); });
    TableWindow window;
    auto *cell = new StyledCell;
    window.table->setIndexWidget(window.table->indexForRow(1), cell);
    setLinkedTitle(*cell);
    // Pending layout has to run first, or the character positions read by clickTitle would not
    // match the cell's final place.
    QApplication::processEvents();
    const auto clickTitle = [&](int position, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint point = cell->titleView()->viewport()->mapFrom(cell, characterCentre(*cell, position));
        QTest::mouseClick(cell->titleView()->viewport(), button, {}, point);
    };

    clickTitle(1);  // plain text: the row is selected
    EXPECT_EQ(window.selectedRows(), QList<int>({1}));
    EXPECT_TRUE(window.table->hasFocus());
    clickTitle(1, Qt::RightButton);
    EXPECT_EQ(window.owner.log, QStringList({"menu for row 1 (right)"}));

    // Row 1 is still selected from the first click. Without clearing it, the check below could not
    // tell whether the click on the link touched the row.
    window.table->clearSelection();
    clickTitle(8);  // the link: opened, and the row is left alone
    EXPECT_EQ(opened, QStringList({"https://example.com/"}));
    EXPECT_EQ(window.selectedRows(), QList<int>());

    // While the title is edited it takes every click.
    cell->startEditingTitle();
    clickTitle(1);
    EXPECT_EQ(window.selectedRows(), QList<int>());
    // The caret stood at the end of the title, 17, so finding it at 1 shows that the click landed
    // in the text.
    EXPECT_EQ(cell->titleView()->textCursor().position(), 1);
    setURLOpener({});
}

// A shown cell is compared pixel by pixel with one that is only painted, then both are asked the
// same hit-test questions.
TEST(KSCellViewTest, ARowPaintedFromACellThatIsNotShownLooksAndClicksLikeTheLiveCell)
{
    CellWindow live(360);
    live.cell->setLevel(2);
    setLinkedTitle(*live.cell);
    QApplication::processEvents();
    // Images in different formats do not compare equal, so the grab is brought to the format of
    // the painted image.
    const QImage shown = live.cell->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // One hidden cell, configured and laid out per row as an outline paints it.
    StyledCell stamp;
    stamp.setLevel(2);
    setLinkedTitle(stamp);
    QImage painted(shown.size(), QImage::Format_ARGB32_Premultiplied);
    // The image is sized in device pixels. With the ratio set, the painter works in the widget's
    // logical units on a high-density screen too.
    painted.setDevicePixelRatio(shown.devicePixelRatio());
    painted.fill(stamp.palette().color(QPalette::Window));
    {
        QPainter painter(&painted);
        // The stamp has not been resized, so this rectangle is what lays it out. The hit tests
        // below read the geometry it leaves and must come after it.
        stamp.paintInRect(&painter, QRect(QPoint(0, 0), live.cell->size()));
    }
    EXPECT_EQ(painted, shown);
    saveScreenshot(live.cell, QStringLiteral("KSCellView_live"));

    for (int position : {1, 8, 15}) {
        EXPECT_EQ(stamp.titleTakesClickAt(characterCentre(stamp, position)),
                  live.cell->titleTakesClickAt(characterCentre(*live.cell, position)))
            << position;
    }
    // Agreement would also hold if both cells gave the same wrong answer, so the stamp's own
    // answers are pinned down here.
    EXPECT_TRUE(stamp.titleTakesClickAt(characterCentre(stamp, 8)));
    EXPECT_FALSE(stamp.titleTakesClickAt(characterCentre(stamp, 1)));
    EXPECT_FALSE(stamp.titleTakesClickAt(QPoint(2, 15)));  // left of the main view
}

// The largest width and the largest height are taken separately: 10 x 20 with 16 x 12 would give
// 16 x 20. An unknown image name adds nothing to the size.
TEST(KSCellViewTest, TheFolderIconSizeFitsEachImage)
{
    const QSize check = KSImageStore::image(QStringLiteral("check_icon")).deviceIndependentSize().toSize();
    const QSize pull = KSImageStore::image(QStringLiteral("pull")).deviceIndependentSize().toSize();
    ASSERT_FALSE(check.isEmpty());
    ASSERT_FALSE(pull.isEmpty());
    EXPECT_EQ(KSCellView::folderIconSize(QStringLiteral("check_icon"),
                                         QStringLiteral("no such image"),
                                         QStringLiteral("pull")),
              check.expandedTo(pull));
}

TEST(KSCellViewTest, CellsAndRowViewsFollowTheDesignStyle)
{
    KSDesignStyleManager &manager = KSDesignStyleManager::instance();
    manager.setDesignStyle(KSDesignStyleDark);
    auto row = std::make_unique<StyledRowView>();
    auto cell = std::make_unique<StyledCell>();
    EXPECT_EQ(row->backgroundColor(), ColorPlus::colorWithHEX(0x3B4750));  // styled when made
    // Neither view is told directly; the new colours have to arrive through the manager.
    manager.setDesignStyle(KSDesignStyleLight);
    EXPECT_EQ(row->backgroundColor(), ColorPlus::colorWithHEX(0xF9F9F9));
    EXPECT_EQ(cell->titleView()->palette().color(QPalette::Text), ColorPlus::colorWithHEX(0x5D5D5D));
    EXPECT_TRUE(manager.customItemsArray().contains(row.get()));
    EXPECT_TRUE(manager.customItemsArray().contains(cell.get()));
    // Converting to the interface needs live objects, so it is done before the resets. Afterwards
    // the pointers serve only as addresses to look up and are not followed.
    KSDesignStyleSupportedProtocol *rowItem = row.get();
    KSDesignStyleSupportedProtocol *cellItem = cell.get();
    row.reset();
    cell.reset();
    EXPECT_FALSE(manager.customItemsArray().contains(rowItem));
    EXPECT_FALSE(manager.customItemsArray().contains(cellItem));

    // The row paints its ground, and its selection by whether its pane holds the focus.
    StyledRowView view;
    // For a selected row, the active flag picks between the two selection colours.
    const struct
    {
        bool selected;
        bool active;
        QColor colour;
    } cases[] = {
        {false, true, view.backgroundColor()},
        {true, true, view.selectColor()},
        {true, false, view.nonActiveColor()},
    };
    for (const auto &c : cases) {
        view.setSelected(c.selected);
        view.setIsActive(c.active);
        // A new QImage starts uninitialised, so the expected colour can only come from
        // drawRowInRect.
        QImage image(10, 10, QImage::Format_RGB32);
        QPainter painter(&image);
        view.drawRowInRect(&painter, image.rect());
        painter.end();
        EXPECT_EQ(image.pixelColor(5, 5), c.colour) << c.selected << c.active;
    }
}

// The style is set before any widget is built, and the widgets are local to the loop, so none is
// carried from one style into the next.
TEST(KSCellViewTest, Screenshots)
{
    for (KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        const QString suffix = style == KSDesignStyleDark ? QStringLiteral("_dark") : QStringLiteral("_light");

        // A cell at rest and in editing, on its row.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setSpacing(0);
        QList<StyledCell *> cells;
        // The first cell is at level 1 and stays at rest. The second is at level 2 on a selected
        // row and goes into editing once the window is active.
        for (int i = 0; i < 2; ++i) {
            auto *row = new StyledRowView;
            row->setFixedSize(320, 30);
            row->setSelected(i == 1);
            row->setIsActive(true);
            auto *cell = new StyledCell(row);
            cell->setGeometry(row->rect());
            cell->setLevel(i + 1);
            setLinkedTitle(*cell);
            layout->addWidget(row);
            cells << cell;
        }
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        cells[1]->startEditingTitle();
        QTest::keyClicks(cells[1]->titleView(), QStringLiteral(" and on"));
        const QImage cellsShot =
            ReadableScreenshot::expectReadableWindow(&window, QStringLiteral("KSCellView_rest_and_editing") + suffix);
        for (const StyledCell *cell : std::as_const(cells)) {
            // The title's rectangle is mapped into window coordinates, those of the picture. The
            // expected text is read back from the title, so it includes the typed " and on".
            ReadableScreenshot::expectReadableText(cellsShot,
                                                   QRect(cell->titleView()->mapTo(&window, QPoint(0, 0)),
                                                         cell->titleView()->size()),
                                                   cell->titleView()->toPlainText());
        }

        // A table of cells with grid lines, one row selected.
        TableWindow table;
        const bool dark = style == KSDesignStyleDark;
        QPalette palette = table.table->palette();
        palette.setColor(QPalette::Base, ColorPlus::colorWithHEX(dark ? 0x3B4750 : 0xF9F9F9));
        palette.setColor(QPalette::Highlight, ColorPlus::colorWithHEX(dark ? 0x45637F : 0xCFE3F8));
        table.table->setPalette(palette);
        table.table->setGridStyleMask(KSTableView::SolidHorizontalGridLineMask);
        table.table->setGridColor(ColorPlus::colorWithHEX(dark ? 0x354048 : 0xE7E7E7));
        // The second row indents as a child of the first.
        auto *child = new QStandardItem(QStringLiteral("Child"));
        child->setSizeHint(QSize(200, 30));
        table.model.insertRow(1, child);
        for (int row = 0; row < 4; ++row) {
            auto *cell = new StyledCell;
            cell->setLevel(row == 1 ? 2 : 1);
            const QModelIndex index = table.table->indexForRow(row);
            // The title has to be read from the model before the model's text is emptied below.
            cell->titleView()->setPlainText(index.data().toString());
            table.model.setData(index, QString());  // the cell shows the title
            table.table->setIndexWidget(index, cell);
        }
        // The cell over this row is read-only and has no link, so the click passes through it and
        // selects the row.
        table.click(table.rowCentre(2));
        QApplication::processEvents();
        const QString grid = QStringLiteral("LNTableView_rows_and_grid") + suffix;
        ReadableScreenshot::expectReadableRows(ReadableScreenshot::expectReadableWindow(&table.window, grid),
                                               &table.window, grid);
    }
}
