/*
 * Creates the main window controller and passes the window's requests on to it; the QPointer turns
 * null when the controller is deleted, and the requests then do nothing.
 */
#include "LNSplitViewContent.h"

#include "app/menus/LNMenuCommands.h"
#include "app/window/LNSplitView.h"
#include "views/kit/ShortcutMenuItem.h"

// Made without a parent, which the destructor reads as not yet taken.
LNSplitViewContent::LNSplitViewContent()
    : m_controller(new LNSplitView)
{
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


void LNSplitViewContent::setDividerLineColor(const QColor &color)
{
    if (m_controller)
        m_controller->setDividerLineColor(color);
}

void LNSplitViewContent::validateToolbarItems()
{
    if (m_controller)
        m_controller->editorNeedsToolBarUpdate();
}
