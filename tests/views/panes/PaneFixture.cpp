/*
 * Sets up a shown, active window that holds one pane and a menu bar of row commands, and gives
 * tests short calls to drive it. The constructor fills the menu, registers it with the shared
 * dispatcher, builds the outline from text and only then shows the window. Tests then select rows
 * by id, send keys or click menu items, and read the result back as titles.
 */
#include "PaneFixture.h"

#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/LNShortcutsManager.h"
#include "views/table/KSTableView.h"

#include <QMenu>

namespace {

// The row commands the panes carry out, as the main menu connects them.
const char *const commands[] = {
    "Move up",
    "Move down",
    "Increase indent",
    "Decrease indent",
    "Begin/End row editing",
    "Expand group",
    "Collapse group",
    "Expand all",
    "Collapse all",
    "Switch focus between manager and editor",
    "Delete",
    "Search",
    "Deselect All",
    "Bold",  // not a row command: the pane enables it and does nothing
};

}  // namespace

// The window member is declared before menuBar and pane, so it already exists when the menu bar
// takes it as parent. The pane starts without a parent and gets one when the window's layout takes
// it in.
PaneWindow::PaneWindow(const QString &tree)
    : menuBar(new QMenuBar(&window))
    , pane(new TestPane)
{
    QMenu *menu = menuBar->addMenu(QStringLiteral("Outline"));
    for (const char *command : commands) {
        const QString identifier = QString::fromLatin1(command);
        auto *item = new ShortcutMenuItem(identifier, identifier, menu);
        LNBaseOutlineView::addPaneCommand(item);
        item->setShortcut(LNShortcutsManager::defaultKeyCombo(identifier).keySequence());
        menu->addAction(item);
    }
    KSCommandDispatcher::instance().setMainMenu(menuBar);

    pane->setCallBack(&callBack);
    OutlineFixture::buildOutline(model().taskTree(), tree, model().itemClass());
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(menuBar);
    layout->addWidget(pane);
    window.resize(320, 300);
    model().dataUpdated();
    // Emptied after the tree is built, so a test starts with no undo steps of its own setup.
    model().undoManager()->removeAllActions();
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    clock.advance(150);
}

PaneWindow::~PaneWindow()
{
    // Clears the shared dispatcher's menu whichever window set it, so one PaneWindow must be gone
    // before the next is built.
    KSCommandDispatcher::instance().setMainMenu(nullptr);
    if (pane)
        pane->setCallBack(nullptr);
}

QWidget *PaneWindow::table() const
{
    return view()->tableView();
}

ShortcutMenuItem *PaneWindow::item(const QString &identifier) const
{
    return ShortcutMenuItem::firstInMenu(menuBar,
                                         [&](ShortcutMenuItem *item) { return item->itemIdentifier() == identifier; });
}

void PaneWindow::select(const QStringList &ids)
{
    controller().clearSelection();
    controller().selectOutlinesWithIDS(ids);
}

QStringList PaneWindow::selectedTitles() const
{
    QStringList titles;
    for (const qsizetype row : view()->currentSelectedRowsArray())
        titles << OutlineFixture::titleOf(*model().itemAtIndex(row));
    return titles;
}

// A failed focus check returns from this helper only: the key is not sent, but the calling test
// goes on.
void PaneWindow::pressInTable(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    pane->makeFirstResponder();
    ASSERT_TRUE(table()->hasFocus());
    press(key, modifiers);
}

void PaneWindow::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // The key goes to whatever has the focus, the search field included, so a test must place the
    // focus first.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

bool PaneWindow::click(const QString &identifier)
{
    return KSCommandDispatcher::instance().performMenuItem(item(identifier));
}
