/*
 * Hosts a controller's outline widget inside a pane and turns menu commands, shortcuts and toolbar
 * buttons into calls on that controller. One command multiplexer serves all panes: it follows the
 * keyboard focus, finds the pane around the focused widget, and sends validation and execution
 * there. validateMenuItem() decides whether a command is available and what its text says;
 * runCommand() handles expanding and collapsing and passes the rest to handleShortCut(). Both
 * sides ask the same questions, such as leftAction(), so a menu text and its effect agree.
 */
#include "views/panes/LNBaseOutlineView.h"

#include "foundation/controls/KSDesignSupportedButton.h"
#include "views/controllers/KSOutlineViewController.h"
#include "shell/formatting/LNToolbarItemsManager.h"
#include "views/kit/CommandMultiplexer.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/LNShortcutsManager.h"
#include "views/outline/KSOutlineView.h"
#include "views/panes/LNBaseOutlineViewCallBack.h"
#include "views/table/KSTableView.h"

#include <QApplication>
#include <QPointer>

namespace {

// The move of a move command: up, down, increase indent, decrease indent.
KSOutlineMoveDirection directionOfCommand(LNShortcutType type)
{
    // Callers pass only the four move types; any other type would come out as a decrease of the
    // indent.
    switch (type) {
    case LNShortcutTypeMoveUp:
        return KSOutlineMoveDirectionUp;
    case LNShortcutTypeMoveDown:
        return KSOutlineMoveDirectionDown;
    case LNShortcutTypeIncreaseIndent:
        return KSOutlineMoveDirectionIncreaseIndent;
    default:
        return KSOutlineMoveDirectionDecreaseIndent;
    }
}

// The move of a move button: up, down, left (decrease indent), right (increase indent).
LNToolBarItemType itemTypeOfButton(const QObject *button)
{
    // A button without the property yields an empty identifier, which is looked up like any other;
    // only a null button is answered here.
    return button ? LNToolbarItemsManager::itemTypeForIdentifier(button->property("buttonIdentifier").toString())
                  : LNToolBarItemTypeNone;
}

}  // namespace

LNBaseOutlineView::LNBaseOutlineView(KSOutlineViewController *controller, QWidget *parent)
    : QWidget(parent)
    , m_outlineViewController(controller)
{
    Q_ASSERT(controller);
    QWidget *outline = controller->mainView();
    // Setting a parent hides a widget in Qt, so the show() after it is needed for the outline to
    // appear.
    outline->setParent(this);
    outline->show();
}

LNBaseOutlineView::~LNBaseOutlineView()
{
    // The derived pane, which may be the delegate or data source, is already destroyed at this
    // point. Clearing both keeps the controller from calling into it while it is torn down itself.
    m_outlineViewController->setDelegate(nullptr);
    m_outlineViewController->setDataSource(nullptr);
}

void LNBaseOutlineView::setIsActive(bool active)
{
    // The pane's flag and the view's are set together, so change them only through here.
    m_isActive = active;
    m_outlineViewController->view()->setIsActive(active);
}

// ---- questions ----------------------------------------------------------------------------------

bool LNBaseOutlineView::isSearching() const
{
    return m_outlineViewController->view()->isSearching();
}

bool LNBaseOutlineView::isControlUnlocked() const
{
    return m_outlineViewController->isControlUnlocked();
}

bool LNBaseOutlineView::hasSelectedRows() const
{
    // Counts selected rows, whereas hasSelectedItem() asks the model for a current item other than
    // the root.
    return m_outlineViewController->view()->countOfSelectedRows() > 0;
}

bool LNBaseOutlineView::hasSelectedItem() const
{
    // With no row current the model answers its root, which is no row to act on.
    const KSOutlineViewModel *model = m_outlineViewController->model();
    // The answer may be null as well as the root; both count as no selected item.
    const KSTreeItemPtr item = model->_currentSelectedItem();
    return item && item != model->taskTree();
}

bool LNBaseOutlineView::isOutlineItemTitleEditing() const
{
    return m_outlineViewController->isTitleEditing();
}

