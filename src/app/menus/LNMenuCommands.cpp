#include "app/menus/LNMenuCommands.h"

#include "app/menus/LNCommandsHost.h"
#include "app/menus/LNMainMenu.h"
#include "app/toolbar/LNToolBar.h"
#include "model/document/DMAppSettings.h"
#include "model/document/DMDocument.h"
#include "model/document/KSNumeration.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/LNShortcutsManager.h"
#include "views/kit/ShortcutMenuItem.h"
#include "views/panes/LNBaseOutlineView.h"
#include "views/text/AdvancedPaste.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

namespace {

constexpr int valueTagOffset = 100;

// The text colours of the colour menu, by colour number 1 to 6; names of colours are not
// translated.
const char *const colorTitles[] = {"Grey", "Red", "Orange", "Green", "Blue", "Purple"};

// The focused text field or text view, which takes the edit actions with its own undo stack.
QWidget *focusedTextInput()
{
    QWidget *focus = KSCommandDispatcher::focusForCommands();
    return AdvancedPaste::isTextInputView(focus) ? focus : nullptr;
}

// The caret of a text view; a null cursor for a text field.
QTextCursor textViewCursor(const QWidget *input)
{
    if (const auto *view = qobject_cast<const QTextEdit *>(input))
        return view->textCursor();
    if (const auto *view = qobject_cast<const QPlainTextEdit *>(input))
        return view->textCursor();
    return {};
}

bool textInputHasSelection(const QWidget *input)
{
    if (const auto *field = qobject_cast<const QLineEdit *>(input))
        return field->hasSelectedText();
    return textViewCursor(input).hasSelection();
}

bool textInputIsReadOnly(const QWidget *input)
{
    if (const auto *field = qobject_cast<const QLineEdit *>(input))
        return field->isReadOnly();
    if (const auto *view = qobject_cast<const QTextEdit *>(input))
        return view->isReadOnly();
    if (const auto *view = qobject_cast<const QPlainTextEdit *>(input))
        return view->isReadOnly();
    return true;
}

// Whether Delete has something to delete: a selection, or a character after the caret.
bool textInputCanDelete(const QWidget *input)
{
    if (textInputIsReadOnly(input))
        return false;
    if (const auto *field = qobject_cast<const QLineEdit *>(input))
        return field->hasSelectedText() || field->cursorPosition() < field->text().size();
    const QTextCursor cursor = textViewCursor(input);
    return !cursor.isNull() && (cursor.hasSelection() || !cursor.atEnd());
}

// Deletes as the input's Delete key does: the selection, else the character after the caret.
void textInputDelete(QWidget *input)
{
    if (auto *field = qobject_cast<QLineEdit *>(input)) {
        field->del();
        return;
    }
    QTextCursor cursor = textViewCursor(input);
    if (!cursor.isNull())
        cursor.deleteChar();
}

const QTextDocument *textInputDocument(const QWidget *input)
{
    if (const auto *view = qobject_cast<const QTextEdit *>(input))
        return view->document();
    if (const auto *view = qobject_cast<const QPlainTextEdit *>(input))
        return view->document();
    return nullptr;
}

bool textInputCanUndo(const QWidget *input, bool redo)
{
    if (const auto *field = qobject_cast<const QLineEdit *>(input))
        return !field->isReadOnly() && (redo ? field->isRedoAvailable() : field->isUndoAvailable());
    const QTextDocument *document = textInputDocument(input);
    return document && !textInputIsReadOnly(input)
           && (redo ? document->isRedoAvailable() : document->isUndoAvailable());
}

// Whether the focused text input can carry out the edit command now.
bool textInputValidates(const QWidget *input, LNShortcutType type)
{
    switch (type) {
    case LNShortcutTypeCopy:
        return textInputHasSelection(input);
    case LNShortcutTypeCut:
        return textInputHasSelection(input) && !textInputIsReadOnly(input);
    case LNShortcutTypePaste:
        return !textInputIsReadOnly(input);
    case LNShortcutTypeDelete:
        return textInputCanDelete(input);
    case LNShortcutTypeSelectAll:
        return AdvancedPaste::numberOfCharacters(input) > 0;
    case LNShortcutTypeUndo:
        return textInputCanUndo(input, false);
    case LNShortcutTypeRedo:
        return textInputCanUndo(input, true);
    default:
        return false;
    }
}

// Runs one of the text input's own edit slots (QLineEdit, QTextEdit and QPlainTextEdit all have
// them under these names).
void invokeTextInput(QWidget *input, const char *slot)
{
    QMetaObject::invokeMethod(input, slot, Qt::DirectConnection);
}

bool isEditCommand(LNShortcutType type)
{
    switch (type) {
    case LNShortcutTypeCopy:
    case LNShortcutTypePaste:
    case LNShortcutTypeCut:
    case LNShortcutTypeDelete:
    case LNShortcutTypeSelectAll:
    case LNShortcutTypeUndo:
    case LNShortcutTypeRedo:
        return true;
    default:
        return false;
    }
}

LNShortcutType commandOfItem(const QAction *item)
{
    const auto *shortcutItem = qobject_cast<const ShortcutMenuItem *>(item);
    return shortcutItem ? LNShortcutsManager::shortcutTypeByIdentifier(shortcutItem->itemIdentifier())
                        : LNShortcutTypeNone;
}


}  // namespace

