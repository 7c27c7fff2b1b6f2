/*
 * A style change sets only the selection colour, so an unselected row paints nothing unless a
 * background colour is set separately.
 */
#include "views/table/LNFontRowView.h"

#include "foundation/design/ColorPlus.h"

#include <QPainter>

LNFontRowView::LNFontRowView(QWidget *parent)
    : KSRowViewDesignSupported(parent)
{
    // During the base constructor virtual calls do not reach this class's applyDesignStyle; from
    // here they do.
    registerDesignItem();
}

void LNFontRowView::applyDesignStyle(KSDesignStyle style)
{
    KSRowViewDesignSupported::applyDesignStyle(style);
    setSelectColor(ColorPlus::colorWithHEX(style == KSDesignStyleDark ? 0x384752 : 0xE0E0E0));
}

void LNFontRowView::drawSelectionInRect(QPainter *painter, const QRect &rect) const
{
    if (selectColor().isValid())
        painter->fillRect(rect, selectColor());
}
