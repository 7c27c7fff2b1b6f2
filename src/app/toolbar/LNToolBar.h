// The main window's toolbar: its buttons, the three formatting boxes (numbering style, row filter,
// font size) and the font-style popover; what a click does, when each button is enabled and what
// its tool tip says.
//
// Icons only, in one fixed size, neither movable nor floatable; Qt has no customization palette,
// so every item is always shown (willCustomize stays false). A button maps to a menu command
// (shortcutTypeForToolBarItemType) for its tool tip, "Undo (Cmd+Z)", and for undo and redo also
// for its enabled state. The moves, expand/collapse all and delete act on the focused pane.
//
// Validation is debounced per item: each request for an item replaces its pending one and the
// item is validated 0.1 s after the last request. Requests come after every key and mouse
// release, on every focus change and from validateVisibleItems (the window asks on document
// changes and when the editor reports that the toolbar needs updating).
//
// Main thread only.
#pragma once

#include "foundation/design/KSDesignStyleSuportedProtocol.h"
#include "platform/KSScheduler.h"
#include "views/formatting/LNFilteresView.h"
#include "views/formatting/LNFontView.h"
#include "views/formatting/LNNumerationStyleView.h"
#include "views/formatting/LNToolBarItemType.h"
#include "views/kit/LNShortcutType.h"

#include <QHash>
#include <QPointer>
#include <QToolBar>

#include <memory>

class LNCommandsHost;
class LNFontStyleViewController;
class LNMenuCommands;
class LNToolBarButton;
class QFrame;
class ShortcutMenuItem;

class LNToolBar : public QToolBar,
                  public LNNumerationStyleViewDelegate,
                  public LNFilteresViewDelegate,
                  public LNFontViewDelegate,
                  public KSDesignStyleSuportedProtocol
{
    Q_OBJECT
public:
    // Builds the items and becomes the commands' toolbar. `commands` is not owned and outlives
    // the toolbar.
    explicit LNToolBar(LNMenuCommands *commands, QWidget *parent = nullptr);
    ~LNToolBar() override;

    // Set while a customization palette opens; there is none here.
    bool willCustomize() const { return false; }

    // The item of a button type (its button is the item's widget), null for none.
    QAction *itemForType(LNToolBarItemType type) const;
    LNToolBarButton *buttonForType(LNToolBarItemType type) const;
    LNNumerationStyleView *numerationItem() const;
    LNFilteresView *filterItem() const;
    LNFontView *fontSizeItem() const;

    // ---- validation -----------------------------------------------------------------------------
    // Requests the validation of every visible item.
    void validateVisibleItems();
    // Requests the item's validation 0.1 s from now, in place of a pending request; answers yes.
    bool validateToolbarItem(QAction *item);
    // Enables and fills the item's button or box now.
    void validateItem(QAction *item);
    // Whether the button is enabled; also sets its tool tip (and the check button's image).
    bool toolbarItemEnabledButton(QAction *item, LNToolBarButton *button);
    // "Font Style" for the font-style button; else the tool tip of the button's command's menu
    // item, validated; else "".
    QString toolTipeForToolBarItemType(LNToolBarItemType type);
    // The validated menu item of the button's command; for expand/collapse all, "Expand all"
    // while it is enabled, else "Collapse all".
    ShortcutMenuItem *validMenuItemWithToolBarType(LNToolBarItemType type);
    // The command of a button type; none for the font-style button and for numbers of no type.
    static LNShortcutType shortcutTypeForToolBarItemType(int type);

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
    void filtersViewChangedHideChekedHideUnchecked(bool hideChecked, bool hideUnchecked) override;
    void fontViewDidChageFontSize(qint64 size) override;

    // The bar's background in the style's colours; the buttons and boxes restyle themselves.
    void applyDesignStyle(KSDesignStyle style) override;

    // The window's context menu for the toolbar: showing or hiding it, nothing else. The caller
    // owns the menu.
    QMenu *createPopupMenu(QWidget *parent = nullptr) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LNToolBarButton *addButton(const char *identifier, const char *image);
    void addBox(QWidget *box);
    void showFontPopover(LNToolBarButton *button);
    LNCommandsHost *host() const;

    QPointer<LNMenuCommands> m_commands;  // Not owned; the window's controller may go first.
    QHash<int, QAction *> m_items;  // by button type; owned by the toolbar
    QPointer<LNNumerationStyleView> m_numerationItem;
    QPointer<LNFilteresView> m_filterItem;
    QPointer<LNFontView> m_fontSizeItem;
    std::unique_ptr<LNFontStyleViewController> m_fontStyleController;
    QPointer<QFrame> m_popover;  // Owned; goes with its controller.
    KSScheduler m_scheduler;
};
