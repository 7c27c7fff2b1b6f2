// A main window for the menu commands and the toolbar: the program's window class with the real
// main menu and toolbar, the editor pane over a real outline controller and document, and a manager pane with a search
// field. The window stands in for the main window controller: it answers the host's questions
// from its fields and the focus, and logs every pane operation ("save 4", "new document", ...).
#pragma once

#include "app/delegate/LNWindow.h"
#include "app/menus/LNCommandsHost.h"
#include "app/menus/LNMainMenu.h"
#include "app/menus/LNMenuCommands.h"
#include "app/toolbar/LNToolBar.h"
#include "views/controllers/ControllerFixture.h"
#include "views/controllers/EditorControllerFixture.h"
#include "views/kit/ShortcutMenuItem.h"
#include "views/panes/LNBaseOutlineView.h"

#include <QLineEdit>

// The rows the tests open: a group with two rows, and one row at the top level.
inline constexpr char CommandsWindowRows[] = R"(
    A
      B .
      C .
    D .
)";

class EditorPane : public LNBaseOutlineView
{
public:
    EditorPane() : LNBaseOutlineView(new LNEditorOutlineViewController) {}
    LNEditorOutlineViewController *controller() const
    {
        return static_cast<LNEditorOutlineViewController *>(outlineViewController());
    }
};

// The folder tree's pane: an outline of its own and a search field above it.
class ManagerPane : public LNBaseOutlineView
{
public:
    ManagerPane();
    QLineEdit *searchField;

protected:
    QRect outlineViewFrame() const override { return rect().adjusted(0, 30, 0, 0); }
};

class CommandsWindow : public LNWindow, public LNCommandsHost
{
    Q_OBJECT
public:
    // `rows` as outline text (titles are IDs); the document is open and unlocked.
    explicit CommandsWindow(const QString &rows = QString::fromLatin1(CommandsWindowRows));
    ~CommandsWindow() override;

    // ---- what the tests set ---------------------------------------------------------------------
    // No document is open: the editor empties.
    void closeDocument();
    // Gives the document a PIN; a locked document's rows leave the editor.
    void setPin(bool unlocked);
    bool ignoreEvents = false;
    bool canBack = false;
    bool canForward = false;
    bool canDuplicate = true;
    bool syncAvailable = false;
    bool managerOpen = true;
    bool selectedRowHasNote = false;
    int canDuplicateQuestions = 0;  // how often the manager was asked whether it can duplicate
    QStringList log;
    QStringList take() { return std::exchange(log, {}); }

    // ---- helpers --------------------------------------------------------------------------------
    LNEditorOutlineViewController *editor() const { return m_editorPane->controller(); }
    ShortcutMenuItem *item(LNShortcutType type) const;
    // Validates the item as the dispatcher does before running it, and runs it when enabled; true
    // when it ran.
    bool run(LNShortcutType type);
    bool enabled(LNShortcutType type);
    void select(const QStringList &ids);
    std::shared_ptr<DMDocumentInnerObject> row(const QString &id) const;
    void focusEditor();
    void focusManagerOutline();

    // ---- LNCommandsHost -------------------------------------------------------------------------
    std::shared_ptr<DMDocument> selectedDocument() const override { return m_open ? document : nullptr; }
    LNResponderState firstResponderView() const override;
    bool isManagerViewControllerOpen() const override { return managerOpen; }
    void showHideManager() override { log << QStringLiteral("show/hide manager"); }
    void showOpenDocumentDialog() override { log << QStringLiteral("open dialog"); }
    void printSelectedDocument() override { log << QStringLiteral("print"); }
    void showPreferences() override { log << QStringLiteral("preferences"); }
    void saveModifiedDocs() override { log << QStringLiteral("save modified"); }
    qint64 appSettingsFontSize() const override { return 20; }
    bool isSyncAvailable() const override { return syncAvailable; }
    void syncWithConnectionChecking() override { log << QStringLiteral("sync"); }
    LNBaseOutlineView *editorPane() const override { return m_editorPane; }
    LNBaseOutlineView *managerPane() const override { return m_managerPane; }
    LNEditorOutlineViewController *outlineController() const override { return editor(); }
    bool editorIgnoreEvents() const override { return ignoreEvents; }
    void editorGoToNewLine() override { log << QStringLiteral("new line"); }
    void editorSplitRow() override { log << QStringLiteral("split"); }
    void editorExtractToNewOutlineSelected() override { log << QStringLiteral("extract"); }
    void editorEditNote() override { log << QStringLiteral("edit note"); }
    void editorAddNoteForSelectedItem() override { log << QStringLiteral("add note"); }
    bool editorDoesSelectedItemHasNote() const override { return selectedRowHasNote; }
    void editorSaveWithType(int type) override { log << QStringLiteral("save %1").arg(type); }
    bool editorCanBack() const override { return canBack; }
    bool editorCanForward() const override { return canForward; }
    void editorBack() override { log << QStringLiteral("back"); }
    void editorForward() override { log << QStringLiteral("forward"); }
    void editor_setNumerationStyle(qint64 style) override;
    void managerCheckOpenItemOnSelected() override { log << QStringLiteral("check open"); }
    void managerSetWasAddedNewItem(bool added) override { log << QStringLiteral("added new %1").arg(added); }
    void manager_addDocument() override { log << QStringLiteral("new document"); }
    void manager_addFolder() override { log << QStringLiteral("new folder"); }
    void managerDuplicateSelected() override { log << QStringLiteral("duplicate"); }
    bool managerCanDuplicate() const override;
    void showManagerPasswordControl(int type, const QString &id) override
    {
        log << QStringLiteral("password %1 %2").arg(type).arg(id);
    }
    bool managerIsSearchEmpty() const override { return m_managerPane->searchField->text().isEmpty(); }
    void mailDocument(const QString &id) override { log << QStringLiteral("mail ") + id; }

    // The commands' answer for an item, as its menu asks when it shows.
    bool validateMenuItem(QAction *item) { return commands.validateMenuItem(item); }

    KSManualClock clock;  // first: every deferred call waits for it
    FixedTextMeasurer measurer;
    std::shared_ptr<DMDocument> document;
    RecordingEditorPane pane;  // the editor controller's delegate and data source
    EditorPane *m_editorPane;
    ManagerPane *m_managerPane;
    LNMenuCommands commands;
    LNMainMenu *mainMenu = nullptr;
    LNToolBar *toolBar = nullptr;

private:
    bool m_open = true;
};
