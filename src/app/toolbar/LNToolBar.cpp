#include "app/toolbar/LNToolBar.h"

#include "app/menus/LNCommandsHost.h"
#include "app/menus/LNMenuCommands.h"
#include "app/toolbar/LNToolBarButton.h"
#include "app/toolbar/ToolbarImages.h"
#include "model/document/DMDocument.h"
#include "platform/KSUndoManager.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/formatting/LNFontStyleViewController.h"
#include "views/formatting/LNToolbarItemsManager.h"
#include "views/kit/LNShortcutsManager.h"
#include "views/kit/MenuItemShortcut.h"
#include "views/kit/ShortcutMenuItem.h"
#include "views/panes/LNBaseOutlineView.h"

#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// The command of each button type, indexed by the type (index 0 is no type).
const LNShortcutType commandOfType[] = {
    LNShortcutTypeNone,
    LNShortcutTypeEditNote,
    LNShortcutTypePrint,
    LNShortcutTypeOpen,
    LNShortcutTypeExport,
    LNShortcutTypeDuplicate,
    LNShortcutTypeSendByEmail,
    LNShortcutTypeCut,
    LNShortcutTypeCopy,
    LNShortcutTypePaste,
    LNShortcutTypeBack,
    LNShortcutTypeForward,
    LNShortcutTypeSearch,
    LNShortcutTypeMoveUp,
    LNShortcutTypeMoveDown,
    LNShortcutTypeDecreaseIndent,
    LNShortcutTypeIncreaseIndent,
    LNShortcutTypeAddNewRow,
    LNShortcutTypeAddChildRow,
    LNShortcutTypeAddAuntRow,
    LNShortcutTypeExpandAll,
    LNShortcutTypeCheckUncheckAllRows,
    LNShortcutTypeUndo,
    LNShortcutTypeRedo,
    LNShortcutTypeNewFolder,
    LNShortcutTypeNewOutline,
    LNShortcutTypeDelete,
};
static_assert(std::size(commandOfType) == LNToolBarItemTypeDelete + 1);

// The buttons in toolbar order, with their images. Left (decrease indent) and right (increase
// indent) keep the image names they have always had; the images show what each button does.
struct ButtonEntry
{
    const char *identifier;  // nullptr: a separator
    const char *image;
};
const ButtonEntry buttonEntries[] = {
    {"addDocument", "add_file"}, {"addFolder", "add_folder"}, {nullptr, nullptr},
    {"open", "open"}, {"export", "export"}, {"print", "print"}, {"email", "mail"}, {"duplicate", "duplicate"},
    {nullptr, nullptr},
    {"undo", "undo"}, {"redo", "redo"}, {"cut", "cut"}, {"copy", "copy"}, {"paste", "paste"}, {nullptr, nullptr},
    {"addRow", "add_new_row"}, {"addChild", "add_child"}, {"addAunt", "add_aunt"}, {"delete", "delete"},
    {nullptr, nullptr},
    {"up", "move_up"}, {"down", "move_down"}, {"left", "increase_indent"}, {"right", "decrease_indent"},
    {"expandColapseAll", "expand"}, {"checkUncheckAll", "check"}, {nullptr, nullptr},
    {"comment", "comment"}, {"fontStyle", "font"},
};
const ButtonEntry navigationEntries[] = {
    {"back", "prev"}, {"forward", "next"}, {"search", "search_tb"},
};

constexpr int validationDelay = 100;  // milliseconds after the last request

// The pane whose buttons the moves, expand/collapse all and delete are: the manager pane while it
// has the focus, else the editor pane.
LNBaseOutlineView *focusedPane(const LNCommandsHost *window)
{
    return window->firstResonderView() == LNResponderStateManager ? window->managerPane() : window->editorPane();
}

QString itemKey(const QAction *item)
{
    return QString::number(quintptr(item), 16);
}

}  // namespace

