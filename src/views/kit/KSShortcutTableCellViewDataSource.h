// What a shortcut row shows: its title and its key combination.
#pragma once

#include "views/kit/KSKeyCombo.h"

#include <QString>

class KSShortcutTableCellView;

class KSShortcutTableCellViewDataSource
{
public:
    virtual ~KSShortcutTableCellViewDataSource() = default;
    // A null string shows as "".
    virtual QString shortcutTableCell_Title(KSShortcutTableCellView *cell) = 0;
    virtual KSKeyCombo shortcutTableCell_KeyCombo(KSShortcutTableCellView *cell) = 0;
};