ShortcutMenuItem *LNMenuCommands::makeValueItem(LNShortcutType command, const QString &title, int value, QObject *parent)
{
    auto *item = new ShortcutMenuItem(title, LNShortcutsManager::identifierForType(command), parent);
    item->setTag(value + valueTagOffset);
    item->setActionName(QStringLiteral("handleGlobalShortCut"));
    item->setCheckable(true);
    item->setHandler(
        this, [this](ShortcutMenuItem *item) { handleGlobalShortCut(item); },
        [this](ShortcutMenuItem *item) { return validateMenuItem(item); });
    return item;
}

namespace {

void removeAllItems(QMenu *menu)
{
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items) {
        menu->removeAction(item);
        if (item->parent() == menu)
            delete item;
    }
}

}  // namespace

LNMenuCommands::LNMenuCommands(LNCommandsHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
    Q_ASSERT(host);
}

LNMenuCommands::~LNMenuCommands() = default;

LNToolBar *LNMenuCommands::toolBar() const
{
    return m_toolBar;
}

void LNMenuCommands::setToolBar(LNToolBar *toolBar)
{
    m_toolBar = toolBar;
}

LNMainMenu *LNMenuCommands::mainMenu() const
{
    return m_mainMenu;
}

void LNMenuCommands::setMainMenu(LNMainMenu *menu)
{
    m_mainMenu = menu;
}

// ---- carrying out a command ---------------------------------------------------------------------