LNToolBar::LNToolBar(LNMenuCommands *commands, QWidget *parent)
    : QToolBar(parent)
    , m_commands(commands)
    , m_scheduler(this)
{
    Q_ASSERT(commands);
    ensureToolbarImagesLoaded();
    setObjectName(QStringLiteral("LNToolBar"));
    setWindowTitle(tr("Toolbar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(22, 22));

    for (const ButtonEntry &entry : buttonEntries) {
        if (entry.identifier)
            addButton(entry.identifier, entry.image);
        else
            addSeparator();
    }
    m_numerationItem = new LNNumerationStyleView;
    m_fontSizeItem = new LNFontView;
    m_filterItem = new LNFilteresView;
    addBox(m_numerationItem);
    addBox(m_fontSizeItem);
    addBox(m_filterItem);
    addSeparator();
    for (const ButtonEntry &entry : navigationEntries)
        addButton(entry.identifier, entry.image);
    buttonForType(LNToolBarItemTypeExpandColapseAll)->setAlternativeImageName(QStringLiteral("collapse"));
    buttonForType(LNToolBarItemTypeCheckUncheckAll)->setAlternativeImageName(QStringLiteral("uncheck"));

    m_numerationItem->setDelegate(this);
    m_filterItem->setDelegate(this);
    m_fontSizeItem->setDelegate(this);

    setAutoFillBackground(true);
    registerDesignItem();
    m_commands->setToolBar(this);
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &LNToolBar::validateVisibleItems);
    validateVisibleItems();
}

LNToolBar::~LNToolBar()
{
    hideFontPopover();
}

LNCommandsHost *LNToolBar::host() const
{
    return m_commands->host();
}

LNToolBarButton *LNToolBar::addButton(const char *identifier, const char *image)
{
    auto *button = new LNToolBarButton(QString::fromLatin1(identifier));
    button->setImageName(QString::fromLatin1(image));
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        // One click is one user command: one undo step whatever it changes.
        KSUndoManager::UserCommandScope command;
        handleToolBar(button);
    });
    QAction *item = addWidget(button);
    item->setObjectName(QString::fromLatin1(identifier));
    const LNToolBarItemType type = LNToolbarItemsManager::itemTypeForIdentifire(button->buttonIdentifire());
    if (type != LNToolBarItemTypeNone)
        m_items.insert(type, item);
    return button;
}

void LNToolBar::addBox(QWidget *box)
{
    box->resize(box->sizeHint());
    box->setFixedSize(box->sizeHint());
    addWidget(box);
}

QAction *LNToolBar::itemForType(LNToolBarItemType type) const
{
    return m_items.value(type);
}

LNToolBarButton *LNToolBar::buttonForType(LNToolBarItemType type) const
{
    QAction *item = itemForType(type);
    return item ? qobject_cast<LNToolBarButton *>(widgetForAction(item)) : nullptr;
}

LNNumerationStyleView *LNToolBar::numerationItem() const
{
    return m_numerationItem;
}

LNFilteresView *LNToolBar::filterItem() const
{
    return m_filterItem;
}

LNFontView *LNToolBar::fontSizeItem() const
{
    return m_fontSizeItem;
}

QFrame *LNToolBar::popover() const
{
    return m_popover;
}

LNShortcutType LNToolBar::shortcutTypeForToolBarItemType(int type)
{
    return type > 0 && type < int(std::size(commandOfType)) ? commandOfType[type] : LNShortcutTypeNone;
}

// ---- validation ---------------------------------------------------------------------------------

void LNToolBar::validateVisibleItems()
{
    for (QAction *item : actions()) {
        if (item->isVisible() && widgetForAction(item))
            validateToolbarItem(item);
    }
}

bool LNToolBar::validateToolbarItem(QAction *item)
{
    m_scheduler.after(itemKey(item), validationDelay, [this, item = QPointer<QAction>(item)] {
        if (item)
            validateItem(item);
    });
    return true;
}

