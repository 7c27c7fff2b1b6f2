// The editor's outline controller over a real editor model and view: the row context menu, the
// "Show All Rows" alert before adds, the selection mirrored into the rows' flags, check changes
// under the hide filters, colours from the popover, and sharing.

#include "EditorControllerFixture.h"
#include "support/ReadableScreenshot.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "shell/formatting/LNFontStyleViewControllerForMenu.h"
#include "views/table/KSCellView.h"

#include <QClipboard>
#include <QScrollBar>
#include <QUrlQuery>

namespace {

// Items as "Title", separators as "-", disabled items as "(Title)", submenus as "Title >".
QStringList menuTexts(const QMenu *menu)
{
    // The submenu mark goes on before the brackets, so a disabled submenu would read "(Title >)".
    // The expected lists in the tests depend on that order and on the menu's own item order.
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
        if (action->menu())
            text += QStringLiteral(" >");
        if (!action->isEnabled())
            text = u'(' + text + u')';
        texts << text;
    }
    return texts;
}

// Compares the bare title, without the marks menuTexts adds: "Share" finds the item listed there
// as "Share >". A missing title records a failure but does not stop the test, and the result is
// null, so callers that chain on it need the item to exist.
QAction *actionTitled(const QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
}

// The tree by IDs, one line per item indented by depth, with "new" for IDs not in `known`.
QString idTree(const KSTreeItem &parent, const QStringList &known, int depth = 0)
{
    // The parent itself is not printed. The walk goes over childItems, not the visible rows, so a
    // row hidden by a filter still appears, which t.rows() would leave out.
    QString text;
    for (const KSTreeItemPtr &child : parent.childItems()) {
        text += QString(2 * depth, u' ') + (known.contains(child->ID()) ? child->ID() : QStringLiteral("new")) + u'\n';
        text += idTree(*child, known, depth + 1);
    }
    return text;
}

// What follows the note item in the row menu while the clipboard holds no rows. Tests put "Edit
// Note" or "Add Note" in front, and swap "(Paste)" for "Paste" once rows have been copied.
const QStringList RowMenuTail = {"-", "Cut", "Copy", "(Paste)", "Delete", "Extract to new outline",
                                 "-", "Share >", "-", "MarcColor"};

}  // namespace

TEST(LNEditorOutlineViewControllerTest, ContextMenuItemsAndStates)
{
    EditorControllerWindow t(QStringLiteral("A .\nB .\nC ."));
    t.item("A")->setNotes(QStringLiteral("a note"));
    // Without this, the state of Paste would depend on whatever the clipboard held before the
    // test.
    QApplication::clipboard()->clear();

    QMenu *menu = t.rightClick("A");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuTexts(menu), QStringList{"Edit Note"} + RowMenuTail);
    EXPECT_EQ(menuTexts(actionTitled(menu, "Share")->menu()), QStringList{"Record"});
    // Nothing was selected beforehand, so the right click itself has to select the row.
    // copySelectedItems below relies on this to have A to copy.
    EXPECT_EQ(t.selectedRows(), QStringList{"A"});
    delete menu;

    // A row without a note; rows on the clipboard enable Paste.
    t.controller.copySelectedItems();
    menu = t.rightClick("B");
    ASSERT_TRUE(menu);
    QStringList expected = QStringList{"Add Note"} + RowMenuTail;
    expected.replace(expected.indexOf("(Paste)"), "Paste");
    EXPECT_EQ(menuTexts(menu), expected);
    actionTitled(menu, "Delete")->trigger();
    // The clock moves only by hand here, so work the controller defers has to be let through
    // before the rows are read.
    t.clock.advance(300);
    EXPECT_EQ(t.rows(), "A\nC\n");
    delete menu;

    menu = t.rightClick("A");
    ASSERT_TRUE(menu);
    actionTitled(menu, "Edit Note")->trigger();
    t.clock.advance(300);
    EXPECT_TRUE(t.controller.isNoteEditing());
    delete menu;

    // While the row's note is edited the menu has no note item.
    KSCellView *cell = t.view()->laidOutCellForRow(t.row("A"));
    // The press is built by hand because showRowMenu is called directly, with the cell of the row
    // being edited. The resulting menu is then read from contextMenu().
    const QMouseEvent event(QEvent::MouseButtonPress, QPointF(100, 6), t.table()->viewport()->mapToGlobal(QPoint(100, 6)),
                            Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    t.controller.showRowMenu(t.view(), cell, &event, "A");
    ASSERT_TRUE(t.controller.contextMenu());
    // With no note item in front, the list starts at the separator that opens RowMenuTail.
    EXPECT_EQ(menuTexts(t.controller.contextMenu()).first(), "-");
    // Deleted before the next call, so that contextMenu() afterwards can't be answered by this
    // menu.
    delete t.controller.contextMenu();

    // An ID without a row item shows nothing.
    t.controller.showRowMenu(t.view(), nullptr, &event, "GONE");
    EXPECT_FALSE(t.controller.contextMenu());

    // A locked document shows no menu, and no row may be edited.
    EXPECT_EQ(t.controller.outlineViewCanEditingRow(t.view(), 0), std::optional<bool>(true));
    t.document->setPassword(QStringLiteral("1234"));
    EXPECT_FALSE(t.rightClick("C"));
    EXPECT_EQ(t.controller.outlineViewCanEditingRow(t.view(), 0), std::optional<bool>(false));
    // Nor without a document.
    t.document->setPassword(QString());
    // The password is reset first, so the refusal checked next comes from the missing tree and not
    // from the lock.
    t.model().setTreeItem(nullptr);
    EXPECT_EQ(t.controller.outlineViewCanEditingRow(t.view(), 0), std::optional<bool>(false));
}

