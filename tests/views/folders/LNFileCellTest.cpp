/*
 * Checks how one row of the file tree looks and behaves, with a recording tree in place of the
 * real one. The fields of that tree are the answers a cell gets to its questions, and its log
 * holds the commands the cell sends back. A test sets the answers, hands an item to the cell
 * through configureViewWithItem and then reads the cell's widgets, or clicks them and reads the
 * log. Answers about dates and searches are set before the cell is configured, those about the
 * menu before the menu is built. Many tests reuse one cell for several items, which also shows
 * that nothing of the earlier item stays behind.
 */
#include "views/folders/LNFileCell.h"

#include "FileCellFixtures.h"
#include "foundation/controls/KSColorSegmentControl.h"
#include "foundation/controls/KSProgressIndicator.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/KSImageStore.h"
#include "support/ReadableScreenshot.h"
#include "support/Screenshots.h"
#include "views/text/LNTextView.h"

#include <QLabel>
#include <QTimer>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

// Read from the palette rather than from pixels, since the smoothed edges of glyphs blend with the
// background. A text view draws with the Text role.
QColor titleColor(const LNFileCell &cell)
{
    return cell.titleView()->palette().color(QPalette::Text);
}

// A label draws with WindowText, not with Text as the title view does.
QColor dateColor(const LNFileCell &cell)
{
    return cell.dateLabel()->palette().color(QPalette::WindowText);
}

// Where the title's right edge lies short of the main view's.
int titleRightInset(const LNFileCell &cell)
{
    // QRect::right() is the last column inside the rectangle, hence the extra 1: a title over
    // columns 0 to 299 of a 300 wide view gives 300 - 299 - 1 = 0.
    return cell.mainView()->width() - cell.titleView()->geometry().right() - 1;
}

// The control sits inside the default widget of a widget action, so the plain actions are passed
// over. Null when the menu has no such action.
KSColorSegmentControl *markControl(const QMenu *menu)
{
    for (QAction *action : menu->actions()) {
        if (auto *widgetAction = qobject_cast<QWidgetAction *>(action))
            return widgetAction->defaultWidget()->findChild<KSColorSegmentControl *>();
    }
    return nullptr;
}

}  // namespace

// A folder never shows a date; a document shows it only while the tree shows dates, and the
// title then moves up above it.
TEST(LNFileCellTest, DatesShowOnDocumentsOnlyWhileTheTreeShowsThem)
{
    FileRowsWindow rows;
    const auto folder = makeFolder(QStringLiteral("Folder"));
    const auto document = makeDocument(QStringLiteral("Plan"));
    struct Case
    {
        const KSTreeItemWithTitle *item;
        bool showDate;
        bool dateShown;
        // The title's top edge in pixels: 11 when it stands alone, 4 when the date needs room
        // below it.
        int titleTop;
    } const cases[] = {
        {folder.get(), true, false, 11},
        {document.get(), false, false, 11},
        {document.get(), true, true, 4},
    };
    // The same row serves all cases, so the date has to appear again after two cases without it.
    FileRow &row = rows.addRow(*folder);
    for (const Case &c : cases) {
        // Set before the cell is configured, because that is when the date is shown or hidden.
        rows.tree.showDate = c.showDate;
        row.cell->configureViewWithItem(c.item);
        // isHidden() tells what the cell asked for. The window is not shown in this test, so
        // isVisible() would be false in all cases.
        EXPECT_EQ(!row.cell->dateLabel()->isHidden(), c.dateShown) << c.item->title().toStdString();
        EXPECT_EQ(row.cell->titleView()->geometry().top(), c.titleTop) << c.item->title().toStdString();
    }
    // The row still shows the last case, the document with its date.
    EXPECT_EQ(row.cell->dateLabel()->text(), QStringLiteral("5 Mar 2026, 14:07"));
    // The date starts 16 pixels below the title's top of 4, at 20.
    EXPECT_EQ(row.cell->dateLabel()->geometry().top(), 4 + 16);
}

