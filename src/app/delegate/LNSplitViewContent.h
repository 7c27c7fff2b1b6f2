// The main window controller as the program window's content: the window takes the controller's
// view, and the delegate's requests go to the controller.
#pragma once

#include "LNWindowContent.h"

#include "app/window/LNEditorSplitViewDelegate.h"

#include <QPointer>

class LNSplitView;

class LNSplitViewContent : public LNWindowContent, public LNEditorSplitViewDelegate
{
public:
    LNSplitViewContent();
    ~LNSplitViewContent() override;

    // The controller while it exists.
    LNSplitView *controller() const { return m_controller; }

    QWidget *widget() override;
    void stopEditing() override;
    void handleGlobalShortCut(ShortcutMenuItem *item) override;
    bool validateMenuItem(ShortcutMenuItem *item) override;
    void editor_setNumerationStyle(int style) override;
    void showSystemPreferences() override;
    void manager_addDocument() override;
    void manager_addFolder() override;
    void manager_deleteSelected() override;
    void userDidChangeManagerSize() override;
    void setDividerLineColor(const QColor &color) override;
    // The toolbar follows the editor: the controller asks, through this, for its re-validation.
    void validateToolbarItems() override;
    void editorNeedsToolBarUpdate() override { validateToolbarItems(); }

private:
    QPointer<LNSplitView> m_controller;  // Owned by the window once it has taken the view.
};
