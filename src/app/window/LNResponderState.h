// Which pane of the main window holds the keyboard focus.
#pragma once

enum LNResponderState {
    LNResponderStateNone = 0,
    LNResponderStateManager = 1,
    LNResponderStateEditor = 2,
};
