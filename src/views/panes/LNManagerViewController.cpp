/*
 * Joins the folder tree's controller with a search field above it and stands between them and the
 * rest of the window. Commands are passed to the controller, after ending a filtered search when a
 * new item has to be seen. Text from the field goes to both the tree and its model, which each
 * keep a copy that other code reads. In the other direction the pane is the controller's data
 * source, naming the open document, and hands title, sync and search reports on to its own
 * delegates.
 */
#include "LNManagerViewController.h"

#include "editing/folders/LNFileManagerViewModel.h"
#include "model/document/DMDocument.h"
#include "views/folders/LNFileManagerOutlineView.h"
#include "views/kit/LNShortcutsManager.h"
#include "views/kit/ShortcutMenuItem.h"
#include "views/panes/LNFileManagerViewController.h"
#include "views/panes/LNManagerViewControllerProtocols.h"
#include "views/search/LNManagerSearchViewDesignSupported.h"
#include "views/table/KSTableView.h"
#include "views/table/LNScroller.h"

#include <QResizeEvent>

namespace {

// The field's top and height are used once, in the constructor; later layouts read both back from
// the widget.
constexpr int SearchFieldY = 4;
constexpr int SearchFieldHeight = 22;
constexpr int HiddenSearchFieldWidth = 80;

// Any style other than the dark one gets the light colour; gridColor() follows the same rule.
QColor backgroundColor(KSDesignStyle style)
{
    return style == KSDesignStyleDark ? QColor(0x3B, 0x47, 0x50) : QColor(0xF9, 0xF9, 0xF9);
}

QColor gridColor(KSDesignStyle style)
{
    return style == KSDesignStyleDark ? QColor(0x35, 0x40, 0x48) : QColor(0xE7, 0xE7, 0xE7);
}

}  // namespace

LNManagerViewController::LNManagerViewController(KSDocumentManager *store, QWidget *parent)
    : LNBaseManagerViewController(new LNFileManagerViewController(store), parent)
    , m_searchView(new LNManagerSearchViewDesignSupported(this))
{
    LNFileManagerViewController *controller = fileManagerController();
    // The cast picks the interface that the controller's fileManagerDataSource() looks for.
    // Without a data source, checkSelection() and the share menu would find no open document.
    controller->setDataSource(static_cast<LNFileManagerViewControllerDataSource *>(this));
    LNFileManagerOutlineView *tree = controller->view();
    // A focus given to the pane (the search field's Escape gives it) reaches the rows.
    setFocusProxy(tree->tableView());

    LNScroller *vertical = LNScroller::verticalScroller();
    vertical->setSeparatorHidden(false);
    tree->setVerticalScroller(vertical);
    tree->setHorizontalScroller(LNScroller::horizontalScroller());

    // A starting size only: layoutSearchView() sets the real width on each resize.
    m_searchView->setGeometry(kSearchFieldMargin, SearchFieldY, HiddenSearchFieldWidth, SearchFieldHeight);
    m_searchView->setDelegate(this);
    // Needed for the palette's window colour, set in applyDesignStyle(), to be painted behind the
    // field.
    setAutoFillBackground(true);
    // Last, so the tree and the field are in place when a style is applied.
    registerDesignItem();
}

LNManagerViewController::~LNManagerViewController()
{
    // Keeps the search view from calling back into a pane that is being destroyed.
    m_searchView->setDelegate(nullptr);
}

// ---- layout and style ----------------------------------------------------------------------------

QRect LNManagerViewController::outlineViewFrame() const
{
    // Only the top edge moves down, so the tree loses exactly the strip's height and keeps the
    // full width.
    return rect().adjusted(0, kSearchStripHeight, 0, 0);
}

void LNManagerViewController::resizeEvent(QResizeEvent *event)
{
    LNBaseManagerViewController::resizeEvent(event);
    layoutSearchView();
}

void LNManagerViewController::layoutSearchView()
{
    // Too narrow a pane hides the field and gives it a fixed width. The subtraction is used only
    // when the pane is wide enough; in a pane narrower than both margins it would go below zero.
    const bool fits = width() >= kSearchFieldMinimumPaneWidth;
    const int fieldWidth = fits ? width() - 2 * kSearchFieldMargin : HiddenSearchFieldWidth;
    m_searchView->setGeometry(kSearchFieldMargin, m_searchView->y(), fieldWidth, m_searchView->height());
    m_searchView->setVisible(fits);
}

void LNManagerViewController::applyDesignStyle(KSDesignStyle style)
{
    const QColor background = backgroundColor(style);
    LNFileManagerViewController *controller = fileManagerController();
    LNFileManagerOutlineView *tree = controller->view();
    tree->setTableViewBackgroundColor(background);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
    tree->tableView()->setGridColor(gridColor(style));
    // The colours are set first, so the rows made by the reload already use them.
    tree->prepareForReloadData();
    controller->reloadData();
}

// ---- hooks of the base ---------------------------------------------------------------------------

KSTreeItemPtr LNManagerViewController::itemById(const QString &id) const
{
    // The whole tree: a document inside a closed folder or hidden by the search is still there.
    const KSTreeItemPtr root = fileManagerController()->model()->taskTree();
    return root ? root->itemByID(id) : nullptr;
}

void LNManagerViewController::selectRowWithItemID(const QString &id)
{
    fileManagerController()->view()->selectRowWithItemID(id);
}

