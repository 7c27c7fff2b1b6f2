// What a folder tree row asks of the tree that shows it, always about the row's own item.
#pragma once

#include "views/table/KSCellViewDataSource.h"

#include <QtGlobal>

class LNFileCell;

class LNFileCellDataSource : public KSCellViewDataSource
{
public:
    virtual bool fileCellHavePassword(LNFileCell *cell) = 0;
    // The mark colour as an index of the colour control: 0 to 6, or -1 for none.
    virtual qint64 markColorCell(LNFileCell *cell) = 0;
    virtual bool fileCellISUnlocked(LNFileCell *cell) = 0;
    virtual bool fileCellISFolder(LNFileCell *cell) = 0;
    virtual bool fileCellCanSetPassword(LNFileCell *cell) = 0;
    virtual bool fileCellISDownloading(LNFileCell *cell) = 0;
    // Whether document rows show their modification date.
    virtual bool fileCellShouldShowModificationDate() = 0;
};
