#include "app/toolbar/LNToolBar.h"

#include "app/menus/LNCommandsHost.h"
#include "app/menus/LNMenuCommands.h"
#include "app/menus/LNMainMenu.h"
#include "app/toolbar/LNToolBarButton.h"
#include "app/toolbar/LNToolbarCustomizationSheet.h"
#include "app/toolbar/ToolbarImages.h"
#include "foundation/system/KSLog.h"
#include "model/document/DMDocument.h"
#include "platform/KSUserDefaults.h"
#include "platform/KSUndoManager.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "shell/formatting/LNFontStyleViewController.h"
#include "shell/formatting/LNToolbarItemsManager.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/LNShortcutsManager.h"
#include "views/kit/MenuItemShortcut.h"
#include "views/kit/ShortcutMenuItem.h"
#include "views/outline/KSOutlineView.h"
#include "views/panes/LNBaseOutlineView.h"
#include "views/table/KSTableView.h"
#include "views/text/AdvancedPaste.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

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

// The buttons in the palette's order, with their images and the names the palette shows. Left
// (decrease indent) and right (increase indent) keep the image names they have always had; the
// images show what each button does.
struct ButtonEntry
{
    const char *identifier;
    const char *image;
    const char *label;
};
const ButtonEntry buttonEntries[] = {
    {"addDocument", "add_file", QT_TRANSLATE_NOOP("LNToolBar", "New Outline")},
    {"addFolder", "add_folder", QT_TRANSLATE_NOOP("LNToolBar", "New Folder")},
    {"open", "open", QT_TRANSLATE_NOOP("LNToolBar", "Open")},
    {"export", "export", QT_TRANSLATE_NOOP("LNToolBar", "Export")},
    {"print", "print", QT_TRANSLATE_NOOP("LNToolBar", "Print")},
    {"email", "mail", QT_TRANSLATE_NOOP("LNToolBar", "Email")},
    {"duplicate", "duplicate", QT_TRANSLATE_NOOP("LNToolBar", "Duplicate")},
    {"undo", "undo", QT_TRANSLATE_NOOP("LNToolBar", "Undo")},
    {"redo", "redo", QT_TRANSLATE_NOOP("LNToolBar", "Redo")},
    {"cut", "cut", QT_TRANSLATE_NOOP("LNToolBar", "Cut")},
    {"copy", "copy", QT_TRANSLATE_NOOP("LNToolBar", "Copy")},
    {"paste", "paste", QT_TRANSLATE_NOOP("LNToolBar", "Paste")},
    {"addRow", "add_new_row", QT_TRANSLATE_NOOP("LNToolBar", "New Row")},
    {"addChild", "add_child", QT_TRANSLATE_NOOP("LNToolBar", "Child Row")},
    {"addAunt", "add_aunt", QT_TRANSLATE_NOOP("LNToolBar", "Aunt Row")},
    {"delete", "delete", QT_TRANSLATE_NOOP("LNToolBar", "Delete")},
    {"up", "move_up", QT_TRANSLATE_NOOP("LNToolBar", "Move Up")},
    {"down", "move_down", QT_TRANSLATE_NOOP("LNToolBar", "Move Down")},
    {"left", "increase_indent", QT_TRANSLATE_NOOP("LNToolBar", "Outdent")},
    {"right", "decrease_indent", QT_TRANSLATE_NOOP("LNToolBar", "Indent")},
    {"expandColapseAll", "expand", QT_TRANSLATE_NOOP("LNToolBar", "Expand/Collapse")},
    {"checkUncheckAll", "check", QT_TRANSLATE_NOOP("LNToolBar", "Check All")},
    {"comment", "comment", QT_TRANSLATE_NOOP("LNToolBar", "Note")},
    {"fontStyle", "font", QT_TRANSLATE_NOOP("LNToolBar", "Font Style")},
    {"back", "prev", QT_TRANSLATE_NOOP("LNToolBar", "Back")},
    {"forward", "next", QT_TRANSLATE_NOOP("LNToolBar", "Forward")},
    {"search", "search_tb", QT_TRANSLATE_NOOP("LNToolBar", "Search")},
};