TEST(LNEditorOutlineViewControllerTest, AddsWaitForShowAllRowsWhileUncheckedRowsAreHidden)
{
    struct Case
    {
        const char *command;
        const char *answer;
        const char *tree;  // by IDs; the added row is "new"
    };
    // A1 is selected in each case. addItem puts the new row after A1 at the same depth,
    // addInnerItem puts it inside A1, and addAuntItem puts it after A1's parent, between A and B.
    // Cancel leaves the tree as it was.
    const Case cases[] = {
        {"addItem", "Enable", "A\n  A1\n  new\nB\n"},
        {"addInnerItem", "Enable", "A\n  A1\n    new\nB\n"},
        {"addAuntItem", "Enable", "A\n  A1\nnew\nB\n"},
        {"addItem", "Cancel", "A\n  A1\nB\n"},
        {"addAuntItem", "Cancel", "A\n  A1\nB\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.answer);
        EditorControllerWindow t(QStringLiteral("A\n  A1\nB"));
        // Checking A1 keeps it visible under the filter, with A above it, while the unchecked B
        // drops out.
        t.item("A1")->setCompletionState(DMCompletionStateChecked);
        t.document->setHideUncheckedElements(true);
        t.controller.reloadData();
        ASSERT_EQ(t.rows(), "A\n  A1\n");
        t.controller.selectOutlineItemWithID("A1");

        QStringList seen;
        // Set up before the command that raises the alert, so the press is already waiting when it
        // appears. The alert's texts are gathered in seen.
        pressWhenShown(QString::fromLatin1(c.answer), &seen);
        const QString command = QString::fromLatin1(c.command);
        bool answer = true;
        if (command == "addItem")
            answer = t.controller.addItem();
        else if (command == "addInnerItem")
            answer = t.controller.addInnerItem();
        else
            answer = t.controller.addAuntItem();
        t.clock.advance(500);
        // False comes back after "Enable" too: the call reports that the add was held back, not
        // that no row will follow. The tree check below shows the row that arrives later.
        EXPECT_FALSE(answer);
        EXPECT_EQ(seen, QStringList({"Enable \"Show All Rows\" mode",
                                     "To add or paste rows, you need to enable \"Show All Rows\" mode"}));
        const bool enabled = QString::fromLatin1(c.answer) == "Enable";
        // "Enable" switches the filter off for the document; "Cancel" leaves it on.
        EXPECT_EQ(t.document->hideUncheckedElements(), !enabled);
        // B is expected even after "Cancel", where it is still hidden, because idTree reads the
        // tree and not the visible rows.
        const QString tree = idTree(*t.model().taskTree(), {"A", "A1", "B"});
        EXPECT_EQ(tree, QString::fromLatin1(c.tree));
    }
}

TEST(LNEditorOutlineViewControllerTest, HidingOnlyCheckedRowsDoesNotHoldAnAddBack)
{
    EditorControllerWindow t(QStringLiteral("A .\nB ."));
    t.item("B")->setCompletionState(DMCompletionStateChecked);
    t.document->setHideCheckedElements(true);
    t.controller.reloadData();
    t.controller.selectOutlineItemWithID("A");
    // No button press is prepared here: the add has to go through at once and return true. The new
    // row lands between A and the hidden B.
    EXPECT_TRUE(t.controller.addItem());
    t.clock.advance(500);
    EXPECT_EQ(idTree(*t.model().taskTree(), {"A", "B"}), "A\nnew\nB\n");
    EXPECT_TRUE(t.document->hideCheckedElements());
}

TEST(LNEditorOutlineViewControllerTest, MouseSelectionIsMirroredIntoTheRowsAndMeasuredLater)
{
    // The window is kept low so that the eight rows do not fit, which the scrolling step further
    // down needs.
    EditorControllerWindow t(QStringLiteral("A .\nB .\nC .\nD .\nE .\nF .\nG .\nH ."), QSize(360, 180));
    // With this setting a row's height depends on its selection: B and E grow when selected and
    // shrink back when not. A has no note, so its height serves as the one-line measure.
    t.pane.notesOnlyForSelected = true;
    t.controller.updateEditorControllerSettings();
    for (const char *id : {"B", "E"})
        t.item(id)->setNotes(QStringLiteral("a note"));
    t.model().dataUpdated();
    t.clock.advance(300);
    const int plain = t.rowRect("A").height();

    t.click("B");
    EXPECT_EQ(t.flaggedRows(), QStringList{"B"});
    EXPECT_EQ(t.pane.take(), QStringList{"toolbar"});
    // Row 1 is B. It waits in this list until the delay has passed, and the list is empty again
    // after that.
    EXPECT_EQ(t.controller.indexesToUpdate(), QList<qsizetype>{1});
    EXPECT_EQ(t.rowRect("B").height(), plain);  // measured again only after the delay
    t.clock.advance(100);
    EXPECT_GT(t.rowRect("B").height(), plain);
    EXPECT_TRUE(t.controller.indexesToUpdate().isEmpty());

    t.click("D", Qt::ShiftModifier);
    EXPECT_EQ(t.flaggedRows(), QStringList({"B", "C", "D"}));
    // B was measured a moment ago, yet it is queued again: the list covers the whole new
    // selection, rows 1 to 3.
    EXPECT_EQ(t.controller.indexesToUpdate(), QList<qsizetype>({1, 2, 3}));
    t.clock.advance(100);

    t.click("E", Qt::ControlModifier);
    EXPECT_EQ(t.flaggedRows(), QStringList({"B", "C", "D", "E"}));
    EXPECT_EQ(t.selectedRows(), QStringList({"B", "C", "D", "E"}));
    t.clock.advance(100);
    EXPECT_GT(t.rowRect("E").height(), plain);

    // Selecting B alone from far below: E gets its one-line height back, and B is in view once
    // the delay has passed.
    t.table()->verticalScrollBar()->setValue(t.table()->verticalScrollBar()->maximum());
    // B has to be out of view at this point, or finding it in view later would prove nothing.
    ASSERT_FALSE(t.table()->viewport()->rect().contains(t.rowRect("B").topLeft()));
    t.controller.selectRowsAtIndexs({1});
    EXPECT_EQ(t.flaggedRows(), QStringList{"B"});
    EXPECT_EQ(t.selectedRows(), QStringList{"B"});
    t.clock.advance(100);
    EXPECT_EQ(t.rowRect("E").height(), plain);
    EXPECT_TRUE(t.table()->viewport()->rect().contains(t.rowRect("B").topLeft()));

    // An empty selection clears every flag.
    t.controller.selectRowsAtIndexs({});
    EXPECT_TRUE(t.flaggedRows().isEmpty());
    EXPECT_TRUE(t.selectedRows().isEmpty());
}

TEST(LNEditorOutlineViewControllerTest, ACheckChangeReloadsOnlyUnderAHideFilter)
{
    EditorControllerWindow t(QStringLiteral("A .\nB .\nC ."));
    // C is selected so that the reload below has a selection to keep.
    t.controller.selectOutlineItemWithID("C");

    t.controller.editorViewToggleCheck(t.view(), "B");
    EXPECT_EQ(t.item("B")->completionState(), DMCompletionStateChecked);
    EXPECT_EQ(t.rows(), "A\nB\nC\n");

    t.document->setHideCheckedElements(true);
    t.controller.reloadData();
    EXPECT_EQ(t.rows(), "A\nC\n");
    // Checking A now hides it, so C moves from row 1 to row 0. The selection has to follow the
    // item and not the row number.
    t.controller.editorViewToggleCheck(t.view(), "A");
    EXPECT_EQ(t.rows(), "C\n");
    EXPECT_EQ(t.selectedRows(), QStringList{"C"});
    // The table's own model is counted as well, since it has to agree with the rows of the editor
    // model.
    EXPECT_EQ(t.table()->model()->rowCount(), 1);
}

TEST(LNEditorOutlineViewControllerTest, ColourAndStyleFromTheMenusControls)
{
    EditorControllerWindow t(QStringLiteral("A .\nB ."));
    t.item("A")->setColor(3);
    QMenu *menu = t.rightClick("A");
    ASSERT_TRUE(menu);
    LNFontStyleViewControllerForMenu *styles = t.controller.fontStyleController();
    // Colours are stored one higher than the circle's index, because 0 means no colour: colour 3
    // shows as circle 2, and circle 4 chosen below gives colour 5.
    EXPECT_EQ(styles->colorIndex(), 2);

    QTest::mouseClick(styles->boldBtn(), Qt::LeftButton);
    EXPECT_EQ(t.item("A")->fontStyle(), LNFontStyleMask(LNFontStyleBold));
    // The chosen circle clicked again: the row has no colour.
    styles->segmentSelected(styles->colorControl(), KSNotFound);
    EXPECT_EQ(t.item("A")->color(), 0);
    t.controller.setFontColor(-1);
    EXPECT_EQ(t.item("A")->color(), 0);
    styles->segmentSelected(styles->colorControl(), 4);
    EXPECT_EQ(t.item("A")->color(), 5);
    EXPECT_EQ(t.item("B")->color(), 0);
    delete menu;
}

TEST(LNEditorOutlineViewControllerTest, SharingGivesTheTitleAndTheSelectedRowsUnlessLocked)
{
    EditorControllerWindow t(QStringLiteral("A .\nB .\nC ."));
    t.controller.selectOutlinesWithIDS({"A", "B"});
    QMenu *menu = t.rightClick("B");
    ASSERT_TRUE(menu);
    actionTitled(menu, "Share")->menu()->actions().first()->trigger();
    // The shared text is compared with the model's own description, so its format is not fixed
    // here. The next check makes sure that description is not empty.
    EXPECT_EQ(t.shared, QStringList{"share [Plans] " + t.model().selectedElementsDescription()});
    EXPECT_TRUE(t.model().selectedElementsDescription().contains("B"));
    delete menu;

    // The main menu's share items come without the context menu's lock check.
    std::unique_ptr<QMenu> mainShare(t.controller.makeShareMenu("Share", nullptr));
    // Locked after the menu was made, so its item can still be fired. The count stays at 1, the
    // share made from the context menu earlier.
    t.document->setPassword(QStringLiteral("1234"));
    t.controller.shareMainMenuItemSelector(mainShare->actions().first());
    EXPECT_EQ(t.shared.size(), 1);
}

TEST(LNEditorOutlineViewControllerTest, TheEmailLinkCarriesReservedCharactersWhole)
{
    EditorControllerWindow t(QStringLiteral("A ."));
    // Left unescaped, these characters would break the link: "&" would end the subject after "Q",
    // and "#" would start the fragment.
    const QString title = QStringLiteral("Q&A = 100% #1? a+b/c");
    t.document->setTitle(title);
    t.item("A")->setTitle(QStringLiteral("Tom & Jerry: 50%+ off? #sale=yes"));
    t.item("A")->setNotes(QStringLiteral("line one\nline two"));
    t.controller.selectOutlineItemWithID("A");
    // Puts the real services in place, so the menu offers Email and Copy where the earlier test
    // found "Record".
    t.controller.setSharingServicesSource(&KSSharingService::sharingServices);

    QList<QUrl> opened;
    // Catches the link in a list instead of opening a mail program.
    const URLOpener previous = setURLOpener([&opened](const QUrl &url) { opened << url; });
    std::unique_ptr<QMenu> share(t.controller.makeShareMenu("Share", nullptr));
    EXPECT_EQ(menuTexts(share.get()), QStringList({"Email", "Copy"}));
    t.controller.shareMenuItemSelector(share->actions().first());
    // Put back before the assertions, since a failed ASSERT returns at once and would leave an
    // opener that refers to the local list.
    setURLOpener(previous);

    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().scheme(), "mailto");
    const QUrlQuery query(opened.first());
    EXPECT_EQ(query.queryItemValue("Subject", QUrl::FullyDecoded), title);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), t.model().selectedElementsDescription());
    EXPECT_TRUE(t.model().selectedElementsDescription().contains("Tom & Jerry: 50%+ off? #sale=yes"));
}

TEST(LNEditorOutlineViewControllerTest, ContextMenuScreenshots)
{
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        // Set before the window and menu are built, so both are created under the style being
        // pictured.
        KSDesignStyleManager::instance().setDesignStyle(style);
        EditorControllerWindow t(QStringLiteral("Groceries\n  Milk .\n  Bread .\nPlans ."));
        t.item("Milk")->setColor(2);
        t.item("Milk")->setFontStyle(LNFontStyleBold);
        t.item("Milk")->setNotes(QStringLiteral("Two litres"));
        QMenu *menu = t.rightClick("Milk");
        ASSERT_TRUE(menu);
        // The picture is taken once the menu is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QString suffix = style == KSDesignStyleDark ? QStringLiteral("_dark") : QStringLiteral("_light");
        ReadableScreenshot::expectReadableMenu(menu, QStringLiteral("editor_context_menu") + suffix);
        delete menu;
    }
    // The style manager is shared by the whole process, so later tests would otherwise run in the
    // dark style.
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}