// A row too narrow for the whole date shows it without the time rather than cut; only a row too
// narrow even for that cuts it at its end.
TEST(LNFileCellTest, ANarrowRowShortensTheDateBeforeItCutsIt)
{
    FileRowsWindow rows;
    rows.tree.showDate = true;
    const auto document = makeDocument(QStringLiteral("Plan"));
    FileRow &row = rows.addRow(*document);
    rows.show();
    // Gathers each text once as the row narrows, so its order is the order in which the date gets
    // shorter.
    QStringList shown;
    // Small steps, 111 widths from 300 down to 80, so that the narrow range where the date stands
    // without its time is not jumped over.
    for (int width = 300; width >= 80; width -= 2) {
        row.cell->setGeometry(0, 0, width, 40);
        const QLabel *date = row.cell->dateLabel();
        // Holds at each width: the text fits its label, so nothing is clipped without an ellipsis.
        EXPECT_LE(date->fontMetrics().horizontalAdvance(date->text()), date->width()) << width;
        if (shown.isEmpty() || shown.last() != date->text())
            shown << date->text();
    }
    // The whole date, the date without its time and at least one cut text. Fatal, since last()
    // below needs an entry.
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown.mid(0, 2), (QStringList{QStringLiteral("5 Mar 2026, 14:07"), QStringLiteral("5 Mar 2026")}));
    // U+2026 is the ellipsis; the last text belongs to the narrowest row.
    EXPECT_TRUE(shown.last().endsWith(QChar(0x2026))) << shown.last().toStdString();
}

// Lock and spinner share the right end of the row: a document without a PIN lets its title run
// to the edge; while a file downloads the spinner takes the lock's place until a poll finds the
// download over.
TEST(LNFileCellTest, LockAndDownloadStatesTakeTheRightEnd)
{
    FileRowsWindow rows;
    const auto plain = makeDocument(QStringLiteral("Plain"));
    // After the title come the PIN, whether the document is unlocked and whether it is
    // downloading.
    const auto locked = makeDocument(QStringLiteral("Locked"), QStringLiteral("1234"));
    const auto unlocked = makeDocument(QStringLiteral("Open"), QStringLiteral("1234"), true);
    const auto loading = makeDocument(QStringLiteral("Loading"), QStringLiteral("1234"), false, true);
    FileRow &row = rows.addRow(*plain);
    LNFileCell &cell = *row.cell;
    // The size is taken in device-independent pixels, as widget geometry is: an image 32 pixels
    // wide at a ratio of 2 counts as 16, which makes the inset 16 + 5 = 21.
    const int lockInset = int(KSImageStore::image(QStringLiteral("lock")).deviceIndependentSize().width()) + 5;

    EXPECT_TRUE(cell.lockButton()->isHidden());
    EXPECT_TRUE(cell.progressIndicator()->isHidden());
    EXPECT_EQ(titleRightInset(cell), 0);

    struct Case
    {
        const DMDocument *item;
        // The picture at rest and the one while the button is pressed.
        QString image, pressed;
    } const lockCases[] = {
        {locked.get(), QStringLiteral("lock"), QStringLiteral("lock_press")},
        {unlocked.get(), QStringLiteral("unlock"), QStringLiteral("unlock_press")},
    };
    for (const Case &c : lockCases) {
        cell.configureViewWithItem(c.item);
        EXPECT_FALSE(cell.lockButton()->isHidden());
        EXPECT_EQ(cell.lockButton()->imageName(), c.image);
        EXPECT_EQ(cell.lockButton()->alternativeImageName(), c.pressed);
        // The title gives up the same room for both pictures, the lock's width and a gap of 5.
        EXPECT_EQ(titleRightInset(cell), lockInset);
        // Keeps the button off the edge: in a view 300 wide its last column is 295 or less.
        EXPECT_LE(cell.lockButton()->geometry().right(), cell.mainView()->width() - 5);
    }

    // This is what the poll will be told when it asks the tree.
    rows.tree.downloading = true;
    cell.configureViewWithItem(loading.get());
    EXPECT_TRUE(cell.lockButton()->isHidden());
    EXPECT_FALSE(cell.progressIndicator()->isHidden());
    // The spinner has to turn, not just be visible, and the timer behind the poll has to run with
    // it.
    EXPECT_TRUE(cell.progressIndicator()->isAnimating());
    EXPECT_TRUE(cell.updateTimer()->isActive());
    EXPECT_EQ(cell.updateTimer()->interval(), 500);
    // The title now ends before the spinner, whose width differs from the lock's.
    EXPECT_EQ(titleRightInset(cell), cell.progressIndicator()->width() + 5);

    // Called by hand, so the test does not wait 500 ms for the timer.
    cell.checkDownloadingState();  // still downloading: the poll goes on
    EXPECT_TRUE(cell.updateTimer()->isActive());
    rows.tree.downloading = false;
    // The poll that finds the download over does three things at once: it stops its timer, hides
    // the spinner and brings the lock back, without the cell being configured again.
    cell.checkDownloadingState();
    EXPECT_FALSE(cell.updateTimer()->isActive());
    EXPECT_TRUE(cell.progressIndicator()->isHidden());
    EXPECT_FALSE(cell.lockButton()->isHidden());
    EXPECT_EQ(titleRightInset(cell), lockInset);

    // A reused cell stops the poll of the item it showed before.
    loading->setIsDownloading(true);
    // The tree still answers that nothing is downloading, so it is the item's own flag that starts
    // the poll.
    cell.configureViewWithItem(loading.get());
    // Fatal, because without a running poll the next check would prove nothing.
    ASSERT_TRUE(cell.updateTimer()->isActive());
    cell.configureViewWithItem(plain.get());
    EXPECT_FALSE(cell.updateTimer()->isActive());
    EXPECT_TRUE(cell.lockButton()->isHidden());
    EXPECT_EQ(titleRightInset(cell), 0);
}