// The three boxes and the spacers, with their names.
const char numerationIdentifier[] = "numerationStyle";
const char fontSizeIdentifier[] = "fontSize";
const char filtersIdentifier[] = "filters";
const std::pair<const char *, const char *> otherLabels[] = {
    {numerationIdentifier, QT_TRANSLATE_NOOP("LNToolBar", "Numbering")},
    {fontSizeIdentifier, QT_TRANSLATE_NOOP("LNToolBar", "Font Size")},
    {filtersIdentifier, QT_TRANSLATE_NOOP("LNToolBar", "Filter")},
    {"separator", QT_TRANSLATE_NOOP("LNToolBar", "Separator")},
    {"space", QT_TRANSLATE_NOOP("LNToolBar", "Space")},
    {"flexibleSpace", QT_TRANSLATE_NOOP("LNToolBar", "Flexible Space")},
};

// The set a new user sees. A toolbar too short for its items moves the last ones into its
// overflow menu: the rows' buttons and boxes come first, the buttons whose commands have keys
// everyone knows (undo, the clipboard) and those used less often (the document's file, the
// history) last, so that the default window shows the row filter and the font size.
const char defaultSet[] = "addDocument addFolder separator addRow addChild addAunt delete separator "
                          "up down left right expandColapseAll checkUncheckAll separator comment fontStyle "
                          "numerationStyle fontSize filters separator undo redo cut copy paste separator "
                          "open export print email duplicate separator back forward search";

// The settings: the set as its identifiers in order, separated by commas (an empty text is an
// empty toolbar; no value the default set), and whether the toolbar is shown.
const char itemIdentifiersKey[] = "LNToolBarItemIdentifiers";
const char shownKey[] = "LNToolBarIsShown";

constexpr int spaceWidth = 16;

constexpr int validationDelay = 100;  // milliseconds after the last request

// The pane whose buttons the moves, expand/collapse all and delete are: the manager pane while it
// has the focus, else the editor pane.
LNBaseOutlineView *focusedPane(const LNCommandsHost *window)
{
    return window->firstResponderView() == LNResponderStateManager ? window->managerPane() : window->editorPane();
}

// The row buttons act on a pane even while the focus is in neither (in a toolbar box, say), where
// their menu items find no pane: their items are then validated and carried out from the editor's
// pane. While a pane holds the focus they are their items outright (Delete deletes the text of a
// focused title, note or search box, as Edit > Delete does).
bool actsOnFocusedPane(LNToolBarItemType type)
{
    switch (type) {
    case LNToolBarItemTypeUp:
    case LNToolBarItemTypeDown:
    case LNToolBarItemTypeLeft:
    case LNToolBarItemTypeRight:
    case LNToolBarItemTypeDelete:
        return true;
    default:
        return false;
    }
}

// The buttons that stand for their command's menu item: a click carries the item out as its key
// or a menu click does (validated first, one user command), and the button is enabled as the item
// validates. The others open the font-style popover, act on the focused pane in a way no menu item
// does (expand/collapse all), or do what their menu item does not: the note opens at once, the
// clipboard buttons act on the editor's rows only, a new row is added even while the editor
// ignores keys, search opens the editor's search whichever pane has the focus, and the email button
// mails the open document where the menu item opens the mail services.
bool standsForMenuItem(LNToolBarItemType type)
{
    switch (type) {
    case LNToolBarItemTypePrint:
    case LNToolBarItemTypeOpen:
    case LNToolBarItemTypeExport:
    case LNToolBarItemTypeDuplicate:
    case LNToolBarItemTypeAddChild:
    case LNToolBarItemTypeAddAunt:
    case LNToolBarItemTypeCheckUncheckAll:
    case LNToolBarItemTypeUndo:
    case LNToolBarItemTypeRedo:
    case LNToolBarItemTypeAddFolder:
    case LNToolBarItemTypeAddDocument:
    case LNToolBarItemTypeBack:
    case LNToolBarItemTypeForward:
        return true;
    default:
        return actsOnFocusedPane(type);
    }
}

