// What a row cell reports to the outline view that shows it.
#pragma once

#include <QString>

class KSCellView;

class KSCellViewDelegate
{
public:
    virtual ~KSCellViewDelegate() = default;

    virtual void tableCellViewDidStartEditing(KSCellView *cell) = 0;
    virtual void cellViewDidEndEditing(KSCellView *cell, const QString &newTitle) = 0;
};