void LNMenuCommands::handleGlobalShortCut(ShortcutMenuItem *item)
{
    if (!item)
        return;
    if (m_toolBar)
        m_toolBar->hideFontPopover();
    const LNShortcutType type = commandOfItem(item);
    const std::shared_ptr<DMDocument> document = m_host->selectedDocument();
    LNEditorOutlineViewController *outline = m_host->outlineController();
    const int value = item->tag() - valueTagOffset;
    const bool isValueItem = item->tag() >= valueTagOffset;

    switch (type) {
    case LNShortcutTypeAddNewRow:
        if (m_host->editorIgnoreEvents())
            return;
        m_host->managerCheckOpenItemOnSelected();
        m_host->managerSetWasAddedNewItem(false);
        outline->addItem();
        return;
    case LNShortcutTypeAddChildRow:
        m_host->managerCheckOpenItemOnSelected();
        outline->addInnerItem();
        return;
    case LNShortcutTypeAddAuntRow:
        m_host->managerCheckOpenItemOnSelected();
        outline->addAuntItem();
        return;
    case LNShortcutTypeGoToNewLine:
        m_host->editorGoToNewLine();
        return;
    case LNShortcutTypeSplitRow:
        m_host->editorSplitRow();
        return;
    case LNShortcutTypeCheckUncheckSelectedRows:
        outline->checkUncheckSelectedItems();
        return;
    case LNShortcutTypeCheckUncheckAllRows:
        if (outline->canCheckAll())
            outline->checkAll();
        else if (outline->canUncheckAll())
            outline->uncheckAll();
        return;
    case LNShortcutTypeShowHideOutlineManager:
        m_host->showHideManager();
        return;
    case LNShortcutTypeSyncWithEvernote:
    case LNShortcutTypeSync:
        m_host->syncWithConnectionChecking();
        return;
    case LNShortcutTypeExtractToNewOutline:
        m_host->editorExtractToNewOutlineSelected();
        return;
    case LNShortcutTypeEditNote:
        // At once: keys typed right after the command go into the note, none to the rows.
        if (m_host->firstResponderView() != LNResponderStateEditor)
            m_host->editorPane()->makeFirstResponder();
        m_host->editorEditNote();
        return;
    case LNShortcutTypeDeselectAll:
        outline->clearSelection();
        return;
    case LNShortcutTypeNewOutline:
        m_host->manager_addDocument();
        return;
    case LNShortcutTypeNewFolder:
        m_host->manager_addFolder();
        return;
    case LNShortcutTypeOpen:
        m_host->showOpenDocumentDialog();
        return;
    case LNShortcutTypeExport:
        m_host->saveModifiedDocs();
        m_host->editorSaveWithType(4);
        return;
    case LNShortcutTypeDuplicate:
        m_host->managerDuplicateSelected();
        return;
    case LNShortcutTypeSetPassword:
    case LNShortcutTypeResetPassword:
    case LNShortcutTypeChangePassword:
        if (document) {
            const int passwordType = type == LNShortcutTypeSetPassword ? 0 : type == LNShortcutTypeResetPassword ? 2 : 1;
            m_host->showManagerPasswordControl(passwordType, document->ID());
        }
        return;
    case LNShortcutTypePrint:
        m_host->printSelectedDocument();
        return;
    case LNShortcutTypePreferences:
        m_host->showPreferences();
        return;
    case LNShortcutTypeBold:
        switchFontStyle(LNFontStyleBold);
        return;
    case LNShortcutTypeItalic:
        switchFontStyle(LNFontStyleItalic);
        return;
    case LNShortcutTypeUnderline:
        switchFontStyle(LNFontStyleUnderline);
        return;
    case LNShortcutTypeStrikethrough:
        switchFontStyle(LNFontStyleStrikethrough);
        return;
    case LNShortcutTypeClearStyle:
        switchFontStyle(LNFontStyleClear);
        outline->setFontColor(0);
        return;
    case LNShortcutTypeIncreaseFontSize:
        changeFontSizeBy(1);
        return;
    case LNShortcutTypeDecreaseFontSize:
        changeFontSizeBy(-1);
        return;
    case LNShortcutTypeBack:
        m_host->editorBack();
        return;
    case LNShortcutTypeForward:
        m_host->editorForward();
        return;
    case LNShortcutTypeNumberingStyle:
        if (isValueItem)
            m_host->editor_setNumerationStyle(value);
        return;
    case LNShortcutTypeFontSize:
        if (isValueItem && document)
            document->setFontSize(value);
        return;
    case LNShortcutTypeTextColor:
        // Choosing the rows' own colour again takes it away.
        if (isValueItem)
            outline->setFontColor(value == outline->colorOfSelectedItems() ? 0 : value);
        return;
    default:
        break;
    }

    if (!document)
        return;
    // The document's display flags.
    switch (type) {
    case LNShortcutTypeShowHideCheckboxes:
        document->setShowCheckBox(!document->showCheckBox());
        return;
    case LNShortcutTypeShowHideCheckedRows:
        document->setHideCheckedElements(!document->hideCheckedElements());
        return;
    case LNShortcutTypeShowHideUncheckedRows:
        document->setHideUncheckedElements(!document->hideUncheckedElements());
        return;
    case LNShortcutTypeAdjustRowHeights:
        document->setResizableLineForTextSize(!document->resizableLineForTextSize());
        return;
    case LNShortcutTypeShowNotesOnlyForSelectedRow:
        document->setNotesOfSelectedRowOnly(!document->showNotesOnlyForSelectedRow());
        return;
    case LNShortcutTypeShowAllRows:
    case LNShortcutTypeShowOnlyCheckedRows:
    case LNShortcutTypeShowOnlyUncheckedRows:
        outline->deselectAllAndBreakEditing();
        document->setHideCheckedElements(type == LNShortcutTypeShowOnlyUncheckedRows);
        document->setHideUncheckedElements(type == LNShortcutTypeShowOnlyCheckedRows);
        return;
    default:
        return;  // the panes' commands and the window's own
    }
}

void LNMenuCommands::changeFontSizeBy(qint64 step)
{
    // Held within the bounds here as well as in validation: a key repeated faster than the menu
    // validates must not leave the range.
    const std::shared_ptr<DMDocument> document = m_host->selectedDocument();
    if (!document)
        return;
    document->setFontSize(
        std::clamp(document->fontSize() + step, DMAppSettings::minFontSize(), DMAppSettings::maxFontSize()));
}