// The buttons that run a command of their own, which no menu item stands for: each has an action
// of its own (actionForType), whose tool tip and enabled state the button shows. The font-style
// button only opens its popover.
bool hasOwnAction(LNToolBarItemType type)
{
    return !standsForMenuItem(type) && type != LNToolBarItemTypeFontStyle && type > LNToolBarItemTypeNone
           && type <= LNToolBarItemTypeDelete;
}

QString itemKey(const QAction *item)
{
    return QString::number(quintptr(item), 16);
}

}  // namespace

const QString LNToolBar::separatorItemIdentifier = QStringLiteral("separator");
const QString LNToolBar::spaceItemIdentifier = QStringLiteral("space");
const QString LNToolBar::flexibleSpaceItemIdentifier = QStringLiteral("flexibleSpace");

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

    for (const ButtonEntry &entry : buttonEntries)
        addButton(entry.identifier, entry.image);
    m_numerationItem = new LNNumerationStyleView;
    m_fontSizeItem = new LNFontView;
    m_filterItem = new LNFiltersView;
    addBox(QLatin1String(numerationIdentifier), m_numerationItem);
    addBox(QLatin1String(fontSizeIdentifier), m_fontSizeItem);
    addBox(QLatin1String(filtersIdentifier), m_filterItem);
    const auto buttonOfItem = [this](LNToolBarItemType type) {
        return static_cast<LNToolBarButton *>(static_cast<QWidgetAction *>(m_items.value(type))->defaultWidget());
    };
    buttonOfItem(LNToolBarItemTypeExpandCollapseAll)->setAlternativeImageName(QStringLiteral("collapse"));
    buttonOfItem(LNToolBarItemTypeCheckUncheckAll)->setAlternativeImageName(QStringLiteral("uncheck"));

    m_numerationItem->setDelegate(this);
    m_filterItem->setDelegate(this);
    m_fontSizeItem->setDelegate(this);

    // The user's set from the last run; the default set the first time.
    KSUserDefaults &settings = KSUserDefaults::standardUserDefaults();
    const QVariant stored = settings.objectForKey(QLatin1String(itemIdentifiersKey));
    showItems(stored.isValid() ? stored.toString().split(u',', Qt::SkipEmptyParts) : defaultItemIdentifiers());
    if (settings.objectForKey(QLatin1String(shownKey)).isValid() && !settings.boolForKey(QLatin1String(shownKey)))
        setHidden(true);

    m_customizeAction = new QAction(tr("Customize Toolbar..."), this);
    connect(m_customizeAction, &QAction::triggered, this, &LNToolBar::runCustomizationPalette);
    m_toggleShownAction = new QAction(this);
    connect(m_toggleShownAction, &QAction::triggered, this, [this] { setToolbarShown(!isToolbarShown()); });
    updateToggleShownTitle();
    if (LNMainMenu *mainMenu = m_commands->mainMenu()) {
        QMenu *view = mainMenu->viewMenu();
        QAction *first = view->actions().value(0);
        view->insertActions(first, {m_toggleShownAction, m_customizeAction});
        view->insertSeparator(first);
    }

    setAutoFillBackground(true);
    registerDesignItem();
    m_commands->setToolBar(this);
    followStateChanges();
    validateVisibleItems();
}

