#include "LNSplitViewContent.h"

#include "app/menus/LNMenuCommands.h"
#include "app/toolbar/LNToolBar.h"
#include "app/window/LNSplitView.h"
#include "views/kit/ShortcutMenuItem.h"

LNSplitViewContent::LNSplitViewContent()
    : m_controller(new LNSplitView)
{
    m_controller->setTb_delegate(this);
}

LNSplitViewContent::~LNSplitViewContent()
{
    // Never taken by a window: nobody else deletes it.
    if (m_controller && !m_controller->parent())
        delete m_controller.data();
}

QWidget *LNSplitViewContent::widget()
{
    return m_controller;
}

void LNSplitViewContent::stopEditing()
{
    if (m_controller)
        m_controller->stopEditing();
}

void LNSplitViewContent::handleGlobalShortCut(ShortcutMenuItem *item)
{
    if (m_controller)
        m_controller->handleGlobalShortCut(item);
}

bool LNSplitViewContent::validateMenuItem(ShortcutMenuItem *item)
{
    return m_controller && m_controller->validateMenuItem(item);
}

void LNSplitViewContent::editor_setNumerationStyle(int style)
{
    if (m_controller)
        m_controller->editor_setNumerationStyle(style);
}

void LNSplitViewContent::showSystemPreferences()
{
    if (m_controller)
        m_controller->showSystemPreferences();
}

void LNSplitViewContent::manager_addDocument()
{
    if (m_controller)
        m_controller->manager_addDocument();
}

void LNSplitViewContent::manager_addFolder()
{
    if (m_controller)
        m_controller->manager_addFolder();
}

void LNSplitViewContent::manager_deleteSelected()
{
    if (m_controller)
        m_controller->manager_deleteSelected();
}

void LNSplitViewContent::userDidChangeManagerSize()
{
    if (m_controller)
        m_controller->userDidChangeManagerSize();
}

void LNSplitViewContent::setDividerLineColor(const QColor &color)
{
    if (m_controller)
        m_controller->setDividerLineColor(color);
}

void LNSplitViewContent::validateToolbarItems()
{
    if (LNToolBar *toolBar = m_controller ? m_controller->menuCommands()->toolBar() : nullptr)
        toolBar->validateVisibleItems();
}
