/*
 * Paints a rounded rectangle from two stored colours; setting the fill colour also schedules the
 * repaint that shows it.
 */
#include "foundation/controls/KSFlatButtonBackView.h"

#include <QPainter>
#include <QPainterPath>

KSFlatButtonBackView::KSFlatButtonBackView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KSFlatButtonBackView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void KSFlatButtonBackView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // One pixel in from each side, so the outer half of the one-pixel stroke still falls inside
    // the widget.
    path.addRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 5, 5);
    // Stroke first, then fill: the fill covers the inner half of the line.
    const QColor stroke = m_borderColor.isValid() ? m_borderColor : m_color;
    if (stroke.isValid())
        painter.strokePath(path, QPen(stroke, 1));
    if (m_color.isValid())
        painter.fillPath(path, m_color);
}
