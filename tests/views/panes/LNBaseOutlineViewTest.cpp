#include "views/panes/LNBaseOutlineView.h"

#include "PaneFixture.h"
#include "foundation/controls/KSDesignSupportedButton.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "support/Screenshots.h"
#include "shell/formatting/LNToolbarItemsManager.h"
#include "views/kit/LNShortcutsManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const char *const PaneTree = R"(
    A
      B
        C .
      D .
    E .
    F -
      G .
)";

// The row commands that the pane validates, and one command of the window's.
const char *const Commands[] = {
    "Move up",      "Move down",     "Increase indent", "Decrease indent",
    "Begin/End row editing", "Expand group", "Collapse group", "Expand all", "Collapse all",
    "Switch focus between manager and editor", "Delete", "Search", "Deselect All", "Bold",
};
// The toolbar's row buttons run the row commands' items; of the buttons, the pane answers only
// the expand/collapse-all button, which no item matches.
const char *const ToolbarIdentifiers[] = {"comment", "expandColapseAll"};

std::unique_ptr<KSDesignSupportedButton> toolbarButton(const QString &identifier)
{
    auto button = std::make_unique<KSDesignSupportedButton>();
    button->setProperty("buttonIdentifier", identifier);
    return button;
}

// What the pane enables: the command numbers, the toolbar types, the expand/collapse-all button's
// image, and the titles of the two items the validation retitles.
QString enabledSummary(PaneWindow &w)
{
    QStringList commands;
    for (const char *identifier : Commands) {
        if (w.pane->validateMenuItem(w.item(QString::fromLatin1(identifier))))
            commands << QString::number(LNShortcutsManager::shortcutTypeByIdentifier(QString::fromLatin1(identifier)));
    }
    QStringList buttons;
    QString image;
    for (const char *identifier : ToolbarIdentifiers) {
        auto button = toolbarButton(QString::fromLatin1(identifier));
        if (w.pane->toolbarItemEnabledButton(nullptr, button.get()))
            buttons << QString::number(LNToolbarItemsManager::itemTypeForIdentifier(QString::fromLatin1(identifier)));
        if (!button->imageName().isEmpty())
            image = button->imageName();
    }
    return QStringLiteral("menu %1 | toolbar %2 | %3 | %4, %5")
        .arg(commands.join(u' '), buttons.join(u' '), image, w.item("Begin/End row editing")->text(),
             w.item("Collapse group")->text());
}

}  // namespace