void LNToolBar::validateItem(QAction *item)
{
    if (!m_commands)
        return;
    const bool allEnabled = willCustomize();
    QWidget *view = widgetForAction(item);
    if (!view)
        return;
    LNCommandsHost *window = host();
    const bool unlocked = window->isUnlockedDocumentOpen();
    const std::shared_ptr<DMDocument> document = window->selectedDocument();

    if (auto *button = qobject_cast<LNToolBarButton *>(view)) {
        button->setEnabled(allEnabled || toolbarItemEnabledButton(item, button));
    } else if (view == m_numerationItem) {
        // A locked document's boxes keep what they show.
        if (unlocked)
            m_numerationItem->setCurrentNumerationStyle(KSNumerationStyle(document->numerationStyle()));
        else if (!document)
            m_numerationItem->setCurrentNumerationStyle(KSNumerationStyleNone);
        m_numerationItem->setToolTip(tr("Numbering style"));
        m_numerationItem->setEnabled(unlocked);
    } else if (view == m_filterItem) {
        if (unlocked)
            m_filterItem->setHideCheckHideUncheked(document->hideCheckedEnements(), document->hideUncheckedEnements());
        else if (!document)
            m_filterItem->setHideCheckHideUncheked(false, false);
        m_filterItem->setToolTip(tr("Filter"));
        m_filterItem->setEnabled(unlocked);
    } else if (view == m_fontSizeItem) {
        if (unlocked)
            m_fontSizeItem->setFontSize(document->fontSize());
        else if (!document)
            m_fontSizeItem->setFontSize(window->appSettingsFontSize());
        m_fontSizeItem->setToolTip(tr("Font Size"));
        m_fontSizeItem->setEnabled(unlocked);
    } else {
        for (LNToolBarButton *button : view->findChildren<LNToolBarButton *>(Qt::FindDirectChildrenOnly))
            button->setEnabled(allEnabled || toolbarItemEnabledButton(item, button));
    }
}

bool LNToolBar::toolbarItemEnabledButton(QAction *item, LNToolBarButton *button)
{
    const LNToolBarItemType type = LNToolbarItemsManager::itemTypeForIdentifire(button->buttonIdentifire());
    button->setToolTip(toolTipeForToolBarItemType(type));

    LNCommandsHost *window = host();
    const bool unlocked = window->isUnlockedDocumentOpen();
    const std::shared_ptr<DMDocument> document = window->selectedDocument();
    LNEditorOutlineViewController *outline = window->outlineController();
    const bool editorHasFocus = window->firstResonderView() == LNResponderStateEditor;

    switch (type) {
    case LNToolBarItemTypeComment:
        return !outline->isNoteEditing() && unlocked && window->editorPane()->hasSelectedItem();
    case LNToolBarItemTypePrint:
    case LNToolBarItemTypeExport:
    case LNToolBarItemTypeEmail:
    case LNToolBarItemTypeAddRow:
    case LNToolBarItemTypeFontStyle:
        return unlocked;
    case LNToolBarItemTypeDuplicate:
        return window->managerCanDuplicate();
    case LNToolBarItemTypeCut:
        return unlocked && outline->canCut() && editorHasFocus;
    case LNToolBarItemTypeCopy:
        return unlocked && outline->canCopy() && editorHasFocus;
    case LNToolBarItemTypePaste:
        return unlocked && outline->canPaste() && editorHasFocus;
    case LNToolBarItemTypeBack:
        return window->editorCanBack() && window->managerIsSearchEmpty();
    case LNToolBarItemTypeForward:
        return window->editorCanForward() && window->managerIsSearchEmpty();
    case LNToolBarItemTypeSearch:
        return document && document->isUnLocked();
    case LNToolBarItemTypeUp:
    case LNToolBarItemTypeDown:
    case LNToolBarItemTypeLeft:
    case LNToolBarItemTypeRight:
    case LNToolBarItemTypeExpandColapseAll:
    case LNToolBarItemTypeDelete:
        return focusedPane(window)->toolbarItemEnabledButton(item, button);
    case LNToolBarItemTypeAddChild:
        return unlocked && outline->canAddItemWithOption(KSAddItemOptionChild);
    case LNToolBarItemTypeAddAunt:
        return unlocked && outline->canAddItemWithOption(KSAddItemOptionAunt);
    case LNToolBarItemTypeCheckUncheckAll: {
        button->setImageName(QStringLiteral("check"));
        if (!unlocked || !document->showCheckBox())
            return false;
        if (outline->canCheckAll())
            return true;
        if (!outline->canUncheckAll())
            return false;
        button->setImageName(QStringLiteral("uncheck"));
        return true;
    }
    case LNToolBarItemTypeUndo:
    case LNToolBarItemTypeRedo: {
        const ShortcutMenuItem *menuItem = validMenuItemWithToolBarType(type);
        return menuItem && menuItem->isEnabled();
    }
    default:
        return true;
    }
}