void LNToolBar::followStateChanges()
{
    connect(qApp, &QApplication::focusChanged, this, [this] {
        followTextInput(KSCommandDispatcher::focusForCommands());
        validateVisibleItems();
    });
    followTextInput(KSCommandDispatcher::focusForCommands());
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &LNToolBar::validateVisibleItems);
    connect(&KSCommandDispatcher::instance(), &KSCommandDispatcher::commandPerformed, this,
            &LNToolBar::validateVisibleItems);
    for (LNBaseOutlineView *pane : {host()->editorPane(), host()->managerPane()}) {
        KSTableView *table = pane ? pane->outlineViewController()->view()->tableView() : nullptr;
        if (!table)
            continue;
        if (QAbstractItemModel *rows = table->model()) {
            connect(rows, &QAbstractItemModel::dataChanged, this, &LNToolBar::validateVisibleItems);
            connect(rows, &QAbstractItemModel::rowsInserted, this, &LNToolBar::validateVisibleItems);
            connect(rows, &QAbstractItemModel::rowsRemoved, this, &LNToolBar::validateVisibleItems);
            connect(rows, &QAbstractItemModel::rowsMoved, this, &LNToolBar::validateVisibleItems);
            connect(rows, &QAbstractItemModel::modelReset, this, &LNToolBar::validateVisibleItems);
            connect(rows, &QAbstractItemModel::layoutChanged, this, &LNToolBar::validateVisibleItems);
        }
        if (QItemSelectionModel *selection = table->selectionModel()) {
            connect(selection, &QItemSelectionModel::selectionChanged, this, &LNToolBar::validateVisibleItems);
            connect(selection, &QItemSelectionModel::currentChanged, this, &LNToolBar::validateVisibleItems);
        }
    }
}

// Typing changes what Undo, Redo, Cut, Copy and Paste can do without any of the above: the bar
// follows the focused text input's text and selection as well. A key costs one request, whatever
// the size of the outline or of the text.
void LNToolBar::followTextInput(QWidget *input)
{
    if (!AdvancedPaste::isTextInputView(input))
        input = nullptr;
    if (input == m_followedTextInput)
        return;
    if (m_followedTextInput)
        disconnect(m_followedTextInput, nullptr, this, nullptr);
    m_followedTextInput = input;
    if (auto *field = qobject_cast<QLineEdit *>(input)) {
        connect(field, &QLineEdit::textChanged, this, &LNToolBar::validateVisibleItems);
        connect(field, &QLineEdit::selectionChanged, this, &LNToolBar::validateVisibleItems);
    } else if (auto *view = qobject_cast<QPlainTextEdit *>(input)) {
        connect(view, &QPlainTextEdit::textChanged, this, &LNToolBar::validateVisibleItems);
        connect(view, &QPlainTextEdit::selectionChanged, this, &LNToolBar::validateVisibleItems);
    } else if (auto *view = qobject_cast<QTextEdit *>(input)) {
        connect(view, &QTextEdit::textChanged, this, &LNToolBar::validateVisibleItems);
        connect(view, &QTextEdit::selectionChanged, this, &LNToolBar::validateVisibleItems);
    }
}

LNToolBar::~LNToolBar()
{
    // A box of the bar that has the focus moves it as it goes, after this destructor has run.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    delete m_sheet;
    hideFontPopover();
}

LNCommandsHost *LNToolBar::host() const
{
    return m_commands->host();
}

void LNToolBar::addButton(const char *identifier, const char *image)
{
    auto *button = new LNToolBarButton(QString::fromLatin1(identifier));
    button->setImageName(QString::fromLatin1(image));
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        // One click is one user command: one undo step whatever it changes.
        KSUndoManager::UserCommandScope command;
        handleToolBar(button);
    });
    addItem(button->buttonIdentifier(), button);
    const LNToolBarItemType type = LNToolbarItemsManager::itemTypeForIdentifier(button->buttonIdentifier());
    if (type != LNToolBarItemTypeNone)
        m_items.insert(type, m_itemsByIdentifier.value(button->buttonIdentifier()));
    if (!hasOwnAction(type))
        return;
    auto *action = new QAction(this);
    action->setObjectName(button->buttonIdentifier() + QStringLiteral("Action"));
    connect(action, &QAction::triggered, this, [this, type, button] {
        KSUndoManager::UserCommandScope command;
        hideFontPopover();
        runOwnAction(type, button);
        validateVisibleItems();
    });
    connect(action, &QAction::changed, button, [this, action, button] {
        button->setEnabled(action->isEnabled() || willCustomize() || customizationPaletteIsRunning());
        button->setToolTip(action->toolTip());
    });
    m_ownActions.insert(type, action);
}

