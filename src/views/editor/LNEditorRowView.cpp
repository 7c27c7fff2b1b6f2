/*
 * Gives the outline's rows their selection fills: one lookup by design style and active state
 * serves applyDesignStyle(), which hands both fills to the base on a style change.
 */
#include "LNEditorRowView.h"

#include "foundation/design/ColorPlus.h"

LNEditorRowView::LNEditorRowView(QWidget *parent)
    : KSRowViewDesignSupported(parent)
{
    setObjectName(identifier());
    registerDesignItem();
}

QString LNEditorRowView::identifier()
{
    return QStringLiteral("editorRowView");
}

QColor LNEditorRowView::selectionColor(KSDesignStyle style, bool active)
{
    if (style == KSDesignStyleDark)
        return ColorPlus::colorWithHEX(active ? 0x1E566A : 0x173C49);
    // Any style other than the dark one gets the light colours; an inactive outline then gives the
    // grey 0xF3F3F3.
    return ColorPlus::colorWithHEX(active ? 0xE6F3FC : 0xF3F3F3);
}

QColor LNEditorRowView::groundColor(KSDesignStyle style)
{
    return ColorPlus::colorWithHEX(style == KSDesignStyleDark ? 0x3B4750 : 0xFFFFFF);
}

void LNEditorRowView::applyDesignStyle(KSDesignStyle style)
{
    // The base fills the selection with the first while active and the second while not.
    setSelectColor(selectionColor(style, true));
    setNonActiveColor(selectionColor(style, false));
}