// A click on the lock reaches the tree as exactly one command. The document has a PIN because the
// button is hidden without one.
TEST(LNFileCellTest, TheLockButtonAsksTheTree)
{
    FileRowsWindow rows;
    const auto locked = makeDocument(QStringLiteral("Locked"), QStringLiteral("1234"));
    FileRow &row = rows.addRow(*locked);
    rows.show();
    QTest::mouseClick(row.cell->lockButton(), Qt::LeftButton);
    EXPECT_EQ(rows.tree.log, QStringList{"lock"});
}

// The context menu of each kind of row, and the command behind each item.
TEST(LNFileCellTest, ContextMenusFollowTheKindOfRow)
{
    FileRowsWindow rows;
    const auto document = makeDocument(QStringLiteral("Plan"));
    FileRow &row = rows.addRow(*document);
    struct Case
    {
        // Names the case in failure messages.
        const char *name;
        bool folder, havePassword, unlocked, canSetPassword;
        // The menu as text: "-" is a separator, "(off)" a disabled item, and the names in brackets
        // are a submenu.
        QStringList menu;
    } const cases[] = {
        {"folder", true, false, true, false,
         {"Rename", "-", "New Folder", "New Outline", "-", "Set Password (off)", "-", "Move to Trash", "-", "MarcColor"}},
        {"locked document", false, true, false, false,
         {"Rename", "Duplicate", "-", "New Folder", "New Outline", "-", "Reset Password", "Change Password", "-",
          "Move to Trash", "-", "MarcColor"}},
        {"unlocked document with a PIN", false, true, true, false,
         {"Rename", "Duplicate", "Share [Email,Copy]", "-", "New Folder", "New Outline", "-", "Reset Password",
          "Change Password", "-", "Move to Trash", "-", "MarcColor"}},
        {"document without a PIN", false, false, true, true,
         {"Rename", "Duplicate", "Share [Email,Copy]", "-", "New Folder", "New Outline", "-", "Set Password", "-",
          "Move to Trash", "-", "MarcColor"}},
    };
    // The row holds the same document throughout, even in the folder case, so the differences
    // between the menus come from the tree's answers alone.
    for (const Case &c : cases) {
        rows.tree.folder = c.folder;
        rows.tree.havePassword = c.havePassword;
        rows.tree.unlocked = c.unlocked;
        rows.tree.canSetPassword = c.canSetPassword;
        // Built anew for each case, as the answers are read while the menu is made.
        const QMenu *menu = row.cell->buildContextMenu();
        EXPECT_EQ(menuLayout(menu), c.menu) << c.name;
        EXPECT_EQ(menu->title(), QStringLiteral("Contextual Menu"));
    }

    const struct
    {
        const char *item;
        const char *command;
    } commands[] = {
        {"Duplicate", "duplicate"},       {"Email", "share by Email"},      {"Copy", "share by Copy"},
        {"New Folder", "new folder"},     {"New Outline", "new outline"},   {"Set Password", "set password"},
        {"Move to Trash", "trash"},
    };
    // Runs on the answers of the last case, the document without a PIN. Of the four cases only
    // that one offers both the sharing items and a "Set Password" that is enabled, so its place at
    // the end of the table matters.
    for (const auto &command : commands) {
        rows.tree.log.clear();
        QAction *action = menuAction(row.cell->buildContextMenu(), QString::fromUtf8(command.item));
        // Fatal, as the action is triggered next; a missing item would otherwise crash the test.
        ASSERT_TRUE(action) << command.item;
        action->trigger();
        EXPECT_EQ(rows.tree.log, QStringList{QString::fromUtf8(command.command)}) << command.item;
    }
    // With a PIN the menu offers these two items in place of "Set Password".
    rows.tree.havePassword = true;
    for (const char *item : {"Reset Password", "Change Password"}) {
        rows.tree.log.clear();
        menuAction(row.cell->buildContextMenu(), QString::fromUtf8(item))->trigger();
        // The logged command is the item's name in lower case, "reset password" for "Reset
        // Password".
        EXPECT_EQ(rows.tree.log, QStringList{QString::fromUtf8(item).toLower()});
    }
}

