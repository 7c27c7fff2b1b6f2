#include "LNFileRowView.h"

#include "foundation/design/ColorPlus.h"

LNFileRowView::LNFileRowView(QWidget *parent)
    : KSRowViewDesignSupported(parent)
{
    registerDesignItem();
}

QColor LNFileRowView::selectColorForStyle(KSDesignStyle style, bool active)
{
    if (style == KSDesignStyleDark)
        return ColorPlus::colorWithHEX(active ? 0x1E566A : 0x173C49);
    // The design's light blue (0x83C0E5) darkened in its own hue until the white title and date
    // on it read as text (4.5:1).
    return ColorPlus::colorWithHEX(active ? 0x257CB1 : 0xE7E7E7);
}

void LNFileRowView::applyDesignStyle(KSDesignStyle style)
{
    setSelectColor(selectColorForStyle(style, true));
    setNonActiveColor(selectColorForStyle(style, false));
    update();
}