QString LNToolBar::toolTipeForToolBarItemType(LNToolBarItemType type)
{
    if (type == LNToolBarItemTypeFontStyle)
        return tr("Font Style");
    if (shortcutTypeForToolBarItemType(type) == LNShortcutTypeNone)
        return {};
    const ShortcutMenuItem *item = validMenuItemWithToolBarType(type);
    return item ? MenuItemShortcut::toolTipText(item) : QString();
}

ShortcutMenuItem *LNToolBar::validMenuItemWithToolBarType(LNToolBarItemType type)
{
    if (type == LNToolBarItemTypeExpandColapseAll) {
        ShortcutMenuItem *expand = m_commands->validMenuItemWithShortCutType(LNShortcutTypeExpandAll);
        if (expand && expand->isEnabled())
            return expand;
        return m_commands->validMenuItemWithShortCutType(LNShortcutTypeCollapseAll);
    }
    return m_commands->validMenuItemWithShortCutType(shortcutTypeForToolBarItemType(type));
}

bool LNToolBar::eventFilter(QObject *watched, QEvent *event)
{
    // What a key or a click changed shows on the buttons once the burst of events is over.
    if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease) {
        if (watched->isWidgetType())
            validateVisibleItems();
    }
    return QToolBar::eventFilter(watched, event);
}

// ---- clicks -------------------------------------------------------------------------------------

void LNToolBar::handleToolBar(LNToolBarButton *button)
{
    hideFontPopover();
    if (!button || !m_commands)
        return;
    LNCommandsHost *window = host();
    LNEditorOutlineViewController *outline = window->outlineController();
    const std::shared_ptr<DMDocument> document = window->selectedDocument();
    const LNToolBarItemType type = LNToolbarItemsManager::itemTypeForIdentifire(button->buttonIdentifire());

    switch (type) {
    case LNToolBarItemTypeComment:
        window->editorPane()->makeFirstResponder();
        window->editorAddNoteForSelectedItem();
        return;
    case LNToolBarItemTypePrint:
        window->printSelectedDocument();
        return;
    case LNToolBarItemTypeOpen:
        window->showOpenDocumentDialog();
        return;
    case LNToolBarItemTypeExport:
        // As the Export command: the file written is the document as it is now.
        window->saveModifiedDocs();
        window->editorSaveWithType(4);
        return;
    case LNToolBarItemTypeDuplicate:
        window->managerDuplicateSelected();
        return;
    case LNToolBarItemTypeEmail:
        if (document)
            window->managerSendDocumentByIDToMail(document->ID());
        return;
    case LNToolBarItemTypeCut:
        outline->cutSelectedItems();
        return;
    case LNToolBarItemTypeCopy:
        outline->copySelectedItems();
        return;
    case LNToolBarItemTypePaste:
        outline->paste();
        return;
    case LNToolBarItemTypeBack:
    case LNToolBarItemTypeForward:
        if (type == LNToolBarItemTypeBack)
            window->editorBack();
        else
            window->editorForward();
        if (LNToolBarButton *back = buttonForType(LNToolBarItemTypeBack))
            back->setEnabled(window->editorCanBack());
        if (LNToolBarButton *forward = buttonForType(LNToolBarItemTypeForward))
            forward->setEnabled(window->editorCanForward());
        return;
    case LNToolBarItemTypeSearch:
        window->editorPane()->makeFirstResponder();
        window->editorPane()->startSearch();
        return;
    case LNToolBarItemTypeAddRow:
        window->managerCheckOpenItemOnSelected();
        window->managerSetWasAddedNewItem(false);
        outline->addItem();
        return;
    case LNToolBarItemTypeAddChild:
        window->managerCheckOpenItemOnSelected();
        outline->addInnerItem();
        return;
    case LNToolBarItemTypeAddAunt:
        window->managerCheckOpenItemOnSelected();
        outline->addAuntItem();
        return;
    case LNToolBarItemTypeCheckUncheckAll:
        if (outline->canCheckAll())
            outline->checkAll();
        else
            outline->uncheckAll();
        return;
    case LNToolBarItemTypeUndo:
        m_commands->undo();
        return;
    case LNToolBarItemTypeRedo:
        m_commands->redo();
        return;
    case LNToolBarItemTypeAddFolder:
        window->manager_addFolder();
        return;
    case LNToolBarItemTypeAddDocument:
        window->manager_addDocument();
        return;
    case LNToolBarItemTypeFontStyle:
        showFontPopover(button);
        return;
    case LNToolBarItemTypeUp:
    case LNToolBarItemTypeDown:
    case LNToolBarItemTypeLeft:
    case LNToolBarItemTypeRight:
    case LNToolBarItemTypeExpandColapseAll:
    case LNToolBarItemTypeDelete:
        focusedPane(window)->handleToolBarItem(button);
        return;
    default:
        return;  // a button of no known identifier does nothing
    }
}

