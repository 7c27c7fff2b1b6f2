// The main window's toolbar: its buttons, the three formatting boxes (numbering style, row filter,
// font size) and the font-style popover; what a click does, when each button is enabled and what
// its tool tip says.
//
// Icons only, in one fixed size, neither movable nor floatable. Items that do not fit go behind the
// bar's », which unfolds it into more rows holding the same buttons and boxes, as usable there (as
// in the desktop's other Qt and KDE programs); the » is drawn in the colour of the bar's images.
// Which items it shows and in what order is the user's: the customization sheet
// (runCustomizationPalette) edits the set, which is kept in the settings as the items' identifiers
// in order and restored at the next start; an identifier this version does not know is skipped. The
// settings also keep whether the toolbar is shown. Its context menu and the View menu hold
// "Customize Toolbar..." and "Hide Toolbar" / "Show Toolbar". While the sheet is open every button
// is enabled. A button maps to a menu command (toolBarItemShortcutType) for its tool tip,
// "Undo (Cmd+Z)". Most buttons stand for their command's menu item outright: a click carries the
// item out through the command dispatcher, and the button is enabled as the item validates, whoever
// validates it. The moves and delete act on the focused pane (the editor's while neither has the
// focus), as does expand/collapse all; delete, like Edit > Delete, deletes the text of a focused
// text input first.
//
// Validation is debounced per item: each request for an item replaces its pending one and the
// item is validated 0.1 s after the last request. Requests come from the state the buttons
// depend on (followStateChanges): the focus moving, either pane's rows or selection changing
// (edits, undo, locking, a document opened or filtered), typing (the focused text input's text or
// selection changing), the clipboard, a command having run
// (KSCommandDispatcher::commandPerformed) or a button's own click, and from validateVisibleItems
// (the window asks on document changes and when the editor reports that the toolbar needs
// updating).
//
// Main thread only.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "platform/KSScheduler.h"
#include "shell/formatting/LNFiltersView.h"
#include "shell/formatting/LNFontView.h"
#include "shell/formatting/LNNumerationStyleView.h"
#include "shell/formatting/LNToolBarItemType.h"
#include "views/kit/LNShortcutType.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QToolBar>

#include <memory>

class LNCommandsHost;
class LNFontStyleViewController;
class LNMenuCommands;
class LNToolBarButton;
class QDialog;
class QFrame;
class ShortcutMenuItem;

