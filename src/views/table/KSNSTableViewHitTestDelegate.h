// What the outline table reports to its owner: context-menu requests and select-all.
#pragma once

class KSNSTableView;
class QMouseEvent;

class KSNSTableViewHitTestDelegate
{
public:
    virtual ~KSNSTableViewHitTestDelegate() = default;

    // Show the context menu of a row (a visible row number) for the click.
    virtual void showContextMenuForRow(KSNSTableView *tableView, int row,
                                       const QMouseEvent *event) = 0;
    // Select-all is about to run.
    virtual void tableViewShouldSelectAll(KSNSTableView *tableView) = 0;
};
