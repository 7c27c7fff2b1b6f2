// What an editor row asks the editor's outline about its row, besides the base's questions
// (KSCellViewDataSource, found on the same object).
#pragma once

#include <QString>

class LNEditorCell;

class LNEditorCellDataSource
{
public:
    virtual ~LNEditorCellDataSource() = default;

    // The row's numbering text ("" for none).
    virtual QString editorCell_NumerationString(LNEditorCell *cell) = 0;
    // Whether the row's item is selected (the model's flag).
    virtual bool editorIsChiefSelectedCell(LNEditorCell *cell) = 0;
};
