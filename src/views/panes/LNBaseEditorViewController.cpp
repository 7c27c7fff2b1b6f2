/*
 * Gives the editor pane's base its out-of-line members, with a paste that ignores its items until
 * overridden.
 */
#include "views/panes/LNBaseEditorViewController.h"

LNBaseEditorViewController::LNBaseEditorViewController(KSOutlineViewController *controller, QWidget *parent)
    : LNBaseOutlineView(controller, parent)
{
}

LNBaseEditorViewController::~LNBaseEditorViewController() = default;

void LNBaseEditorViewController::pasteItemsArray(const KSTreeItemList &items)
{
    Q_UNUSED(items)
}