bool LNBaseOutlineView::isSearchFieldEditing() const
{
    return m_outlineViewController->isSearchFieldEditing();
}

bool LNBaseOutlineView::isSomeFieldEditing() const
{
    return isOutlineItemTitleEditing() || isSearchFieldEditing();
}

// ---- actions ------------------------------------------------------------------------------------

void LNBaseOutlineView::makeFirstResponder()
{
    // The focus goes to the table inside the outline view, not to the pane or the view around it.
    m_outlineViewController->view()->tableView()->setFocus(Qt::OtherFocusReason);
}

void LNBaseOutlineView::startTitleEditing()
{
    // Starting and ending go through the same controller call, so the caller has to know the
    // present state; handleShortCut() checks isSomeFieldEditing() before it chooses.
    m_outlineViewController->beginEndEditing();
}

void LNBaseOutlineView::endEditing()
{
    m_outlineViewController->beginEndEditing();
}

void LNBaseOutlineView::startSearch()
{
    m_outlineViewController->startSearch();
}

void LNBaseOutlineView::shareMainMenuItemSelector(QAction *item)
{
    Q_UNUSED(item)
}

LNBaseOutlineView::LeftAction LNBaseOutlineView::leftAction() const
{
    // Collapsing comes first. On an open group the first press closes it; once
    // canCollapseSelected() is false, the next press goes to the parent, if canMoveSelectionUp()
    // allows.
    if (m_outlineViewController->canCollapseSelected())
        return LeftAction::Collapse;
    if (m_outlineViewController->canMoveSelectionUp())
        return LeftAction::SelectParent;
    return LeftAction::None;
}

void LNBaseOutlineView::moveLeft()
{
    // Asks leftAction() anew, the same question from which validateMenuItem() takes the item's
    // text.
    switch (leftAction()) {
    case LeftAction::Collapse:
        m_outlineViewController->collapseSelected();
        break;
    case LeftAction::SelectParent:
        m_outlineViewController->moveSelectionUp();
        break;
    case LeftAction::None:
        break;
    }
}

void LNBaseOutlineView::moveRight()
{
    m_outlineViewController->expandSelected();
}

void LNBaseOutlineView::moveLeftAndModifySelection()
{
    m_outlineViewController->collapseAll();
}

void LNBaseOutlineView::moveRightAndModifySelection()
{
    m_outlineViewController->expandAll();
}

void LNBaseOutlineView::deleteSelected()
{
    m_outlineViewController->deleteSelected();
}

// ---- menu commands ------------------------------------------------------------------------------

void LNBaseOutlineView::moveSelectionInDirection(KSOutlineMoveDirection direction)
{
    // Tab indents the row whose title is being typed, and the typing goes on (as in any outliner).
    m_outlineViewController->view()->keepTitleEditingThrough(
        [this, direction] { m_outlineViewController->moveSelection(direction); });
}

CommandMultiplexer &LNBaseOutlineView::paneCommands()
{
    // The application owns the multiplexer and deletes it at its own end. The guarded pointer then
    // reads null, and a call under a later application object builds a new one instead of using a
    // dead one.
    static QPointer<CommandMultiplexer> s_commands;
    if (!s_commands) {
        s_commands = new CommandMultiplexer(QCoreApplication::instance());
        // Climbs from the widget through its parents to the nearest pane, so focus in a table or a
        // title field deep inside still finds it. Null when the widget is null or lies outside
        // every pane.
        const auto paneOf = [](QWidget *widget) -> QObject * {
            for (QObject *object = widget; object; object = object->parent()) {
                if (auto *pane = qobject_cast<LNBaseOutlineView *>(object))
                    return pane;
            }
            return nullptr;
        };
        // A plain QCoreApplication has no widget focus and no focusChanged signal to connect to.
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            // The menu bar taking the focus for its keyboard navigation leaves the pane current.
            connect(qApp, &QApplication::focusChanged, s_commands, [paneOf](QWidget *, QWidget *now) {
                s_commands->setCurrent(paneOf(KSCommandDispatcher::focusForCommands(now)));
            });
        }
        // The signal tells only of later changes, so the pane that has the focus already is set
        // once by hand.
        s_commands->setCurrent(paneOf(KSCommandDispatcher::focusForCommands()));
    }
    return *s_commands;
}

