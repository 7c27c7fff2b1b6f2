// The main window controller as the host of the menu commands and the toolbar: each question
// and operation goes to the controller, its two panes or the store and sync manager behind them.
#pragma once

#include "app/menus/LNCommandsHost.h"

#include <QObject>

class LNSplitView;

class LNSplitViewCommandsHost : public QObject, public LNCommandsHost
{
    Q_OBJECT
public:
    // Owned by the controller, which outlives it.
    explicit LNSplitViewCommandsHost(LNSplitView *splitView);

    std::shared_ptr<DMDocument> selectedDocument() const override;
    LNResponderState firstResponderView() const override;
    bool isManagerViewControllerOpen() const override;
    void showHideManager() override;
    void showOpenDocumentDialog() override;
    void printSelectedDocument() override;
    void showPreferences() override;
    void saveModifiedDocs() override;
    qint64 appSettingsFontSize() const override;
    bool isSyncAvailable() const override;
    void syncWithConnectionChecking() override;

    LNBaseOutlineView *editorPane() const override;
    LNBaseOutlineView *managerPane() const override;
    LNEditorOutlineViewController *outlineController() const override;

    bool editorIgnoreEvents() const override;
    void editorGoToNewLine() override;
    void editorSplitRow() override;
    void editorExtractToNewOutlineSelected() override;
    void editorEditNote() override;
    void editorAddNoteForSelectedItem() override;
    bool editorDoesSelectedItemHasNote() const override;
    void editorSaveWithType(int type) override;
    bool editorCanBack() const override;
    bool editorCanForward() const override;
    void editorBack() override;
    void editorForward() override;
    void editor_setNumerationStyle(qint64 style) override;

    void managerCheckOpenItemOnSelected() override;
    void managerSetWasAddedNewItem(bool added) override;
    void manager_addDocument() override;
    void manager_addFolder() override;
    void managerDuplicateSelected() override;
    bool managerCanDuplicate() const override;
    void showManagerPasswordControl(int type, const QString &documentID) override;
    bool managerIsSearchEmpty() const override;
    void mailDocument(const QString &documentID) override;

private:
    LNSplitView *m_splitView;  // Not owned: the parent.
};
