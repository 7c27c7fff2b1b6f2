// What the editor's outline reports to the editor outline controller besides the generic
// outline's reports (pastes into a title, the row context menu), which go to the controller as the
// view's KSOutlineViewDelegate. The controller implements both; the view holds it once, as its
// delegate, and finds this side of it there.
#pragma once

#include <QList>
#include <QString>

class LNEditorOutlineView;

class LNEditorOutlineViewDelegate
{
public:
    virtual ~LNEditorOutlineViewDelegate() = default;

    // The row's checkbox was pressed: its check is to be toggled.
    virtual void editorViewToggleCheck(LNEditorOutlineView *view, const QString &id) = 0;
    // The table's selection changed: these are its rows now, ascending.
    virtual void editorViewSelectRows(LNEditorOutlineView *view, const QList<qsizetype> &rows) = 0;
    // A double click below the last row.
    virtual void editorOutlineViewAddNewItem(LNEditorOutlineView *view) = 0;
    // A row collapsed or expanded: the table's selection is to follow the rows' flags again.
    virtual void editorOutlineViewNeedUpdateSelection() = 0;
};