// The mark control shows the row's mark; clicking the selected circle clears it, another circle
// sets it (index + 1); either choice closes the menu.
TEST(LNFileCellTest, TheMarkControlSetsAndClearsTheMark)
{
    FileRowsWindow rows;
    const auto document = makeDocument(QStringLiteral("Plan"));
    // Marks count from 1 and circles from 0, with mark 0 for none, so mark 3 belongs to circle 2.
    document->setMarkColor(3);
    FileRow &row = rows.addRow(*document);
    rows.show();
    // The row's own strip takes its colour from the item's mark, before any menu is opened.
    EXPECT_EQ(row.cell->markView()->palette().color(QPalette::Window), ColorPlus::ksColorForIntegerColor(3));
    // The tree answers with the index of the circle, 3 - 1 = 2, not with the mark.
    rows.tree.markColor = 2;

    struct Case
    {
        int circle;
        const char *logged;
        qint64 mark;
    } const cases[] = {
        {2, "mark 0", 0},
        {0, "mark 1", 1},
    };
    for (const Case &c : cases) {
        rows.tree.log.clear();
        // Returns while the menu is still open, so the lines below can work on it. The position is
        // in screen coordinates.
        row.cell->showContextMenuWithEvent(row.cell->mapToGlobal(QPoint(20, 20)));
        QMenu *menu = row.cell->theMenu();
        ASSERT_TRUE(menu);
        // Waits until the menu is on the screen, so that the click lands on a control that is laid
        // out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        KSColorSegmentControl *control = markControl(menu);
        ASSERT_TRUE(control);
        // The control is centred across its holder, 20 + 170 + 20 = 210, and reaches its lower
        // edge, 4 + 26 = 30.
        EXPECT_EQ(control->parentWidget()->size(), QSize(210, 30));
        EXPECT_EQ(control->geometry(), QRect(20, 4, 170, 26));
        EXPECT_EQ(control->colorCirclesArray().size(), 7);
        // Still 2 on the second pass: the recording tree only logs the cleared mark and goes on
        // answering 2. That is why circle 0 then counts as another circle and sets mark 0 + 1 = 1.
        EXPECT_EQ(control->selectedIndex(), 2);
        QTest::mouseClick(control->colorCirclesArray()[c.circle], Qt::LeftButton);
        EXPECT_EQ(rows.tree.log, QStringList{QString::fromUtf8(c.logged)});
        // The strip follows the click at once, without the cell being configured again.
        EXPECT_EQ(row.cell->markView()->palette().color(QPalette::Window), ColorPlus::ksColorForIntegerColor(c.mark));
        EXPECT_FALSE(menu->isVisible());
    }
}