void LNBaseOutlineView::addPaneCommand(ShortcutMenuItem *item)
{
    // The casts are unchecked: they rely on paneCommands() making nothing current but what
    // paneOf() found, which is a pane or null.
    paneCommands().addItem(
        item, [](QObject *pane, ShortcutMenuItem *item) { static_cast<LNBaseOutlineView *>(pane)->runCommand(item); },
        [](QObject *pane, ShortcutMenuItem *item) {
            return static_cast<LNBaseOutlineView *>(pane)->validateMenuItem(item);
        });
}

void LNBaseOutlineView::runCommand(ShortcutMenuItem *item)
{
    if (!item)
        return;
    // The four expand and collapse commands are handled only here; handleShortCut() ignores them,
    // so calling it directly does not run them.
    switch (LNShortcutsManager::shortcutTypeByIdentifier(item->itemIdentifier())) {
    case LNShortcutTypeExpandGroup:
        moveRight();
        return;
    case LNShortcutTypeCollapseGroup:
        moveLeft();
        return;
    case LNShortcutTypeExpandAll:
        moveRightAndModifySelection();
        return;
    case LNShortcutTypeCollapseAll:
        moveLeftAndModifySelection();
        return;
    default:
        handleShortCut(item);
        return;
    }
}

void LNBaseOutlineView::handleShortCut(ShortcutMenuItem *item)
{
    if (!item)
        return;
    const LNShortcutType type = LNShortcutsManager::shortcutTypeByIdentifier(item->itemIdentifier());
    switch (type) {
    case LNShortcutTypeMoveUp:
    case LNShortcutTypeMoveDown:
    case LNShortcutTypeIncreaseIndent:
    case LNShortcutTypeDecreaseIndent:
        moveSelectionInDirection(directionOfCommand(type));
        break;
    case LNShortcutTypeBeginEndRowEditing:
        // One command both starts and ends editing. Ending wins, and an active search field counts
        // as editing too; starting needs a current row that is not the root.
        if (isSomeFieldEditing())
            endEditing();
        else if (hasSelectedItem())
            startTitleEditing();
        break;
    case LNShortcutTypeSwitchFocus:
        // The callback is optional; without it the command does nothing, and validateMenuItem()
        // shows it disabled.
        if (m_callBack)
            m_callBack->baseOutlineView_SwitchFocus(this);
        break;
    case LNShortcutTypeDelete:
        m_outlineViewController->deleteSelected();
        break;
    case LNShortcutTypeSearch: {
        // A second Search, while the first one's field is open, takes the focus back to the rows.
        const bool wasSearching = isSearching();
        // The search state is read before this call, because starting the search may change the
        // answer.
        startSearch();
        if (wasSearching)
            makeFirstResponder();
        break;
    }
    case LNShortcutTypeDeselectAll:
        m_outlineViewController->clearSelection();
        break;
    default:
        break;
    }
}