class LNToolBar : public QToolBar,
                  public LNNumerationStyleViewDelegate,
                  public LNFiltersViewDelegate,
                  public LNFontViewDelegate,
                  public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    // Builds the items and becomes the commands' toolbar. `commands` is not owned and outlives
    // the toolbar.
    explicit LNToolBar(LNMenuCommands *commands, QWidget *parent = nullptr);
    ~LNToolBar() override;

    // ---- the item set and its customization -----------------------------------------------------
    // The identifiers of the three spacers; any number of each may stand in the set.
    static const QString separatorItemIdentifier;
    static const QString spaceItemIdentifier;
    static const QString flexibleSpaceItemIdentifier;
    // Every item the toolbar can show, in the palette's order: the buttons, the three boxes
    // ("numerationStyle", "fontSize", "filters") and the spacers.
    static QStringList allowedItemIdentifiers();
    static QStringList defaultItemIdentifiers();
    // The name the palette shows under an item; the identifier itself for one it does not know.
    static QString labelForItemIdentifier(const QString &identifier);

    // The identifiers shown, in order.
    QStringList itemIdentifiers() const;
    // Shows these items in this order and keeps the set in the settings. Unknown identifiers and
    // second copies of a button or box are skipped.
    void setItemIdentifiers(const QStringList &identifiers);
    void restoreDefaultItemIdentifiers();
    // How a button or box looks in the toolbar now; a null picture for a spacer.
    QPixmap imageForItemIdentifier(const QString &identifier) const;

    // Opens the customization sheet over the window (or raises the open one); every button is
    // enabled while it is open and validated again once it closes.
    void runCustomizationPalette();
    QDialog *customizationSheet() const;
    bool customizationPaletteIsRunning() const;
    // Set while the sheet is being opened.
    bool willCustomize() const { return m_willCustomize; }

    // Shows or hides the toolbar and keeps the choice in the settings.
    void setToolbarShown(bool shown);
    bool isToolbarShown() const { return !isHidden(); }
    // "Customize Toolbar..." and "Hide Toolbar" / "Show Toolbar", for the menus.
    QAction *customizeAction() const { return m_customizeAction; }
    QAction *toggleShownAction() const { return m_toggleShownAction; }

    // The item of a button type (its button is the item's widget), null for none; the button
    // only while the toolbar shows it.
    QAction *itemForType(LNToolBarItemType type) const;
    LNToolBarButton *buttonForType(LNToolBarItemType type) const;
    // The action of a button that runs a command of its own, which no menu item stands for
    // (comment, email, cut, copy, paste, search, add row, expand/collapse all): named after the
    // button ("cutAction"), triggered by a click, with the tool tip and enabled state that the
    // button shows. Null for the other buttons.
    QAction *actionForType(LNToolBarItemType type) const;
    LNNumerationStyleView *numerationItem() const;
    LNFiltersView *filterItem() const;
    LNFontView *fontSizeItem() const;

    // ---- validation -----------------------------------------------------------------------------
    // Requests the validation of every item shown 0.1 s from now, in place of a pending request
    // of its own (the items' own requests stand beside it).
    void validateVisibleItems();
    // Requests the item's validation 0.1 s from now, in place of a pending request; answers yes.
    bool validateToolbarItem(QAction *item);
    // Enables and fills the item's button or box now.
    void validateItem(QAction *item);
    // Whether the button is enabled; also sets its tool tip (and the check button's image).
    bool toolbarItemEnabledButton(QAction *item, LNToolBarButton *button);
    // "Font Style" for the font-style button; else the tool tip of the button's command's menu
    // item, validated; else "".
    QString toolBarItemToolTip(LNToolBarItemType type);
    // The validated menu item of the button's command; for expand/collapse all, "Expand all"
    // while it is enabled, else "Collapse all".
    ShortcutMenuItem *menuItemForToolBarType(LNToolBarItemType type);
    // The command of a button type; none for the font-style button and for numbers of no type.
    static LNShortcutType toolBarItemShortcutType(int type);

    // ---- clicks ---------------------------------------------------------------------------------
    // Closes the font-style popover, then acts on the button's type.
    void handleToolBar(LNToolBarButton *button);

    // ---- the font-style popover -----------------------------------------------------------------
    // Made on first use, with the editor's outline controller as its delegate.
    LNFontStyleViewController *fontStyleController();
    // The open popover, null when none is open.
    QFrame *popover() const;
    void hideFontPopover();

    // ---- the boxes' choices, applied to the open document ---------------------------------------
    void numerationStyleViewDidChange(KSNumerationStyle style) override;
    void filtersChanged(bool hideChecked, bool hideUnchecked) override;
    void fontViewDidChangeFontSize(qint64 size) override;

    // The bar's background and its » in the style's colours; the buttons and boxes restyle
    // themselves.
    void applyDesignStyle(KSDesignStyle style) override;

    // The window's context menu for the toolbar: customizing and showing or hiding it, nothing
    // else. The caller owns the menu.
    QMenu *createPopupMenu(QWidget *parent = nullptr) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void addButton(const char *identifier, const char *image);
    void addItem(const QString &identifier, QWidget *widget);
    void addBox(const QString &identifier, QWidget *box);
    void showItems(const QStringList &identifiers);
    void saveItemIdentifiers(const QStringList &identifiers) const;
    void updateToggleShownTitle();
    // The enabled state of a button with an action of its own, and what its click does.
    bool ownActionEnabled(LNToolBarItemType type, QAction *item, LNToolBarButton *button);
    void runOwnAction(LNToolBarItemType type, LNToolBarButton *button);
    // Requests the validation of the visible items whenever what they depend on changes.
    void followStateChanges();
    // Requests it also whenever the text or the selection of `input` changes, from now on in
    // place of the text input followed so far; none for a widget that is not a text input.
    void followTextInput(QWidget *input);
    void showFontPopover(LNToolBarButton *button);
    LNCommandsHost *host() const;
    // Validates the button's menu item and enables the button, now and whenever the item is
    // validated again; also sets the tool tip (and the check button's image).
    bool followMenuItem(LNToolBarItemType type, LNToolBarButton *button);

    QPointer<LNMenuCommands> m_commands;  // Not owned; the window's controller may go first.
    QHash<int, QAction *> m_items;  // by button type; owned by the toolbar
    QHash<int, QAction *> m_ownActions;  // by button type; owned by the toolbar
    // The buttons' and boxes' items by identifier, shown or not; owned by the toolbar. The
    // spacers' items are made for each place they stand in and go when they leave it.
    QHash<QString, QAction *> m_itemsByIdentifier;
    QStringList m_shownIdentifiers;
    QAction *m_customizeAction = nullptr;
    QAction *m_toggleShownAction = nullptr;
    QPointer<QDialog> m_sheet;
    bool m_willCustomize = false;
    QPointer<LNNumerationStyleView> m_numerationItem;
    QPointer<LNFiltersView> m_filterItem;
    QPointer<LNFontView> m_fontSizeItem;
    std::unique_ptr<LNFontStyleViewController> m_fontStyleController;
    QPointer<QFrame> m_popover;  // Owned; goes with its controller.
    // The menu item each button that stands for one follows, by button type.
    QHash<int, QPointer<ShortcutMenuItem>> m_followedMenuItems;
    QPointer<QWidget> m_followedTextInput;
    KSScheduler m_scheduler;
};
