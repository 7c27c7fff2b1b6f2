/*
 * A plain widget that paints the area due for repaint in one colour; setting a colour schedules a
 * repaint, and an invalid one is replaced by the default of the design style in force.
 */
#include "GVBackView.h"

#include "foundation/design/KSDesignStyleManager.h"

#include <QPaintEvent>
#include <QPainter>

GVBackView::GVBackView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

QColor GVBackView::defaultBackColor()
{
    if (KSDesignStyleManager::instance().designStyle() == KSDesignStyleDark)
        return QColor(0x35, 0x40, 0x48);  // the main window's dark colour
    return QColor::fromRgbF(0.97f, 0.97f, 0.97f);
}

void GVBackView::setBackColor(const QColor &color)
{
    m_backColor = color.isValid() ? color : defaultBackColor();
    update();
}

void GVBackView::paintEvent(QPaintEvent *event)
{
    QPainter(this).fillRect(event->rect(), m_backColor);
}
