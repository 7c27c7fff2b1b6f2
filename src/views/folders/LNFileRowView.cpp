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
    return ColorPlus::colorWithHEX(active ? 0x83C0E5 : 0xE7E7E7);
}

void LNFileRowView::applyDesignStyle(KSDesignStyle style)
{
    setSelectColor(selectColorForStyle(style, true));
    setNonActiveColor(selectColorForStyle(style, false));
    update();
}
