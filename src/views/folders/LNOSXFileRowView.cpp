/*
 * Gives a row its selection fills for the design style: applyDesignStyle takes the active and the
 * inactive colour from selectColorForStyle, then repaints. A style other than dark gets the light
 * pair.
 */
#include "LNOSXFileRowView.h"

#include "foundation/design/ColorPlus.h"

LNOSXFileRowView::LNOSXFileRowView(QWidget *parent)
    : KSRowViewDesignSupported(parent)
{
    registerDesignItem();
}

QColor LNOSXFileRowView::selectColorForStyle(KSDesignStyle style, bool active)
{
    if (style == KSDesignStyleDark)
        return ColorPlus::colorWithHEX(active ? 0x1E566A : 0x173C49);
    return ColorPlus::colorWithHEX(active ? 0x83C0E5 : 0xE7E7E7);
}

void LNOSXFileRowView::applyDesignStyle(KSDesignStyle style)
{
    setSelectColor(selectColorForStyle(style, true));
    setNonActiveColor(selectColorForStyle(style, false));
    update();
}
