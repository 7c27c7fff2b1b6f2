// What the outline table reports to its owner: context-menu requests and select-all.
#pragma once

class KSTableView;
class QMouseEvent;

class KSTableViewHitTestDelegate
{
public:
    virtual ~KSTableViewHitTestDelegate() = default;

    // Show the context menu of a row (a visible row number) for the click.
    virtual void showContextMenuForRow(KSTableView *tableView, int row,
                                       const QMouseEvent *event) = 0;
    // Select-all is about to run.
    virtual void tableViewShouldSelectAll(KSTableView *tableView) = 0;
};
