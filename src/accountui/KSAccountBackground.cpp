/*
 * A widget that covers its ground with a single stored colour. A new colour is stored and a
 * repaint scheduled, and the paint handler fills just the rectangle that needs it. An invalid
 * colour picks the default afresh.
 */
#include "KSAccountBackground.h"

#include "foundation/design/KSDesignStyleManager.h"

#include <QPaintEvent>
#include <QPainter>

KSAccountBackground::KSAccountBackground(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

QColor KSAccountBackground::defaultBackColor()
{
    if (KSDesignStyleManager::instance().designStyle() == KSDesignStyleDark)
        return QColor(0x35, 0x40, 0x48);  // the main window's dark colour
    return QColor::fromRgbF(0.97f, 0.97f, 0.97f);
}

void KSAccountBackground::setBackColor(const QColor &color)
{
    m_backColor = color.isValid() ? color : defaultBackColor();
    update();
}

void KSAccountBackground::paintEvent(QPaintEvent *event)
{
    QPainter(this).fillRect(event->rect(), m_backColor);
}