// Return ends the edit with the typed title; a long title is whole while edited and cut with an
// ellipsis afterwards, without the cut text ever becoming the title.
TEST(LNFileCellTest, ReturnEndsTheEditAndLongTitlesAreCutOnlyOnScreen)
{
    FileRowsWindow rows;
    const QString longTitle = QStringLiteral("A rather long outline title that cannot fit into one row of the tree");
    const auto document = makeDocument(longTitle);
    // The ID appears in the logged lines, which shows whose edit began and ended.
    document->setID(QStringLiteral("doc"));
    FileRow &row = rows.addRow(*document);
    rows.show();
    LNFileCell &cell = *row.cell;
    // The view holds the cut text while title() still gives the whole one; the two must not be
    // mixed up.
    EXPECT_TRUE(cell.titleView()->toPlainText().endsWith(QChar(0x2026)));
    EXPECT_EQ(cell.title(), longTitle);

    menuAction(cell.buildContextMenu(), QStringLiteral("Rename"))->trigger();
    ASSERT_TRUE(cell.isEditingTitle());
    EXPECT_EQ(cell.titleView()->toPlainText(), longTitle);
    // An edit starts with the whole title selected, so typing replaces it.
    EXPECT_EQ(cell.titleView()->textCursor().selectedText(), longTitle);
    // End drops the selection, so the next words are added to the title instead of replacing it.
    QTest::keyClick(cell.titleView(), Qt::Key_End);
    QTest::keyClicks(cell.titleView(), QStringLiteral(" too"));
    QTest::keyClick(cell.titleView(), Qt::Key_Return);

    EXPECT_FALSE(cell.isEditingTitle());
    // The end is reported with the full text, not with the cut one that is put back on the screen
    // afterwards.
    EXPECT_EQ(rows.tree.log, (QStringList{"start editing doc", "end editing doc: " + longTitle + " too"}));
    EXPECT_EQ(cell.title(), longTitle + " too");
    EXPECT_TRUE(cell.titleView()->toPlainText().endsWith(QChar(0x2026)));
    // Return is taken as the end of the edit and leaves no line break in the text.
    EXPECT_FALSE(cell.titleView()->toPlainText().contains(QLatin1Char('\n')));

    // Escape ends the edit too, with whatever was typed.
    rows.tree.log.clear();
    // Started directly this time. The title is selected again, so "Short" replaces all of it.
    cell.startEditingTitle();
    QTest::keyClicks(cell.titleView(), QStringLiteral("Short"));
    QTest::keyClick(cell.titleView(), Qt::Key_Escape);
    EXPECT_EQ(rows.tree.log, (QStringList{"start editing doc", "end editing doc: Short"}));
    // Short enough for the row, so it is shown without an ellipsis.
    EXPECT_EQ(cell.titleView()->toPlainText(), QStringLiteral("Short"));
}

// The rows are painted from a cell that is never shown, whose title view gets no resize events:
// its title was cut at the width that view had when it was made ("…" for a short title), until
// a resize of the window happened to show the cell.
TEST(LNFileCellTest, ACellThatIsNeverShownCutsItsTitleAtTheWidthItIsLaidOutTo)
{
    RecordingFileTree tree;
    // No window here: the row is made straight on the tree and stays unshown.
    FileRow row(tree);
    const QString title = QStringLiteral("Groceries for the week");
    row.cell->configureViewWithItem(makeDocument(title).get());
    // Going back to 300 shows that each cut starts from the whole title; cutting the text already
    // cut at 120 could not bring the rest back.
    for (const int width : {300, 120, 300}) {
        // The only source of the new width, as no resize event arrives.
        row.cell->layoutForSize(QSize(width, 40));
        const QString shown = row.cell->titleView()->toPlainText();
        if (width == 300)
            EXPECT_EQ(shown, title);
        else
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Groc")) && shown.endsWith(QChar(0x2026))) << shown.toStdString();
    }
}