void LNMenuCommands::switchFontStyle(quint64 bits)
{
    LNEditorOutlineViewController *outline = m_host->outlineController();
    if (isFontStyleWithTypeEnabled(bits))
        outline->undoFontStyle(bits);
    else
        outline->setFontStyle(bits);
}

bool LNMenuCommands::isFontStyleWithTypeEnabled(quint64 bits) const
{
    return (m_host->outlineController()->fontStyleOfSelectedItems() & bits) != 0;
}

// ---- edit actions -------------------------------------------------------------------------------

void LNMenuCommands::handleEditAction(ShortcutMenuItem *item)
{
    switch (commandOfItem(item)) {
    case LNShortcutTypeCopy:
        copy();
        return;
    case LNShortcutTypePaste:
        paste();
        return;
    case LNShortcutTypeCut:
        cut();
        return;
    case LNShortcutTypeDelete:
        deleteSelection(item);
        return;
    case LNShortcutTypeSelectAll:
        selectAll();
        return;
    case LNShortcutTypeUndo:
        undo();
        return;
    case LNShortcutTypeRedo:
        redo();
        return;
    default:
        return;
    }
}

LNBaseOutlineView *LNMenuCommands::focusedPane() const
{
    switch (m_host->firstResponderView()) {
    case LNResponderStateManager:
        return m_host->managerPane();
    case LNResponderStateEditor:
        return m_host->editorPane();
    default:
        return nullptr;
    }
}

KSOutlineViewController *LNMenuCommands::editTarget() const
{
    if (m_host->firstResponderView() == LNResponderStateManager)
        return m_host->managerPane()->outlineViewController();
    return m_host->outlineController();
}

void LNMenuCommands::copy()
{
    if (QWidget *input = focusedTextInput())
        invokeTextInput(input, "copy");
    else
        editTarget()->copySelectedItems();
}

void LNMenuCommands::cut()
{
    if (QWidget *input = focusedTextInput())
        invokeTextInput(input, "cut");
    else
        editTarget()->cutSelectedItems();
}

void LNMenuCommands::paste()
{
    // A text input pastes through its paste delegate, as its own Paste key does.
    if (QWidget *input = focusedTextInput())
        AdvancedPaste::routePaste(input);
    else
        editTarget()->paste();
}

void LNMenuCommands::deleteSelection(ShortcutMenuItem *item)
{
    if (QWidget *input = focusedTextInput())
        textInputDelete(input);
    else if (LNBaseOutlineView *pane = focusedPane())
        pane->runCommand(item);
}

void LNMenuCommands::selectAll()
{
    if (QWidget *input = focusedTextInput())
        invokeTextInput(input, "selectAll");
    else
        m_host->outlineController()->selectAllItems();
}

void LNMenuCommands::undo()
{
    if (QWidget *input = focusedTextInput())
        invokeTextInput(input, "undo");
    else
        editTarget()->undo();
}

void LNMenuCommands::redo()
{
    if (QWidget *input = focusedTextInput())
        invokeTextInput(input, "redo");
    else
        editTarget()->redo();
}

// ---- validation ---------------------------------------------------------------------------------

bool LNMenuCommands::validateMenuItem(QAction *item)
{
    auto *shortcutItem = qobject_cast<ShortcutMenuItem *>(item);
    if (!shortcutItem)
        return true;
    return validateCommand(shortcutItem, commandOfItem(item));
}

