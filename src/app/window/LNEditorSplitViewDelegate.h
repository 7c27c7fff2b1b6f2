// What the main window controller asks of the program's delegate: the toolbar's items follow the
// editor (a document opened, a selection or an edit that enables other buttons).
#pragma once

class LNEditorSplitViewDelegate
{
public:
    virtual ~LNEditorSplitViewDelegate() = default;

    // Re-validates the toolbar items that are shown.
    virtual void editorNeedsToolBarUpdate() = 0;
};
