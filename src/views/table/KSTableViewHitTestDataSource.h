// What the outline table asks of its owner about clicks in the empty area below the rows and
// about whether its content may be shown and edited.
#pragma once

class KSTableView;

class KSTableViewHitTestDataSource
{
public:
    virtual ~KSTableViewHitTestDataSource() = default;

    // True: a click in the empty area goes to the table as usual (it clears the selection);
    // false: it is swallowed.
    virtual bool needBreakSelectionByTapInEmptyArea() = 0;
    // The shown document or folder may be displayed and edited.
    virtual bool tableViewIsUnlocked(KSTableView *tableView) = 0;
    // True: a swallowed empty-area click still ends editing (the table takes the focus).
    virtual bool shouldBreakEditingByTapInEmptyArea() { return false; }
};