TEST(LNBaseOutlineViewTest, EnablesCommandsAndButtonsByLockSelectionEditingAndSearch)
{
    struct Case
    {
        const char *state;
        std::function<void(PaneWindow &)> setUp;
        const char *enabled;
    };
    const Case cases[] = {
        {"a row below the top level", [](PaneWindow &w) { w.select({"C"}); },
         "menu 6 7 9 10 14 15 16 17 28 31 37 50 | toolbar 1 20 | expand | "
         "Begin Row Editing, Select Parent Group"},
        {"an open top-level group", [](PaneWindow &w) { w.select({"A"}); },
         "menu 7 10 14 15 16 17 28 31 37 50 | toolbar 1 20 | expand | Begin Row Editing, Collapse Group"},
        {"a closed group", [](PaneWindow &w) { w.select({"F"}); },
         "menu 6 10 13 15 16 17 28 31 37 50 | toolbar 1 20 | expand | Begin Row Editing, Collapse Group"},
        {"no selection", [](PaneWindow &w) { w.controller().clearSelection(); },
         "menu 15 16 17 31 50 | toolbar 1 20 | expand | Begin Row Editing, Collapse Group"},
        // Locked: only what does not touch the content follows its own rule; the editing item
        // keeps its title.
        {"locked",
         [](PaneWindow &w) {
             w.select({"C"});
             w.controller().locked = true;
             w.callBack.canSwitch = false;
         },
         "menu 37 50 | toolbar 1 | expand | Begin/End row editing, Collapse Group"},
        {"a title being edited",
         [](PaneWindow &w) {
             w.select({"C"});
             w.view()->startCellEditing(KSIndexPath{w.controller().outlineViewRowOfItem("C")}, true);
         },
         // Expand All and Collapse All are off: their keys select text in the title.
         "menu 6 7 9 10 17 28 31 37 50 | toolbar 1 20 | expand | "
         "End Editing, Select Parent Group"},
        // A search shows only C and its parents, and refuses to open or close any group.
        {"searching",
         [](PaneWindow &w) {
             w.view()->setIsSearching(true);
             w.view()->setFilteredString("C");
             w.model().setFilteredString("C");
             w.select({"C"});
         },
         "menu 6 9 10 14 17 28 31 37 50 | toolbar 1 | collapse | "
         "Begin Row Editing, Select Parent Group"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        PaneWindow w(PaneTree);
        c.setUp(w);
        EXPECT_EQ(enabledSummary(w), c.enabled);
    }
}

TEST(LNBaseOutlineViewTest, RowCommandsReachTheFocusedPaneThroughTheResponderWalk)
{
    PaneWindow w(PaneTree);
    // Increase and decrease indent swap their numbers against their moves: each must do its own.
    w.select({"E"});
    w.pressInTable(Qt::Key_Tab);
    EXPECT_EQ(w.tree(), "A\n  B\n    C .\n  D .\n  E .\nF -\n  G .\n");
    w.press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(w.tree(), "A\n  B\n    C .\n  D .\nE .\nF -\n  G .\n");
    w.press(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.tree(), "A\n  B\n    C .\n  D .\nF -\n  G .\nE .\n");
    w.press(Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.tree(), "A\n  B\n    C .\n  D .\nE .\nF -\n  G .\n");

    // Begin/End row editing (Escape) starts editing the current row, and ends it from the title.
    w.select({"C"});
    w.pressInTable(Qt::Key_Escape);
    w.clock.advance(200);
    ASSERT_TRUE(w.view()->isTitleEditing());
    EXPECT_EQ(w.view()->editingCell()->ID(), "C");
    w.press(Qt::Key_Escape);
    EXPECT_FALSE(w.view()->isTitleEditing());

    // Switch focus (F6) asks the window, while it allows it.
    w.pressInTable(Qt::Key_F6);
    EXPECT_EQ(w.callBack.log, QStringList{"switch focus"});
    w.callBack.canSwitch = false;
    w.pressInTable(Qt::Key_F6);
    EXPECT_EQ(w.callBack.log, QStringList{"switch focus"});

    // Commands without a key, clicked in the menu.
    w.select({"D"});
    EXPECT_TRUE(w.click("Delete"));
    EXPECT_EQ(w.tree(), "A\n  B\n    C .\nE .\nF -\n  G .\n");
    EXPECT_FALSE(w.selectedTitles().isEmpty());
    EXPECT_TRUE(w.click("Deselect All"));
    EXPECT_TRUE(w.selectedTitles().isEmpty());
    EXPECT_FALSE(w.click("Deselect All"));  // nothing selected any more: disabled

    // A command of no row does nothing here, though enabled.
    const QString before = w.tree();
    EXPECT_TRUE(w.click("Bold"));
    EXPECT_EQ(w.tree(), before);
}

TEST(LNBaseOutlineViewTest, LeftAndRightOpenAndCloseGroupsAndClimbFromDeeperRows)
{
    PaneWindow w(PaneTree);
    // Left on a row below the top level selects its parent; on an open group it closes it.
    w.select({"C"});
    w.pressInTable(Qt::Key_Left);
    EXPECT_EQ(w.selectedTitles(), QStringList{"B"});
    w.press(Qt::Key_Left);
    EXPECT_EQ(w.shownRows(), "A\n  B\n  D\nE\nF\n");
    EXPECT_EQ(w.selectedTitles(), QStringList{"B"});
    w.press(Qt::Key_Left);
    EXPECT_EQ(w.selectedTitles(), QStringList{"A"});
    w.press(Qt::Key_Left);
    EXPECT_EQ(w.shownRows(), "A\nE\nF\n");
    // A closed top-level group has nowhere to climb: Left is disabled and nothing changes.
    w.press(Qt::Key_Left);
    EXPECT_EQ(w.selectedTitles(), QStringList{"A"});
    EXPECT_FALSE(w.item("Collapse group")->isEnabled());
    EXPECT_EQ(w.item("Collapse group")->text(), "Collapse Group");

    // Right opens the current group only; on a row that is no group it is disabled.
    w.press(Qt::Key_Right);
    w.clock.advance(100);  // the outline opens a row a moment after its item opens
    EXPECT_EQ(w.shownRows(), "A\n  B\n  D\nE\nF\n");
    w.select({"E"});
    w.press(Qt::Key_Right);
    EXPECT_EQ(w.shownRows(), "A\n  B\n  D\nE\nF\n");
    EXPECT_FALSE(w.item("Expand group")->isEnabled());

    // Shift opens and closes every group.
    w.press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(w.shownRows(), "A\n  B\n    C\n  D\nE\nF\n  G\n");
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
    w.view()->setTableViewBackgroundColor(ColorPlus::colorWithHEX(0xF9F9F9));
    w.pane->setIsActive(true);
    saveScreenshot(&w.window, QStringLiteral("LNBaseOutlineView_expanded"));
    w.press(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(w.shownRows(), "A\nE\nF\n");

    // While a title is edited the arrows move the caret instead.
    w.select({"A"});
    w.view()->startCellEditing(KSIndexPath{0}, true);
    w.press(Qt::Key_Right);
    EXPECT_EQ(w.shownRows(), "A\nE\nF\n");
    EXPECT_TRUE(w.view()->isTitleEditing());
}

TEST(LNBaseOutlineViewTest, ASecondSearchTakesTheFocusBackToTheRows)
{
    PaneWindow w(PaneTree);
    w.select({"C"});
    w.pressInTable(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(w.pane->searchField->hasFocus());
    EXPECT_TRUE(w.pane->isSearching());
    w.press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(w.table()->hasFocus());
    EXPECT_FALSE(w.pane->isSearching());
}

TEST(LNBaseOutlineViewTest, RowItemsMoveRowsAndDeleteAndTheButtonTogglesAllGroups)
{
    PaneWindow w(PaneTree);
    const auto click = [&](const char *identifier) { w.pane->handleToolBarItem(toolbarButton(identifier).get()); };
    // The toolbar's row buttons run these items.
    const auto run = [&](const char *title) { w.pane->handleShortCut(w.item(QString::fromLatin1(title))); };

    w.select({"E"});
    run("Increase indent");
    EXPECT_EQ(w.tree(), "A\n  B\n    C .\n  D .\n  E .\nF -\n  G .\n");
    run("Decrease indent");
    run("Move down");
    EXPECT_EQ(w.tree(), "A\n  B\n    C .\n  D .\nF -\n  G .\nE .\n");
    run("Move up");
    EXPECT_EQ(w.tree(), "A\n  B\n    C .\n  D .\nE .\nF -\n  G .\n");

    // Expand/collapse all closes while any group is open, then opens all.
    click("expandColapseAll");
    EXPECT_EQ(w.shownRows(), "A\nE\nF\n");
    click("expandColapseAll");
    EXPECT_EQ(w.shownRows(), "A\n  B\n    C\n  D\nE\nF\n  G\n");
    auto button = toolbarButton("expandColapseAll");
    EXPECT_TRUE(w.pane->toolbarItemEnabledButton(nullptr, button.get()));
    EXPECT_EQ(button->imageName(), "collapse");  // every group open: the button closes them

    // Buttons the pane does not handle, or of no known identifier, do nothing.
    const QString before = w.tree();
    w.select({"D"});
    for (const char *identifier : {"comment", "up", "right", "delete", "no such button"})
        click(identifier);
    EXPECT_EQ(w.tree(), before);
    EXPECT_TRUE(w.pane->toolbarItemEnabledButton(nullptr, toolbarButton("no such button").get()));

    run("Delete");
    EXPECT_EQ(w.tree(), "A\n  B\n    C .\nE .\nF\n  G .\n");
}

TEST(LNBaseOutlineViewTest, OwnsItsControllerAndPlacesTheOutlineWhereTheSubclassSays)
{
    PaneWindow w(PaneTree);
    EXPECT_EQ(w.view()->parentWidget(), w.pane);
    EXPECT_EQ(w.view()->geometry(), w.pane->rect().adjusted(0, 30, 0, 0));
    w.pane->setIsActive(true);
    EXPECT_TRUE(w.view()->isActive());

    QPointer<QWidget> view = w.view();
    QPointer<QObject> controller = &w.controller();
    delete w.pane;
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(controller.isNull());
    w.pane = nullptr;
}
