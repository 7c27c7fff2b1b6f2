// The background of one row of the font-size list: the row follows the pointer, and the row
// under it is filled with the selection colour of the design style.
#pragma once

#include "foundation/controls/KSFontSizeCellProvider.h"
#include "views/table/KSRowViewDesignSupported.h"

class LNFontRowView : public KSRowViewDesignSupported, public KSFontSizeRowView
{
    Q_OBJECT
public:
    explicit LNFontRowView(QWidget *parent = nullptr);

    QWidget *rowWidget() override { return this; }
    void setRowSelected(bool selected) override { setSelected(selected); }

    void applyDesignStyle(KSDesignStyle style) override;

protected:
    // The list has no inactive state: a selected row always shows selectColor.
    void drawSelectionInRect(QPainter *painter, const QRect &rect) const override;
};
