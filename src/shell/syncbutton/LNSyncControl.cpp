/*
 * Keeps the style and repaints the inner view, which has the image looked up by name at each
 * paint.
 */
#include "LNSyncControl.h"

LNSyncControl::LNSyncControl(QWidget *parent)
    : KSSyncControl(parent)
{
    registerDesignItem();
}

void LNSyncControl::applyDesignStyle(KSDesignStyle style)
{
    m_style = style;
    syncControlCellView()->update();
}

QString LNSyncControl::syncImageName() const
{
    return designStyleImageName(QStringLiteral("sync"), m_style);
}
