// What a folder tree row asks of the tree that shows it, always about the row's own item.
#pragma once

#include "views/table/KSNSTableCellViewDataSource.h"

#include <QtGlobal>

class LNOSXFileCell;

class LNOSXFileCellDataSource : public KSNSTableCellViewDataSource
{
public:
    virtual bool osxFileCellHavePassword(LNOSXFileCell *cell) = 0;
    // The mark colour as an index of the colour control: 0 to 6, or -1 for none.
    virtual qint64 markColorCell(LNOSXFileCell *cell) = 0;
    virtual bool osxFileCellISUnlocked(LNOSXFileCell *cell) = 0;
    virtual bool osxFileCellISFolder(LNOSXFileCell *cell) = 0;
    virtual bool osxFileCellCanSetPassword(LNOSXFileCell *cell) = 0;
    virtual bool osxFileCellISDownloading(LNOSXFileCell *cell) = 0;
    // Whether document rows show their modification date.
    virtual bool fileCellShouldShowModificationDate() = 0;
};
