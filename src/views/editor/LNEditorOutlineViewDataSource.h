// What the editor's outline asks of the editor outline controller, besides the generic outline's
// questions: the document's display settings and the search results.
#pragma once

#include "views/outline/KSOutlineViewItemSource.h"

class LNEditorOutlineViewDataSource : public KSOutlineViewItemSource
{
public:
    virtual qint64 editorOutlineViewNumerationStyle() = 0;
    // The document's row font size; 0 is allowed (the outline measures with 14 then).
    virtual qint32 editorOutlineViewFontSize() = 0;
    virtual bool editorOutlineViewNeedShowCheckBoxes() = 0;
    virtual bool rowHeightFitsText() = 0;
    virtual bool showsNotesOfSelectedRowOnly() = 0;
    // The row of a search result number; KSNotFound when out of range.
    virtual qsizetype searchResultPosition(qsizetype position) = 0;
    // The search result number of a row; KSNotFound when the row is no result.
    virtual qsizetype searchPositionForGlobalIndex(qsizetype row) = 0;
    virtual qsizetype searchResultTotalCount() = 0;
};