// A folder's icon is its expand button: open or closed as the tree answers, always open and
// inert while a search shows every group open. A document's icon is the file.
TEST(LNFileCellTest, TheFolderIconExpandsAndCollapsesButNotDuringASearch)
{
    FileRowsWindow rows;
    // The second argument is whether the folder is expanded.
    const auto collapsed = makeFolder(QStringLiteral("Folder"), false);
    const auto document = makeDocument(QStringLiteral("Plan"));
    FileRow &row = rows.addRow(*collapsed);
    rows.show();
    KSDesignSupportedButton *icon = row.cell->folderButton();
    // The button's own image is the open folder and its alternative the closed one, so "checked"
    // means closed.
    EXPECT_EQ(row.cell->iconName(), QStringLiteral("open_folder"));
    EXPECT_EQ(icon->alternativeImageName(), QStringLiteral("folder"));
    EXPECT_TRUE(icon->isChecked());  // closed
    EXPECT_EQ(icon->size(), row.cell->folderSize());

    // The click changes the button to what the tree answers, here open.
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_EQ(rows.tree.log, QStringList{"expand/collapse"});
    EXPECT_FALSE(icon->isChecked());  // open, as the tree answered

    rows.tree.log.clear();
    // Takes effect on the button when the cell is configured again, as happens next.
    rows.tree.expandAll = true;
    row.cell->configureViewWithItem(collapsed.get());
    EXPECT_FALSE(icon->isChecked());
    // Both images are the open folder now, so the button cannot show a closed one even for the
    // moment it is pressed.
    EXPECT_EQ(icon->alternativeImageName(), QStringLiteral("open_folder"));
    QTest::mouseClick(icon, Qt::LeftButton);
    // The click neither reaches the tree nor flips the button, although the item itself is still
    // collapsed.
    EXPECT_TRUE(rows.tree.log.isEmpty());
    EXPECT_FALSE(icon->isChecked());

    // The search over, the collapsed folder is closed again.
    rows.tree.expandAll = false;
    row.cell->configureViewWithItem(collapsed.get());
    EXPECT_TRUE(icon->isChecked());
    EXPECT_EQ(icon->alternativeImageName(), QStringLiteral("folder"));

    // The same button turns from a folder into a file: it can no longer be checked, and it takes
    // the file's size.
    row.cell->configureViewWithItem(document.get());
    EXPECT_EQ(row.cell->iconName(), QStringLiteral("file"));
    EXPECT_FALSE(icon->isCheckable());
    EXPECT_EQ(icon->size(), row.cell->fileSize());
}

// The selection is strong while the tree is the active outline and pale otherwise; the title
// is white only on the strong one.
TEST(LNFileCellTest, AnInactiveTreeRecoloursTheSelectedRow)
{
    FileRowsWindow rows;
    const auto document = makeDocument(QStringLiteral("Plan"));
    FileRow &row = rows.addRow(*document);
    rows.show();
    row.setActive(true);
    row.setSelected(true);

    struct Case
    {
        KSDesignStyle style;
        bool active;
        // The colours expected of the row's background, the title and the date, as 0xRRGGBB.
        quint32 fill, title, date;
    } const cases[] = {
        {KSDesignStyleLight, true, 0x257CB1, 0xFFFFFF, 0xFFFFFF},
        {KSDesignStyleLight, false, 0xE7E7E7, 0x5D5D5D, 0x686868},
        {KSDesignStyleDark, true, 0x1E566A, 0xFFFFFF, 0xFFFFFF},
        {KSDesignStyleDark, false, 0x173C49, 0xC7C8CB, 0xACB4BA},
    };
    for (const Case &c : cases) {
        // The row stays selected through all cases; only the style and the active state change,
        // and the colours must follow without the cell being configured again.
        KSDesignStyleManager::instance().setDesignStyle(c.style);
        row.setActive(c.active);
        // The fill is taken from the row as drawn, at one pixel, while the two text colours below
        // come from the palettes.
        EXPECT_EQ(row.row->grab().toImage().pixelColor(150, 38), ColorPlus::colorWithHEX(c.fill)) << c.style << c.active;
        EXPECT_EQ(titleColor(*row.cell), ColorPlus::colorWithHEX(c.title)) << c.style << c.active;
        EXPECT_EQ(dateColor(*row.cell), ColorPlus::colorWithHEX(c.date)) << c.style << c.active;
        // The icon is highlighted together with the white title, on the strong selection only.
        EXPECT_EQ(row.cell->folderButton()->highlighted(), c.active);
    }
    // The row is still dark and inactive from the last case. A plain title there has the same grey
    // as one on the pale selection.
    row.setSelected(false);
    EXPECT_EQ(titleColor(*row.cell), ColorPlus::colorWithHEX(0xC7C8CB));
    EXPECT_FALSE(row.cell->folderButton()->highlighted());
}

