/*
 * Keeps two colours and draws a rounded box from them; setting either schedules a repaint, and an
 * invalid colour, as both are at first, leaves its part undrawn.
 */
#include "shell/lock/LNFieldBackView.h"

#include <QPainter>
#include <QPainterPath>

LNFieldBackView::LNFieldBackView(QWidget *parent)
    : QWidget(parent)
{
}

void LNFieldBackView::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

void LNFieldBackView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void LNFieldBackView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of 1 at the sides is half the pen's width, so the stroke is not cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 2, -1, -2), 2, 2);
    // Stroked first, then filled: the fill covers the inner half of the line.
    if (m_borderColor.isValid())
        painter.strokePath(path, QPen(m_borderColor, 2));
    if (m_backgroundColor.isValid())
        painter.fillPath(path, m_backgroundColor);
}