bool LNBaseOutlineView::validateMenuItem(QAction *item)
{
    auto *shortcutItem = qobject_cast<ShortcutMenuItem *>(item);
    // An action that is not a shortcut item cannot be judged here and stays enabled.
    if (!shortcutItem)
        return true;
    const LNShortcutType type = LNShortcutsManager::shortcutTypeByIdentifier(shortcutItem->itemIdentifier());
    const KSOutlineViewController *controller = m_outlineViewController.get();
    switch (type) {
    case LNShortcutTypeMoveUp:
    case LNShortcutTypeMoveDown:
    case LNShortcutTypeIncreaseIndent:
    case LNShortcutTypeDecreaseIndent:
        // Moves stay available during title editing, unlike expanding and collapsing, since
        // moveSelectionInDirection() keeps the typing going.
        return isControlUnlocked() && controller->canMoveItemInDirection(directionOfCommand(type));
    case LNShortcutTypeBeginEndRowEditing: {
        if (!isControlUnlocked())
            return false;
        const bool editing = isSomeFieldEditing();
        // Set only when the content is unlocked; a locked pane leaves the text as it was.
        item->setText(editing ? tr("End Editing") : tr("Begin Row Editing"));
        return editing || hasSelectedItem();
    }
    case LNShortcutTypeExpandGroup:
        return isControlUnlocked() && controller->canExpandSelected() && !isSomeFieldEditing();
    case LNShortcutTypeCollapseGroup: {
        // The text is reset before any return, because an earlier validation may have left "Select
        // Parent Group" on the same item.
        item->setText(tr("Collapse Group"));
        if (!isControlUnlocked())
            return false;
        const LeftAction action = leftAction();
        if (action == LeftAction::SelectParent)
            item->setText(tr("Select Parent Group"));
        // With a closed group inside a parent, the item reads "Select Parent Group" and is
        // enabled, but a title or search field being edited disables it while the text stays.
        return action != LeftAction::None && !isSomeFieldEditing();
    }
    // Their keys (Shift+Right and Shift+Left) select text while a title is edited.
    case LNShortcutTypeExpandAll:
        return isControlUnlocked() && controller->canExpandAll() && !isSomeFieldEditing();
    case LNShortcutTypeCollapseAll:
        return isControlUnlocked() && controller->canCollapseAll() && !isSomeFieldEditing();
    case LNShortcutTypeSwitchFocus:
        // Does not ask for unlocked content, so the focus can leave a locked pane.
        return m_callBack && m_callBack->baseOutlineView_CanSwitchFocus(this);
    case LNShortcutTypeDelete:
        return isControlUnlocked() && controller->canDeleteSelected();
    case LNShortcutTypeSearch:
        return isControlUnlocked() && !isSearchFieldEditing();
    case LNShortcutTypeDeselectAll:
        // Looks at the current item rather than the count of selected rows, and works on locked
        // content too.
        return hasSelectedItem();
    default:
        return true;
    }
}

// ---- toolbar ------------------------------------------------------------------------------------

void LNBaseOutlineView::handleToolBarItem(KSDesignSupportedButton *button)
{
    // Other buttons are left alone here, and toolbarItemEnabledButton() reports them as enabled.
    if (itemTypeOfButton(button) != LNToolBarItemTypeExpandCollapseAll)
        return;
    if (m_outlineViewController->canCollapseAll())
        m_outlineViewController->collapseAll();
    else
        m_outlineViewController->expandAll();
}

bool LNBaseOutlineView::toolbarItemEnabledButton(QObject *toolbarItem, KSDesignSupportedButton *button)
{
    Q_UNUSED(toolbarItem)
    if (itemTypeOfButton(button) != LNToolBarItemTypeExpandCollapseAll)
        return true;
    const KSOutlineViewController *controller = m_outlineViewController.get();
    const bool canExpand = controller->canExpandAll();
    button->setImageName(canExpand ? QStringLiteral("expand") : QStringLiteral("collapse"));
    // When nothing can be expanded or collapsed the button is disabled, as it is while the content
    // is locked.
    return isControlUnlocked() && (canExpand || controller->canCollapseAll());
}

// ---- layout -------------------------------------------------------------------------------------

QRect LNBaseOutlineView::outlineViewFrame() const
{
    // The whole pane in its own coordinates: a pane of 300 by 500 at any position in its window
    // gives QRect(0, 0, 300, 500).
    return rect();
}

void LNBaseOutlineView::layoutOutlineView()
{
    // No layout object manages the outline widget, so its geometry is set by hand. Call this as
    // well when outlineViewFrame() would answer differently without a resize.
    m_outlineViewController->mainView()->setGeometry(outlineViewFrame());
}

void LNBaseOutlineView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs after the base has handled the event; rect() already holds the new size by then.
    layoutOutlineView();
}
