// The main window's toolbar buttons by number. The numbers index the toolbar's command table and
// must not change; 0 is a button of no known identifier.
#pragma once

enum LNToolBarItemType : int {
    LNToolBarItemTypeNone = 0,
    LNToolBarItemTypeComment = 1,
    LNToolBarItemTypePrint = 2,
    LNToolBarItemTypeOpen = 3,
    LNToolBarItemTypeExport = 4,
    LNToolBarItemTypeDuplicate = 5,
    LNToolBarItemTypeEmail = 6,
    LNToolBarItemTypeCut = 7,
    LNToolBarItemTypeCopy = 8,
    LNToolBarItemTypePaste = 9,
    LNToolBarItemTypeBack = 10,
    LNToolBarItemTypeForward = 11,
    LNToolBarItemTypeSearch = 12,
    LNToolBarItemTypeUp = 13,
    LNToolBarItemTypeDown = 14,
    LNToolBarItemTypeLeft = 15,   // decreases the indent
    LNToolBarItemTypeRight = 16,  // increases the indent
    LNToolBarItemTypeAddRow = 17,
    LNToolBarItemTypeAddChild = 18,
    LNToolBarItemTypeAddAunt = 19,
    LNToolBarItemTypeExpandCollapseAll = 20,
    LNToolBarItemTypeCheckUncheckAll = 21,
    LNToolBarItemTypeUndo = 22,
    LNToolBarItemTypeRedo = 23,
    LNToolBarItemTypeAddFolder = 24,
    LNToolBarItemTypeAddDocument = 25,
    LNToolBarItemTypeDelete = 26,
    LNToolBarItemTypeFontStyle = 27,
};
