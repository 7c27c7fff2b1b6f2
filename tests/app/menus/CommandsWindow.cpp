/*
 * Builds a shown, active main window around a sample document and drives it as the menu tests
 * need. The constructor joins document, panes, menu and toolbar, then clears the undo stack and
 * the logs so that a test starts from nothing. The helpers go through the menu item and the shared
 * dispatcher, while the host's answers come from fields, the focus and the log.
 */
#include "CommandsWindow.h"

#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/LNShortcutsManager.h"

#include <QMenuBar>
#include <QSplitter>

ManagerPane::ManagerPane()
    : LNBaseOutlineView(new TestController)
    , searchField(new QLineEdit(this))
{
    searchField->setGeometry(10, 4, 160, 22);
    searchField->setPlaceholderText(QStringLiteral("Search"));
    // The cast holds because the base was constructed with a TestController.
    auto *controller = static_cast<TestController *>(outlineViewController());
    OutlineFixture::buildOutline(controller->testModel()->taskTree(), QStringLiteral("Inbox\nPlans\n"),
                                 controller->testModel()->itemClass());
    controller->testModel()->dataUpdated();
}

CommandsWindow::CommandsWindow(const QString &rows)
    : document(documentWithRows(rows))
    , m_editorPane(new EditorPane)
    , m_managerPane(new ManagerPane)
    , commands(this)
{
    document->setTitle(QStringLiteral("Plans"));
    document->setShowCheckBox(true);
    pane.document = document;
    editor()->setDelegate(&pane);
    editor()->setDataSource(&pane);
    editor()->editorView()->setTextMeasurer(measurer);
    editor()->editorModel()->setTreeItem(document->context());
    editor()->updateEditorControllerSettings();
    editor()->editorModel()->dataUpdated();

    auto *splitter = new QSplitter;
    splitter->addWidget(m_managerPane);
    splitter->addWidget(m_editorPane);
    splitter->setSizes({200, 440});
    setCentralWidget(splitter);
    mainMenu = LNMainMenu::build(menuBar(), &commands);
    toolBar = new LNToolBar(&commands, this);
    addToolBar(toolBar);
    resize(900, 420);
    show();
    // QApplication::focusWidget() is null while no window of the program is active, so activation
    // comes before the focus.
    QApplication::setActiveWindow(this);
    EXPECT_TRUE(QTest::qWaitForWindowActive(this));
    focusEditor();
    // Runs what the setup deferred first; anything it records would otherwise land in the undo
    // stack or the logs after they are emptied below.
    clock.advance(1000);
    document->undoManager()->removeAllActions();
    pane.take();
    take();
}

CommandsWindow::~CommandsWindow()
{
    // The dispatcher is a singleton that outlives this window, so it must let go of the menu.
    KSCommandDispatcher::instance().setMainMenu(nullptr);
    editor()->setDelegate(nullptr);
    editor()->setDataSource(nullptr);
    // The panes and the toolbar go before the document, the clock and the commands they use.
    delete toolBar;
    // takeCentralWidget() passes ownership to the caller, and deleting the splitter deletes both
    // panes as its children.
    delete takeCentralWidget();
}

// As the editor pane does, the outline shows no rows without a document or while it is locked.
void CommandsWindow::closeDocument()
{
    m_open = false;
    editor()->editorModel()->setTreeItem(nullptr);
}

// Unlike closeDocument(), m_open stays true: selectedDocument() still returns the document when it
// is locked.
void CommandsWindow::setPin(bool unlocked)
{
    document->setPassword(QStringLiteral("1234"));
    document->setIsUnLocked(unlocked);
    if (!unlocked)
        editor()->editorModel()->setTreeItem(nullptr);
}

LNResponderState CommandsWindow::firstResponderView() const
{
    // Walks up from the focused widget, so a search field or a title's text editor counts as its
    // pane. Focus outside both panes, or none, gives LNResponderStateNone.
    for (const QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (widget == m_managerPane)
            return LNResponderStateManager;
        if (widget == m_editorPane)
            return LNResponderStateEditor;
    }
    return LNResponderStateNone;
}

void CommandsWindow::editor_setNumerationStyle(qint64 style)
{
    log << QStringLiteral("numbering %1").arg(style);
    // The value is stored as well as logged, because the numbering menu checks the document's own
    // style.
    document->setNumerationStyle(style);
}

bool CommandsWindow::managerCanDuplicate() const
{
    ++const_cast<CommandsWindow *>(this)->canDuplicateQuestions;
    return canDuplicate;
}

ShortcutMenuItem *CommandsWindow::item(LNShortcutType type) const
{
    return LNShortcutsManager::menuItemForIdentifier(LNShortcutsManager::identifierForType(type),
                                                     mainMenu->menuBar());
}

bool CommandsWindow::run(LNShortcutType type)
{
    ShortcutMenuItem *found = item(type);
    EXPECT_TRUE(found) << type;
    // EXPECT_TRUE does not stop the test, so a missing item must end in false here before it
    // reaches the dispatcher.
    return found && KSCommandDispatcher::instance().performMenuItem(found);
}

bool CommandsWindow::enabled(LNShortcutType type)
{
    ShortcutMenuItem *found = item(type);
    EXPECT_TRUE(found) << type;
    return found && KSCommandDispatcher::instance().validateMenuItem(found);
}

void CommandsWindow::select(const QStringList &ids)
{
    QStringList selected = ids;
    editor()->selectOutlinesWithIDS(selected);
    // The clock moves only by hand, so work the selection defers needs this step to run.
    clock.advance(200);
}

std::shared_ptr<DMDocumentInnerObject> CommandsWindow::row(const QString &id) const
{
    // The ID stays when the title changes: "B" still finds the row after it is renamed. An unknown
    // ID or an item of another type gives null.
    return std::dynamic_pointer_cast<DMDocumentInnerObject>(editor()->editorModel()->taskTree()->itemByID(id));
}

void CommandsWindow::focusEditor()
{
    editor()->editorView()->tableView()->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
}

void CommandsWindow::focusManagerOutline()
{
    m_managerPane->outlineViewController()->view()->tableView()->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
}