void LNManagerViewController::checkOpenItemOnSelected()
{
    fileManagerController()->checkSelection();
}

bool LNManagerViewController::isSearching() const
{
    // A field that is active but still empty counts as searching. isSearchEmpty() looks only at
    // the filter text, so both can be true at once.
    return m_searchView->isActive() || fileManagerController()->view()->isSearching();
}

void LNManagerViewController::startSearch()
{
    m_searchView->startSearching();
}

bool LNManagerViewController::isSearchEmpty() const
{
    return fileManagerController()->view()->filteredString().isEmpty();
}

void LNManagerViewController::clearSearchIfNeed()
{
    // An active field without text is left alone here; fileManagerViewControllerBreakSearch() is
    // the one that closes it.
    if (!isSearchEmpty())
        m_searchView->stopSearching();
}

bool LNManagerViewController::validateMenuItem(QAction *item)
{
    // Items of other kinds carry no shortcut identifier to judge by and stay enabled.
    auto *shortcutItem = qobject_cast<ShortcutMenuItem *>(item);
    if (!shortcutItem)
        return true;
    switch (LNShortcutsManager::shortcutTypeByIdentifier(shortcutItem->itemIdentifier())) {
    // Matches the controller, whose canCopy() is always false.
    case LNShortcutTypeCopy:
        return false;
    // Cut and paste move documents and folders.
    case LNShortcutTypeCut:
        return fileManagerController()->canCut();
    case LNShortcutTypePaste:
        return fileManagerController()->canPaste();
    default:
        return LNBaseManagerViewController::validateMenuItem(item);
    }
}

// ---- commands ------------------------------------------------------------------------------------

void LNManagerViewController::addItem()
{
    // A new row might not match the filter text and would then be hidden while its title is to be
    // edited.
    clearSearchIfNeed();
    // Reset before the call, because outlineItemAdded() may set the flag while the item is being
    // added. Resetting it afterwards would lose that report.
    m_wasAddedNewItem = false;
    fileManagerController()->addItem();
}

void LNManagerViewController::addGroup()
{
    clearSearchIfNeed();
    // Same order as in addItem(), for the same reason.
    m_wasAddedNewItem = false;
    fileManagerController()->addGroup();
}

void LNManagerViewController::duplicateSelected()
{
    fileManagerController()->duplicateSelected();
}

bool LNManagerViewController::canDuplicate() const
{
    return fileManagerController()->canDuplicate();
}

void LNManagerViewController::sendDocumentByIDToMail(const QString &id)
{
    fileManagerController()->sendDocumentByIDToMail(id);
}

void LNManagerViewController::showPasswordControl(LNPasswordControlType type,
                                                  const QString &id)
{
    fileManagerController()->showPasswordControl(type, id);
}

void LNManagerViewController::shareMainMenuItemSelector(QAction *item)
{
    fileManagerController()->shareMainMenuItemSelector(item);
}

// ---- the controller's reports and questions ------------------------------------------------------

std::shared_ptr<DMDocument> LNManagerViewController::fileManagerViewControllerOpenedDoc()
{
    return currentOpenDocument();
}

void LNManagerViewController::outlineItemAdded(KSOutlineViewController *, const KSTreeItemPtr &)
{
    m_wasAddedNewItem = true;
}

void LNManagerViewController::fileManagerDidFinishFirstTitleEditing(
    LNFileManagerViewController *, const std::shared_ptr<DMDocument> &)
{
    // The message goes out before the flag is cleared, so during it m_wasAddedNewItem still tells
    // a new item's title from an old one's.
    if (LNBaseManagerViewControllerDelegate *delegate = this->delegate())
        delegate->manager_didFinishTitleEditing(this);
    m_wasAddedNewItem = false;
}

void LNManagerViewController::fileManagerViewController_didStartSync(LNFileManagerViewController *)
{
    // The sync delegate is optional and separate from the pane's main delegate.
    if (m_syncDelegate)
        m_syncDelegate->managerViewController_DidStartSync(this);
}

void LNManagerViewController::managerDidFinishSync(LNFileManagerViewController *,
                                                                               const std::optional<KSError> &error)
{
    if (m_syncDelegate)
        m_syncDelegate->managerPaneDidFinishSync(this, error);
}

void LNManagerViewController::fileManagerViewControllerBreakSearch()
{
    // The controller calls this only while the model's filter is empty, so a search with text is
    // not ended from there.
    if (m_searchView->isActive())
        m_searchView->stopSearching();
}

// ---- the search field ----------------------------------------------------------------------------

void LNManagerViewController::searchViewSearchStringChanged(LNSearchView *, const QString &text)
{
    LNFileManagerViewController *controller = fileManagerController();
    LNFileManagerOutlineView *tree = controller->view();
    // Empty text ends the search state and clears both filters. The tree's copy is read by
    // isSearchEmpty() and by the controller's test for moves, the model's by
    // modelProposesDocument(), so the two must be set together.
    tree->setIsSearching(!text.isEmpty());
    tree->setFilteredString(text);
    controller->model()->setFilteredString(text);
}

bool LNManagerViewController::searchViewShouldMoveForward(LNSearchView *)
{
    // Moves the tree's selection from within the search field. The answer is true even when there
    // is no further row to select.
    fileManagerController()->view()->selectNextRow();
    return true;
}

bool LNManagerViewController::searchViewShouldMoveBack(LNSearchView *)
{
    fileManagerController()->view()->selectPreviousRow();
    return true;
}
