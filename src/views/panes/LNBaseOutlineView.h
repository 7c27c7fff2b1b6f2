// The base of the main window's two panes, the folder tree's and the open document's. A pane owns
// one outline controller and shows its outline view; the base turns the row commands of the menus
// and of the toolbar into calls on that controller, decides which of those commands and buttons
// are enabled, and answers the main window's questions about editing and selection.
//
// The main menu's row commands reach the pane that holds the focus through paneCommands(), a
// multiplexer that connects them to the focused pane again whenever the focus moves to another
// (with the focus in neither pane they are disabled): runCommand carries an item out (row
// commands by number, and the Left and Right commands: moveLeft, moveRight, and with Shift
// moveLeftAndModifySelection, moveRightAndModifySelection), validateMenuItem validates it
// (KSMenuItemValidation); the toolbar's row buttons run those items on the focused pane. The expand/collapse-all button, which no menu item matches, comes through the main
// window, which calls handleToolBarItem and toolbarItemEnabledButton on the focused pane.
//
// Subclasses hand their controller to the constructor and change the base only through the
// operations marked "Hook". Main thread only.
#pragma once

#include "views/kit/KSMenuItemValidation.h"
#include "views/kit/ShortcutMenuItem.h"

#include <QWidget>

#include <memory>

class CommandMultiplexer;
class KSDesignSupportedButton;
class KSOutlineViewController;
class LNBaseOutlineViewCallBack;
enum KSOutlineMoveDirection : int;

class LNBaseOutlineView : public QWidget, public KSMenuItemValidation
{
    Q_OBJECT
public:
    // Takes ownership of the controller and puts its outline view into the pane.
    explicit LNBaseOutlineView(KSOutlineViewController *controller, QWidget *parent = nullptr);
    // Clears the controller's delegate and data source, then deletes it and its outline view.
    ~LNBaseOutlineView() override;

    // Owned, never null. A subclass may add an accessor typed as its own controller.
    KSOutlineViewController *outlineViewController() const { return m_outlineViewController.get(); }

    // Not owned: the main window, which clears it before going away.
    LNBaseOutlineViewCallBack *callBack() const { return m_callBack; }
    void setCallBack(LNBaseOutlineViewCallBack *callBack) { m_callBack = callBack; }

    // The pane holds the window's focus; passed on to the outline view, which draws its selection
    // accordingly.
    bool isActive() const { return m_isActive; }
    void setIsActive(bool active);

    // ---- questions of the main window -----------------------------------------------------------
    // Hook: the outline view's search; the editor pane also counts its open search bar.
    virtual bool isSearching() const;
    // The shown content may be displayed and edited (a locked document may not).
    bool isControlUnlocked() const;
    bool hasSelectedRows() const;
    // A real row is current, not the root that stands for no row.
    bool hasSelectedItem() const;
    bool isOutlineItemTitleEditing() const;
    bool isSearchFieldEditing() const;
    // Hook: a title or the search field; the editor pane adds a note being edited.
    virtual bool isSomeFieldEditing() const;

    // ---- actions --------------------------------------------------------------------------------
    // The keyboard focus goes to the outline's table.
    void makeFirstResponder();
    // Both start the current row's title editing or end the edit in progress.
    void startTitleEditing();
    void endEditing();
    // Hook: the controller's search here; each pane opens its own search field.
    virtual void startSearch();
    // Hook: an item of the share menu; nothing here.
    virtual void shareMainMenuItemSelector(QAction *item);

    // ---- toolbar --------------------------------------------------------------------------------
    // The buttons carry their toolbar identifier in the property "buttonIdentifier". The
    // expand/collapse-all button collapses every group while any is open, else expands them all;
    // other buttons do nothing here.
    void handleToolBarItem(KSDesignSupportedButton *button);
    // Whether the button is enabled; buttons the pane does not handle are. The expand/collapse-all
    // button also gets the image of what it will do ("expand" while any group can still be
    // opened, else "collapse"). `toolbarItem` is the item holding the button; the base needs none.
    bool toolbarItemEnabledButton(QObject *toolbarItem, KSDesignSupportedButton *button);

    // ---- menu items -----------------------------------------------------------------------------
    // Items that are no ShortcutMenuItem, and commands outside the row commands (6 to 37), are
    // enabled. Retitles "Begin/End row editing" and "Collapse group" to what they will do.
    bool validateMenuItem(QAction *item) override;

    // The main menu's row commands, connected to the pane that holds the focus; made on first use
    // and goes with the application object. addPaneCommand connects an item to it.
    static CommandMultiplexer &paneCommands();
    static void addPaneCommand(ShortcutMenuItem *item);
    // Carries out a row command's item: the Left and Right commands by their moves below, the
    // others by handleShortCut.
    void runCommand(ShortcutMenuItem *item);

public slots:
    // Row commands by number: moves, begin/end editing, switching the focus, delete, search and
    // deselect all. Other commands do nothing here.
    void handleShortCut(ShortcutMenuItem *item);
    // Left: collapses the current group when it is open, else selects the parent row.
    void moveLeft();
    // Right: expands the current group.
    void moveRight();
    // Shift+Left and Shift+Right: collapse and expand every group.
    void moveLeftAndModifySelection();
    void moveRightAndModifySelection();
    // Deletes the selected rows (the Delete action; "delete" is taken by the language).
    void deleteSelected();

protected:
    // Hook: where the outline view sits in the pane; the whole pane here.
    virtual QRect outlineViewFrame() const;
    // Places the outline view at outlineViewFrame; run on every resize, and by a subclass whose
    // layout changes otherwise (a search bar that opens).
    void layoutOutlineView();
    void resizeEvent(QResizeEvent *event) override;

private:
    // What Left does on the current row, for its menu item and for the action.
    enum class LeftAction { None, Collapse, SelectParent };
    LeftAction leftAction() const;
    // Moves the selected rows; a title being typed stays in editing, its caret where it was.
    void moveSelectionInDirection(KSOutlineMoveDirection direction);

    std::unique_ptr<KSOutlineViewController> m_outlineViewController;
    LNBaseOutlineViewCallBack *m_callBack = nullptr;  // Not owned.
    bool m_isActive = false;
};
