// What the editor's outline asks of the editor outline controller besides the generic outline's
// questions (which go to the controller as the view's KSOutlineViewItemSource): the document's
// display settings and the search results. The controller implements both; the view holds it once,
// as its data source, and finds this side of it there.
#pragma once

#include <QtGlobal>

class LNEditorOutlineViewDataSource
{
public:
    virtual ~LNEditorOutlineViewDataSource() = default;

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