bool LNMenuCommands::validateCommand(ShortcutMenuItem *item, LNShortcutType type)
{
    const std::shared_ptr<DMDocument> document = m_host->selectedDocument();
    const bool unlocked = m_host->isUnlockedDocumentOpen();
    LNEditorOutlineViewController *outline = m_host->outlineController();
    LNBaseOutlineView *editor = m_host->editorPane();
    const int value = item->tag() - valueTagOffset;
    const bool checkBoxesShown = unlocked && document->showCheckBox();
    const auto setChecked = [item](bool checked) {
        item->setChecked(false);
        item->setChecked(checked);
    };

    if (isEditCommand(type)) {
        if (const QWidget *input = focusedTextInput())
            return textInputValidates(input, type);
    }

    switch (type) {
    case LNShortcutTypeAddNewRow:
    case LNShortcutTypeSelectAll:
    case LNShortcutTypeExport:
    case LNShortcutTypeSendByEmail:
    case LNShortcutTypePrint:
        return unlocked;
    case LNShortcutTypeAddChildRow:
        return unlocked && outline->canAddItemWithOption(KSAddItemOptionChild);
    case LNShortcutTypeAddAuntRow:
        return unlocked && outline->canAddItemWithOption(KSAddItemOptionAunt);
    case LNShortcutTypeGoToNewLine:
        return unlocked && (editor->isOutlineItemTitleEditing() || outline->isNoteEditing());
    case LNShortcutTypeSplitRow:
        return !outline->isNoteEditing() && unlocked && editor->isOutlineItemTitleEditing();
    case LNShortcutTypeCheckUncheckSelectedRows:
        if (checkBoxesShown) {
            item->setText(!outline->canCheckSelected() && outline->canCheckUncheckSelected()
                              ? tr("Uncheck Selected Rows")
                              : tr("Check Selected Rows"));
        }
        return checkBoxesShown && outline->canCheckUncheckSelected();
    case LNShortcutTypeCheckUncheckAllRows:
        item->setText(tr("Check All Rows"));
        if (!checkBoxesShown)
            return false;
        if (!outline->canCheckAll() && outline->canUncheckAll())
            item->setText(tr("Uncheck All Rows"));
        return outline->canCheckAll() || outline->canUncheckAll();
    case LNShortcutTypeShowHideOutlineManager:
        item->setText(m_host->isManagerViewControllerOpen() ? tr("Hide Outline Manager") : tr("Show Outline Manager"));
        return true;
    case LNShortcutTypeShowHideCheckboxes:
        if (unlocked)
            item->setText(document->showCheckBox() ? tr("Hide Checkboxes") : tr("Show Checkboxes"));
        return unlocked;
    case LNShortcutTypeShowHideCheckedRows:
        if (unlocked)
            item->setText(document->hideCheckedElements() ? tr("Show Checked Rows") : tr("Hide Checked Rows"));
        return unlocked;
    case LNShortcutTypeShowHideUncheckedRows:
        if (unlocked)
            item->setText(document->hideUncheckedElements() ? tr("Show Unchecked Rows") : tr("Hide Unchecked Rows"));
        return unlocked;
    case LNShortcutTypeShowAllRows:
    case LNShortcutTypeShowOnlyCheckedRows:
    case LNShortcutTypeShowOnlyUncheckedRows: {
        setChecked(false);
        if (!unlocked)
            return false;
        const bool hideChecked = type == LNShortcutTypeShowOnlyUncheckedRows;
        const bool hideUnchecked = type == LNShortcutTypeShowOnlyCheckedRows;
        setChecked(document->hideCheckedElements() == hideChecked && document->hideUncheckedElements() == hideUnchecked);
        return true;
    }
    case LNShortcutTypeAdjustRowHeights:
        setChecked(unlocked && document->resizableLineForTextSize());
        return unlocked;
    case LNShortcutTypeShowNotesOnlyForSelectedRow:
        setChecked(unlocked && document->showNotesOnlyForSelectedRow());
        return unlocked;
    case LNShortcutTypeSyncWithEvernote:
    case LNShortcutTypeSync:
        return m_host->isSyncAvailable();
    case LNShortcutTypeExtractToNewOutline:
        return unlocked && editor->hasSelectedItem();
    case LNShortcutTypeEditNote:
        if (outline->isNoteEditing() || !unlocked || !editor->hasSelectedItem())
            return false;
        item->setText(m_host->editorDoesSelectedItemHasNote() ? tr("Edit Note") : tr("Add Note"));
        return true;
    // In the manager pane the edit commands act on the list of documents (Copy never does), with no
    // need of an open document.
    case LNShortcutTypeCopy:
        return unlocked && outline->canCopy() && m_host->firstResponderView() == LNResponderStateEditor;
    case LNShortcutTypePaste:
        if (m_host->firstResponderView() == LNResponderStateManager)
            return editTarget()->canPaste();
        return unlocked && outline->canPaste() && m_host->firstResponderView() == LNResponderStateEditor;
    case LNShortcutTypeCut:
        if (m_host->firstResponderView() == LNResponderStateManager)
            return editTarget()->canCut();
        return unlocked && outline->canCut() && m_host->firstResponderView() == LNResponderStateEditor;
    case LNShortcutTypeDeselectAll:
        return unlocked && editor->hasSelectedRows();
    case LNShortcutTypeDelete: {
        LNBaseOutlineView *pane = focusedPane();
        return pane && pane->validateMenuItem(item);
    }
    case LNShortcutTypeUndo:
        if (m_host->firstResponderView() == LNResponderStateManager)
            return editTarget()->canUndo();
        return unlocked && outline->canUndo();
    case LNShortcutTypeRedo:
        if (m_host->firstResponderView() == LNResponderStateManager)
            return editTarget()->canRedo();
        return unlocked && outline->canRedo();
    case LNShortcutTypeDuplicate:
        return m_host->managerCanDuplicate();
    case LNShortcutTypeSetPassword:
        item->setVisible(!(document && document->isSecure()));
        return document && !document->isSecure();
    case LNShortcutTypeResetPassword:
    case LNShortcutTypeChangePassword:
        item->setVisible(document && document->isSecure());
        return document && document->isSecure();
    case LNShortcutTypeBold:
    case LNShortcutTypeItalic:
    case LNShortcutTypeUnderline:
    case LNShortcutTypeStrikethrough: {
        static const quint64 bits[] = {LNFontStyleBold, LNFontStyleItalic, LNFontStyleUnderline,
                                       LNFontStyleStrikethrough};
        setChecked(unlocked && isFontStyleWithTypeEnabled(bits[type - LNShortcutTypeBold]));
        return unlocked;
    }
    case LNShortcutTypeClearStyle:
        return unlocked && outline->canClearStyle();
    case LNShortcutTypeIncreaseFontSize:
        return unlocked && document->fontSize() < DMAppSettings::maxFontSize();
    case LNShortcutTypeDecreaseFontSize:
        return unlocked && document->fontSize() > DMAppSettings::minFontSize();
    case LNShortcutTypeBack:
        return m_host->editorCanBack() && m_host->managerIsSearchEmpty();
    case LNShortcutTypeForward:
        return m_host->editorCanForward() && m_host->managerIsSearchEmpty();
    case LNShortcutTypeNumberingStyle:
        setChecked(unlocked && value == document->numerationStyle());
        return unlocked;
    case LNShortcutTypeFontSize:
        setChecked(unlocked && value == document->fontSize());
        return unlocked;
    case LNShortcutTypeTextColor:
        setChecked(unlocked && value == outline->colorOfSelectedItems());
        return unlocked;
    default:
        return true;  // the panes validate their own commands
    }
}

