// The main window controller's part in the menu commands and the toolbar: it owns the commands,
// which the main menu's items are connected to, and keeps the toolbar in step with the open
// document.
#include "app/window/LNSplitView.h"

#include "app/menus/LNMenuCommands.h"
#include "app/toolbar/LNToolBar.h"
#include "app/toolbar/LNToolBarButton.h"
#include "app/window/LNSplitViewCommandsHost.h"
#include "model/document/DMDocument.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/panes/LNEditorViewController.h"

LNMenuCommands *LNSplitView::menuCommands() const
{
    return m_menuCommands;
}

void LNSplitView::switchFontStyle(quint64 bits)
{
    m_menuCommands->switchFontStyle(bits);
}

bool LNSplitView::isFontStyleWithTypeEnabled(quint64 bits) const
{
    return m_menuCommands->isFontStyleWithTypeEnabled(bits);
}

void LNSplitView::configureToolBarItems()
{
    // The commands that the window's toolbar and main menu are built on; the toolbar gives its
    // buttons their images as it is made, and the focus is followed by focusChanged.
    m_commandsHost = new LNSplitViewCommandsHost(this);
    m_menuCommands = new LNMenuCommands(m_commandsHost, m_commandsHost);
}

void LNSplitView::configureMultipleMenus()
{
    // Nothing while the window has no main menu yet: building the menu builds its value menus.
    m_menuCommands->configureMultipleMenus();
}

void LNSplitView::updateToolBarControls(const std::shared_ptr<DMDocument> &document)
{
    LNToolBar *toolBar = m_menuCommands->toolBar();
    if (!toolBar || !document)
        return;
    toolBar->numerationItem()->setCurrentNumerationStyle(KSNumerationStyle(document->numerationStyle()));
    toolBar->filterItem()->setHideCheckHideUnchecked(document->hideCheckedElements(), document->hideUncheckedElements());
    toolBar->fontSizeItem()->setFontSize(document->fontSize());
}

void LNSplitView::editorNeedsToolBarUpdate()
{
    if (LNToolBar *toolBar = m_menuCommands->toolBar())
        toolBar->validateVisibleItems();
}

void LNSplitView::updateAddButtonsForOpenDocument()
{
    LNToolBar *toolBar = m_menuCommands->toolBar();
    if (!toolBar)
        return;
    const bool unlocked = isUnlockedDocumentOpen();
    if (LNToolBarButton *addRow = toolBar->buttonForType(LNToolBarItemTypeAddRow))
        addRow->setEnabled(unlocked);
    if (LNToolBarButton *addAunt = toolBar->buttonForType(LNToolBarItemTypeAddAunt))
        addAunt->setEnabled(unlocked && m_editorViewController->editorOutlineViewController()->canAddItemWithOption(
                                            KSAddItemOptionAunt));
    if (LNToolBarButton *addChild = toolBar->buttonForType(LNToolBarItemTypeAddChild))
        addChild->setEnabled(m_editorViewController->hasSelectedRows());
    // The rest of the toolbar follows the new document once it has settled.
    toolBar->validateVisibleItems();
}
