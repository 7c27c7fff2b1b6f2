// Told when the user records a new key combination in a shortcut row (none when cleared).
#pragma once

#include "views/kit/KSKeyCombo.h"

class KSShortcutTableCellView;

class KSShortcutTableCellViewDelegate
{
public:
    virtual ~KSShortcutTableCellViewDelegate() = default;
    virtual void keyComboDidChange(KSShortcutTableCellView *cell, KSKeyCombo combo) = 0;
};