// Rows in their states, in both styles, on the manager pane's colour: every title and date reads
// as text (4.5:1) on the row as drawn, plain, selected in the active tree and selected in the
// inactive one (the open document while the editor has the focus).
TEST(LNFileCellTest, RowsInTheirStatesScreenshots)
{
    FileRowsWindow rows;
    const auto open = makeFolder(QStringLiteral("Projects"));
    const auto closed = makeFolder(QStringLiteral("Archive"), false);
    const auto plain = makeDocument(QStringLiteral("Shopping list"));
    plain->setMarkColor(5);
    const auto locked = makeDocument(QStringLiteral("Diary"), QStringLiteral("1234"));
    const auto unlocked = makeDocument(QStringLiteral("Passwords and a title too long to show whole"),
                                       QStringLiteral("1234"), true);
    const auto loading = makeDocument(QStringLiteral("Downloading"), {}, false, true);
    rows.tree.downloading = true;
    // Folders and documents are different types, so the list names their common base. The order
    // gives the row numbers used below, from 0 for "Projects" to 5 for "Downloading".
    for (const auto &item : std::initializer_list<const KSTreeItemWithTitle *>{open.get(), closed.get(), plain.get(),
                                                                               locked.get(), unlocked.get(), loading.get()})
        rows.addRow(*item);
    // Rows 1, 2 and 4 are selected and 0, 3 and 5 stay plain. Row 4 is made inactive further down,
    // so the picture holds both kinds of selection.
    rows.rows[1]->setSelected(true);
    rows.rows[2]->setSelected(true);
    rows.rows[4]->setSelected(true);
    for (const auto &row : rows.rows)
        row->setActive(true);
    rows.rows[4]->setActive(false);
    rows.show();

    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        QPalette palette = rows.window.palette();
        // The window's own background stands in for the manager pane, so the contrast of the plain
        // rows is measured against that colour.
        palette.setColor(QPalette::Window, ColorPlus::colorWithHEX(style == KSDesignStyleDark ? 0x3B4750 : 0xF9F9F9));
        rows.window.setPalette(palette);
        // Has the cells choose their text colours again for the new style, each by whether its row
        // is selected.
        for (const auto &row : rows.rows)
            row->cell->setBackgroundStyle(row->row->isSelected());
        const QString suffix = style == KSDesignStyleDark ? QStringLiteral("dark") : QStringLiteral("light");
        const QString name = QStringLiteral("folder_rows_") + suffix;
        // Saved before the checks, so there is a picture to look at when one of them fails.
        saveScreenshot(&rows.window, name);
        EXPECT_TRUE(ReadableScreenshot::liesOnScreen(&rows.window)) << name.toStdString();
        const QImage shot = rows.window.grab().toImage();
        // The picture is of the whole window, so a widget's place is turned into window
        // coordinates first.
        const auto areaOf = [&](const QWidget *widget) {
            return QRect(widget->mapTo(&rows.window, QPoint(0, 0)), widget->size());
        };
        int dates = 0;
        for (const auto &row : rows.rows) {
            const QString title = name + QStringLiteral(": ") + row->cell->title();
            ReadableScreenshot::expectReadableText(shot, areaOf(row->cell->titleView()), title);
            // Folders have no date and are passed over.
            if (row->cell->dateLabel()->isVisibleTo(&rows.window) && !row->cell->dateLabel()->text().isEmpty()) {
                ++dates;
                ReadableScreenshot::expectReadableText(shot, areaOf(row->cell->dateLabel()),
                                                       title + QStringLiteral(", its date"));
            }
        }
        // Four of the six rows are documents. The count makes the test fail if dates go missing,
        // which the loop above would pass over in silence.
        EXPECT_EQ(dates, 4) << name.toStdString();
        // "Shopping list", a document without a PIN, whose menu has the sharing items.
        LNFileCell *cell = rows.rows[2]->cell;
        cell->showContextMenuWithEvent(cell->mapToGlobal(QPoint(40, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cell->theMenu()));
        ReadableScreenshot::expectReadableMenu(cell->theMenu(), QStringLiteral("folder_row_context_menu_") + suffix);
        // Closed before the next style, which opens the menu again on the same cell.
        cell->theMenu()->close();
    }
}
