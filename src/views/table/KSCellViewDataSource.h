// What a row cell asks of the outline view that shows it.
#pragma once

class KSCellView;

class KSCellViewDataSource
{
public:
    virtual ~KSCellViewDataSource() = default;

    // True while a search shows every group open.
    virtual bool tableViewCellShouldExpandAll(KSCellView *cell) = 0;
};