ShortcutMenuItem *LNMenuCommands::menuItemForShortcutType(LNShortcutType type)
{
    ShortcutMenuItem *item = LNShortcutsManager::menuItemForIdentifier(LNShortcutsManager::identifierForType(type));
    // An item that nothing carries out now is disabled, as a menu disables an item without a
    // target; left as it was, it kept the state of the last validation (Undo enabled for a text
    // field that has since closed).
    if (item)
        item->validate();
    return item;
}

// ---- value menus --------------------------------------------------------------------------------

void LNMenuCommands::configureMultipleMenus()
{
    if (!m_mainMenu)
        return;
    QMenu *numberingMenu = m_mainMenu->numberingMenu();
    QMenu *textSizeMenu = m_mainMenu->textSizeMenu();
    QMenu *textColorMenu = m_mainMenu->textColorMenu();
    if (numberingMenu) {
        removeAllItems(numberingMenu);
        for (int style = 0; style < KSNumeration::numberOfNumerationStyles(); ++style) {
            numberingMenu->addAction(makeValueItem(LNShortcutTypeNumberingStyle,
                                                   KSNumeration::numerationDescription(KSNumerationStyle(style)),
                                                   style, numberingMenu));
        }
    }
    if (textColorMenu) {
        removeAllItems(textColorMenu);
        for (int color = 1; color <= int(std::size(colorTitles)); ++color) {
            textColorMenu->addAction(makeValueItem(LNShortcutTypeTextColor, QString::fromLatin1(colorTitles[color - 1]),
                                                   color, textColorMenu));
        }
    }
    if (textSizeMenu) {
        // The menu's own last three items (the size steps) stay below the sizes.
        while (textSizeMenu->actions().size() > 3) {
            QAction *first = textSizeMenu->actions().constFirst();
            textSizeMenu->removeAction(first);
            if (first->parent() == textSizeMenu)
                delete first;
        }
        const qint64 minimum = DMAppSettings::minFontSize();
        for (qint64 size = minimum; size <= DMAppSettings::maxFontSize(); ++size) {
            const QList<QAction *> items = textSizeMenu->actions();
            const qsizetype position = size - minimum;
            QAction *before = position < items.size() ? items.at(position) : nullptr;
            textSizeMenu->insertAction(before, makeValueItem(LNShortcutTypeFontSize, QString::number(size), int(size),
                                                             textSizeMenu));
        }
    }
}