// ---- the font-style popover ---------------------------------------------------------------------

LNFontStyleViewController *LNToolBar::fontStyleController()
{
    if (!m_fontStyleController) {
        m_fontStyleController = std::make_unique<LNFontStyleViewController>();
        m_fontStyleController->setDelegate(host()->outlineController());
    }
    return m_fontStyleController.get();
}

void LNToolBar::showFontPopover(LNToolBarButton *button)
{
    LNEditorOutlineViewController *outline = host()->outlineController();
    LNFontStyleViewController *controller = fontStyleController();
    controller->setColorIndex(outline->colorOfSelectedItems());
    controller->setFontStyle(LNFontStyleMask(outline->fontStyleOfSelectedItems()));

    // A pop-up frame closes on a click outside it, as a transient popover does.
    auto *frame = new QFrame(this, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *content = controller->view();
    layout->addWidget(content);
    frame->resize(content->size().expandedTo(content->sizeHint()));
    m_popover = frame;
    connect(frame, &QObject::destroyed, this, [this] {
        m_fontStyleController.reset();  // the controller goes with its popover
    });

    // Below the button, centred on it.
    const QPoint below = button->mapToGlobal(QPoint(button->width() / 2, button->height()));
    frame->move(below.x() - frame->width() / 2, below.y());
    frame->show();
}

void LNToolBar::hideFontPopover()
{
    if (m_popover) {
        QFrame *popover = m_popover;
        m_popover = nullptr;
        popover->disconnect(this);
        popover->hide();
        delete popover;
    }
    m_fontStyleController.reset();
}

// ---- the boxes' choices -------------------------------------------------------------------------

void LNToolBar::numerationStyleViewDidChange(KSNumerationStyle style)
{
    if (const std::shared_ptr<DMDocument> document = host()->selectedDocument())
        document->setNumerationStyle(style);
}

void LNToolBar::filtersViewChangedHideChekedHideUnchecked(bool hideChecked, bool hideUnchecked)
{
    const std::shared_ptr<DMDocument> document = host()->selectedDocument();
    if (!document)
        return;
    host()->outlineController()->deselectAllAndBreakEditing();
    document->setHideCheckedEnements(hideChecked);
    document->setHideUncheckedEnements(hideUnchecked);
}

void LNToolBar::fontViewDidChageFontSize(qint64 size)
{
    if (const std::shared_ptr<DMDocument> document = host()->selectedDocument())
        document->setFontSize(size);
}

void LNToolBar::applyDesignStyle(KSDesignStyle style)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, style == KSDesignStyleDark ? QColor(0x2F3A42) : QColor(0xF2F2F2));
    setPalette(colours);
}

QMenu *LNToolBar::createPopupMenu(QWidget *parent) const
{
    auto *menu = new QMenu(parent);
    menu->addAction(toggleViewAction());
    return menu;
}