QAction *LNToolBar::actionForType(LNToolBarItemType type) const
{
    return m_ownActions.value(type);
}

void LNToolBar::addBox(const QString &identifier, QWidget *box)
{
    box->resize(box->sizeHint());
    box->setFixedSize(box->sizeHint());
    addItem(identifier, box);
}

// The item owns its widget whether it is shown or not; the toolbar owns the item.
void LNToolBar::addItem(const QString &identifier, QWidget *widget)
{
    auto *item = new QWidgetAction(this);
    item->setObjectName(identifier);
    item->setDefaultWidget(widget);
    m_itemsByIdentifier.insert(identifier, item);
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

LNFiltersView *LNToolBar::filterItem() const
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

LNShortcutType LNToolBar::toolBarItemShortcutType(int type)
{
    return type > 0 && type < int(std::size(commandOfType)) ? commandOfType[type] : LNShortcutTypeNone;
}

// ---- the item set and its customization --------------------------------------------------------

QStringList LNToolBar::allowedItemIdentifiers()
{
    QStringList identifiers;
    for (const ButtonEntry &entry : buttonEntries)
        identifiers << QString::fromLatin1(entry.identifier);
    for (const auto &[identifier, label] : otherLabels)
        identifiers << QString::fromLatin1(identifier);
    return identifiers;
}

QStringList LNToolBar::defaultItemIdentifiers()
{
    return QString::fromLatin1(defaultSet).split(u' ');
}

QString LNToolBar::labelForItemIdentifier(const QString &identifier)
{
    for (const ButtonEntry &entry : buttonEntries) {
        if (identifier == QLatin1String(entry.identifier))
            return tr(entry.label);
    }
    for (const auto &[known, label] : otherLabels) {
        if (identifier == QLatin1String(known))
            return tr(label);
    }
    return identifier;
}

QStringList LNToolBar::itemIdentifiers() const
{
    return m_shownIdentifiers;
}

void LNToolBar::setItemIdentifiers(const QStringList &identifiers)
{
    showItems(identifiers);
    saveItemIdentifiers(m_shownIdentifiers);
}

void LNToolBar::restoreDefaultItemIdentifiers()
{
    showItems(defaultItemIdentifiers());
    // No stored set: the default set of whichever version runs next.
    KSUserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(itemIdentifiersKey));
}

void LNToolBar::saveItemIdentifiers(const QStringList &identifiers) const
{
    KSUserDefaults::standardUserDefaults().setObject(identifiers.join(u','), QLatin1String(itemIdentifiersKey));
}

void LNToolBar::showItems(const QStringList &identifiers)
{
    // Every item leaves the bar: the buttons and boxes keep their items for a later place, the
    // spacers' items go.
    const QList<QAction *> shown = actions();
    for (QAction *item : shown) {
        removeAction(item);
        if (!m_itemsByIdentifier.contains(item->objectName()))
            delete item;
    }
    m_shownIdentifiers.clear();
    for (const QString &identifier : identifiers) {
        if (identifier == separatorItemIdentifier) {
            addSeparator();
        } else if (identifier == spaceItemIdentifier || identifier == flexibleSpaceItemIdentifier) {
            auto *space = new QWidget;
            if (identifier == spaceItemIdentifier)
                space->setFixedWidth(spaceWidth);
            else
                space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            addWidget(space);
        } else if (QAction *item = m_itemsByIdentifier.value(identifier);
                   item && !m_shownIdentifiers.contains(identifier)) {
            addAction(item);
        } else {
            // A set from a later version, a damaged file or a second copy of a button.
            if (!item)
                KSLog::log(QStringLiteral("WARNING::The toolbar skips the unknown item \"%1\"").arg(identifier));
            continue;
        }
        m_shownIdentifiers << identifier;
    }
    validateVisibleItems();
}

