// The row filter of the toolbar: which rows of the open document are shown.
#pragma once

#include <QtGlobal>

using LNFilterState = qint64;
enum : LNFilterState {
    LNFilterStateAll = 0,
    LNFilterStateChecked = 1,    // only checked rows: the unchecked ones are hidden
    LNFilterStateUnchecked = 2,  // only unchecked rows: the checked ones are hidden
};
