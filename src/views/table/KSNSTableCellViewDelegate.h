// What a row cell reports to the outline view that shows it.
#pragma once

#include <QString>

class KSNSTableCellView;

class KSNSTableCellViewDelegate
{
public:
    virtual ~KSNSTableCellViewDelegate() = default;

    virtual void tableCellViewDidStartEditing(KSNSTableCellView *cell) = 0;
    virtual void tableCellViewDidEndEditingNewTitle(KSNSTableCellView *cell, const QString &newTitle) = 0;
};
