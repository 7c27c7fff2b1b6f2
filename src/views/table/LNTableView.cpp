/*
 * Keeps plain Tab presses from reaching the base table and decides when the two selection commands
 * are enabled. The answer is worked out afresh on each call from the lock state, the row count and
 * the selection.
 */
#include "LNTableView.h"

#include "views/kit/LNShortcutsManager.h"
#include "views/kit/ShortcutMenuItem.h"
#include "views/table/KSTableViewHitTestDataSource.h"

#include <QKeyEvent>

namespace {

constexpr qint64 TableBackspaceKeyCode = 51;

}  // namespace

LNTableView::LNTableView(QWidget *parent)
    : KSTableView(parent)
{
}

QList<qint64> LNTableView::enableKeyCode() const
{
    return {TableBackspaceKeyCode};
}

bool LNTableView::validateMenuItem(QAction *item)
{
    const auto *shortcutItem = qobject_cast<const ShortcutMenuItem *>(item);
    if (!shortcutItem)
        return true;
    const LNShortcutType type = LNShortcutsManager::shortcutTypeByIdentifier(shortcutItem->itemIdentifier());
    if (type != LNShortcutTypeSelectAll && type != LNShortcutTypeDeselectAll)
        return true;
    // A table without a data source shows what it is given.
    const bool unlocked = !hitTestDataSource() || hitTestDataSource()->tableViewIsUnlocked(this);
    if (!unlocked || numberOfRootChildren() == 0)
        return false;
    // "Select all" stays enabled even when every row is selected already; without a selection
    // model there is nothing to deselect.
    return type == LNShortcutTypeSelectAll || (selectionModel() && selectionModel()->hasSelection());
}

bool LNTableView::event(QEvent *event)
{
    // Caught here because QWidget::event would turn Tab into a focus change.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Shift is left out of the mask because Shift+Tab arrives as Backtab with Shift set.
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            event->accept();
            return true;
        }
    }
    return KSTableView::event(event);
}
