// What a pane asks of the main window that holds both panes.
#pragma once

class LNBaseOutlineView;

class LNBaseOutlineViewCallBack
{
public:
    virtual ~LNBaseOutlineViewCallBack() = default;

    // Moves the keyboard focus from `pane` to the other pane.
    virtual void baseOutlineView_SwitchFocus(LNBaseOutlineView *pane) = 0;
    // Whether the focus may move from `pane` to the other pane now.
    virtual bool baseOutlineView_CanSwitchFocus(LNBaseOutlineView *pane) = 0;
};
