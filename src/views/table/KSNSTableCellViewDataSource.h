// What a row cell asks of the outline view that shows it.
#pragma once

class KSNSTableCellView;

class KSNSTableCellViewDataSource
{
public:
    virtual ~KSNSTableCellViewDataSource() = default;

    // True while a search shows every group open.
    virtual bool tableViewCellShouldExpandAll(KSNSTableCellView *cell) = 0;
};