QPixmap LNToolBar::imageForItemIdentifier(const QString &identifier) const
{
    auto *item = qobject_cast<QWidgetAction *>(m_itemsByIdentifier.value(identifier));
    if (!item)
        return {};
    if (auto *button = qobject_cast<LNToolBarButton *>(item->defaultWidget()))
        return button->image();
    return item->defaultWidget()->grab();
}

void LNToolBar::runCustomizationPalette()
{
    if (m_sheet) {
        m_sheet->raise();
        m_sheet->activateWindow();
        return;
    }
    hideFontPopover();
    setToolbarShown(true);  // the set being edited is in sight
    m_willCustomize = true;
    for (QAction *item : actions())
        validateItem(item);
    auto *sheet = new LNToolbarCustomizationSheet(this, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    connect(sheet, &QDialog::finished, this, &LNToolBar::validateVisibleItems);
    sheet->open();
    // Over the window, as far as the screen allows.
    const QRect screen = sheet->screen()->availableGeometry();
    QRect frame = sheet->frameGeometry();
    frame.moveLeft(qMax(screen.left(), qMin(frame.left(), screen.right() - frame.width() + 1)));
    frame.moveTop(qMax(screen.top(), qMin(frame.top(), screen.bottom() - frame.height() + 1)));
    sheet->move(frame.topLeft());
    m_willCustomize = false;
}

QDialog *LNToolBar::customizationSheet() const
{
    return m_sheet;
}

bool LNToolBar::customizationPaletteIsRunning() const
{
    return m_sheet && m_sheet->isVisible();
}

void LNToolBar::setToolbarShown(bool shown)
{
    setVisible(shown);
    KSUserDefaults::standardUserDefaults().setBool(shown, QLatin1String(shownKey));
}

void LNToolBar::showEvent(QShowEvent *event)
{
    QToolBar::showEvent(event);
    updateToggleShownTitle();
}

void LNToolBar::hideEvent(QHideEvent *event)
{
    QToolBar::hideEvent(event);
    updateToggleShownTitle();
}

void LNToolBar::updateToggleShownTitle()
{
    if (m_toggleShownAction)
        m_toggleShownAction->setText(isToolbarShown() ? tr("Hide Toolbar") : tr("Show Toolbar"));
}

// ---- validation ---------------------------------------------------------------------------------

void LNToolBar::validateVisibleItems()
{
    // One request for all of them, which a key may make: the items shown once it falls due.
    m_scheduler.after(QStringLiteral("visibleItems"), validationDelay, [this] {
        for (QAction *item : actions()) {
            if (item->isVisible() && widgetForAction(item))
                validateItem(item);
        }
    });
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
    const bool allEnabled = willCustomize() || customizationPaletteIsRunning();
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
            m_filterItem->setHideCheckHideUnchecked(document->hideCheckedElements(), document->hideUncheckedElements());
        else if (!document)
            m_filterItem->setHideCheckHideUnchecked(false, false);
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
    if (customizationPaletteIsRunning())
        return true;
    const LNToolBarItemType type = LNToolbarItemsManager::itemTypeForIdentifier(button->buttonIdentifier());
    if (standsForMenuItem(type))
        return followMenuItem(type, button);
    QAction *action = actionForType(type);
    if (action)
        action->setToolTip(toolBarItemToolTip(type));
    else
        button->setToolTip(toolBarItemToolTip(type));
    const bool enabled = ownActionEnabled(type, item, button);
    if (action)
        action->setEnabled(enabled);
    return enabled;
}

bool LNToolBar::ownActionEnabled(LNToolBarItemType type, QAction *item, LNToolBarButton *button)
{
    LNCommandsHost *window = host();
    const bool unlocked = window->isUnlockedDocumentOpen();
    const std::shared_ptr<DMDocument> document = window->selectedDocument();
    LNEditorOutlineViewController *outline = window->outlineController();
    const bool editorHasFocus = window->firstResponderView() == LNResponderStateEditor;

    switch (type) {
    case LNToolBarItemTypeComment:
        return !outline->isNoteEditing() && unlocked && window->editorPane()->hasSelectedItem();
    case LNToolBarItemTypeEmail:
    case LNToolBarItemTypeAddRow:
    case LNToolBarItemTypeFontStyle:
        return unlocked;
    case LNToolBarItemTypeCut:
        return unlocked && outline->canCut() && editorHasFocus;
    case LNToolBarItemTypeCopy:
        return unlocked && outline->canCopy() && editorHasFocus;
    case LNToolBarItemTypePaste:
        return unlocked && outline->canPaste() && editorHasFocus;
    case LNToolBarItemTypeSearch:
        return document && document->isUnLocked();
    case LNToolBarItemTypeExpandCollapseAll:
        return focusedPane(window)->toolbarItemEnabledButton(item, button);
    default:
        return true;
    }
}

bool LNToolBar::followMenuItem(LNToolBarItemType type, LNToolBarButton *button)
{
    ShortcutMenuItem *command = menuItemForToolBarType(type);
    button->setToolTip(command ? MenuItemShortcut::toolTipText(command) : QString());
    const bool enabled = command && command->isEnabled();
    if (type == LNToolBarItemTypeCheckUncheckAll) {
        const bool unchecks = enabled && !host()->outlineController()->canCheckAll();
        button->setImageName(unchecks ? QStringLiteral("uncheck") : QStringLiteral("check"));
    }
    // Whoever validates the item next (its menu about to show, its key) enables the button too.
    QPointer<ShortcutMenuItem> &followed = m_followedMenuItems[type];
    if (followed != command) {
        if (followed)
            disconnect(followed, nullptr, button, nullptr);
        followed = command;
        if (command) {
            connect(command, &QAction::enabledChanged, button, [this, button](bool itemEnabled) {
                button->setEnabled(itemEnabled || willCustomize() || customizationPaletteIsRunning());
            });
        }
    }
    return enabled;
}

QString LNToolBar::toolBarItemToolTip(LNToolBarItemType type)
{
    if (type == LNToolBarItemTypeFontStyle)
        return tr("Font Style");
    if (toolBarItemShortcutType(type) == LNShortcutTypeNone)
        return {};
    const ShortcutMenuItem *item = menuItemForToolBarType(type);
    return item ? MenuItemShortcut::toolTipText(item) : QString();
}

ShortcutMenuItem *LNToolBar::menuItemForToolBarType(LNToolBarItemType type)
{
    if (type == LNToolBarItemTypeExpandCollapseAll) {
        ShortcutMenuItem *expand = m_commands->menuItemForShortcutType(LNShortcutTypeExpandAll);
        if (expand && expand->isEnabled())
            return expand;
        return m_commands->menuItemForShortcutType(LNShortcutTypeCollapseAll);
    }
    const LNShortcutType command = toolBarItemShortcutType(type);
    if (!actsOnFocusedPane(type) || host()->firstResponderView() != LNResponderStateNone)
        return m_commands->menuItemForShortcutType(command);
    ShortcutMenuItem *item = LNShortcutsManager::menuItemForIdentifier(LNShortcutsManager::identifierForType(command));
    if (item)
        item->setEnabled(focusedPane(host())->validateMenuItem(item));
    return item;
}

// ---- clicks -------------------------------------------------------------------------------------

void LNToolBar::handleToolBar(LNToolBarButton *button)
{
    hideFontPopover();
    if (!button || !m_commands)
        return;
    // What the click changes shows on the buttons once it has run.
    validateVisibleItems();
    LNCommandsHost *window = host();
    const LNToolBarItemType type = LNToolbarItemsManager::itemTypeForIdentifier(button->buttonIdentifier());
    if (standsForMenuItem(type)) {
        const QString identifier = LNShortcutsManager::identifierForType(toolBarItemShortcutType(type));
        if (ShortcutMenuItem *command = LNShortcutsManager::menuItemForIdentifier(identifier)) {
            if (!actsOnFocusedPane(type) || window->firstResponderView() != LNResponderStateNone) {
                KSCommandDispatcher::instance().performMenuItem(command);
            } else if (LNBaseOutlineView *pane = focusedPane(window); pane->validateMenuItem(command)) {
                command->setEnabled(true);
                KSUndoManager::UserCommandScope scope;
                pane->runCommand(command);
            } else {
                command->setEnabled(false);
            }
        }
        // Both history buttons follow the history at once, not after the pause of validation.
        if (type == LNToolBarItemTypeBack || type == LNToolBarItemTypeForward) {
            validateItem(itemForType(LNToolBarItemTypeBack));
            validateItem(itemForType(LNToolBarItemTypeForward));
        }
        return;
    }

    if (type == LNToolBarItemTypeFontStyle)
        showFontPopover(button);
    else
        runOwnAction(type, button);
}

void LNToolBar::runOwnAction(LNToolBarItemType type, LNToolBarButton *button)
{
    LNCommandsHost *window = host();
    LNEditorOutlineViewController *outline = window->outlineController();
    const std::shared_ptr<DMDocument> document = window->selectedDocument();
    switch (type) {
    case LNToolBarItemTypeComment:
        window->editorPane()->makeFirstResponder();
        window->editorAddNoteForSelectedItem();
        return;
    case LNToolBarItemTypeEmail:
        if (document)
            window->mailDocument(document->ID());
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
    case LNToolBarItemTypeSearch:
        window->editorPane()->makeFirstResponder();
        window->editorPane()->startSearch();
        return;
    case LNToolBarItemTypeAddRow:
        window->managerCheckOpenItemOnSelected();
        window->managerSetWasAddedNewItem(false);
        outline->addItem();
        return;
    case LNToolBarItemTypeExpandCollapseAll:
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

void LNToolBar::filtersChanged(bool hideChecked, bool hideUnchecked)
{
    const std::shared_ptr<DMDocument> document = host()->selectedDocument();
    if (!document)
        return;
    host()->outlineController()->deselectAllAndBreakEditing();
    document->setHideCheckedElements(hideChecked);
    document->setHideUncheckedElements(hideUnchecked);
}

void LNToolBar::fontViewDidChangeFontSize(qint64 size)
{
    if (const std::shared_ptr<DMDocument> document = host()->selectedDocument())
        document->setFontSize(size);
}

void LNToolBar::applyDesignStyle(KSDesignStyle style)
{
    const bool dark = style == KSDesignStyleDark;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, dark ? QColor(0x2F3A42) : QColor(0xF2F2F2));
    setPalette(colours);

    // Qt draws the » of the items that do not fit from a fixed dark image, which vanished on the
    // dark bar: there it takes the grey of the bar's own images.
    auto *overflow = findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly);
    if (!overflow)
        return;
    const QIcon arrows = QWidget::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, overflow);
    if (!dark) {
        overflow->setIcon(arrows);
        return;
    }
    QPixmap recoloured = arrows.pixmap(overflow->iconSize(), overflow->devicePixelRatioF());
    QPainter painter(&recoloured);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(recoloured.rect(), QColor(0xA2A6AA));
    painter.end();
    overflow->setIcon(recoloured);
}

QMenu *LNToolBar::createPopupMenu(QWidget *parent) const
{
    auto *menu = new QMenu(parent);
    menu->addAction(m_toggleShownAction);
    menu->addAction(m_customizeAction);
    return menu;
}
