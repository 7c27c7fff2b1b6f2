/*
 * Draws a colour circle with its border and passes left presses to a delegate. geometryFor works
 * out shape and radii from plain values, and paintEvent draws the border first and the colour disc
 * over it. A press doesn't change the circle's own selection; that is left to whoever calls
 * setSelected.
 */
#include "foundation/controls/KSColorCircleView.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

KSColorCircleView::Geometry KSColorCircleView::geometryFor(int borderType, QSizeF size, bool active,
                                                           qreal borderWidth)
{
    const qreal outer = std::min(size.width(), size.height()) * 0.5 - 1;
    switch (borderType) {
    case 0: {
        // For a 30 by 30 circle with border width 3, outer is 14: active gives radii 14 and 11,
        // inactive 10 and 9. Selecting thus enlarges the disc and widens the rim from 1 to 3.
        const qreal border = active ? outer : outer - (borderWidth + 1);
        return {BorderShape::Disc, border, active ? border - borderWidth : border - 1};
    }
    case 1: {
        // At the same size the ring has radius 13 and the fill 9, active or not, so selecting adds
        // the ring without resizing the disc.
        const qreal border = outer - 1;
        return {active ? BorderShape::Ring : BorderShape::None, border, border - (borderWidth + 1)};
    }
    default:
        return {BorderShape::None, outer, outer};
    }
}

KSColorCircleView::KSColorCircleView(QWidget *parent)
    : KSColorView(parent)
{
}

void KSColorCircleView::setBorderType(int type)
{
    m_borderType = type;
    update();
}

void KSColorCircleView::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void KSColorCircleView::paintEvent(QPaintEvent *event)
{
    KSColorView::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre(width() * 0.5, height() * 0.5);
    const Geometry geometry = geometryFor(m_borderType, size(), m_selected && isEnabled(), m_borderCircleWidth);
    switch (geometry.border) {
    case BorderShape::Disc:
        painter.setBrush(m_borderColor);
        painter.drawEllipse(centre, geometry.borderRadius, geometry.borderRadius);
        break;
    case BorderShape::Ring: {
        const qreal r = geometry.borderRadius;
        painter.setPen(QPen(m_borderColor, 1));
        painter.setBrush(Qt::NoBrush);
        // Flooring starts the ring's frame on a whole coordinate: with a centre at 15.5 and radius
        // 13, the edge moves from 2.5 to 2.
        painter.drawEllipse(QRectF(std::floor(centre.x() - r), std::floor(centre.y() - r), 2 * r, 2 * r));
        painter.setPen(Qt::NoPen);
        break;
    }
    case BorderShape::None:
        break;
    }
    // Drawn last because the rim is just the part of the border disc that this smaller one leaves
    // uncovered.
    painter.setBrush(m_color);
    painter.drawEllipse(centre, geometry.fillRadius, geometry.fillRadius);
}

void KSColorCircleView::mousePressEvent(QMouseEvent *event)
{
    // A disabled widget gets no clicks at all.
    if (event->button() == Qt::LeftButton && m_delegate)
        m_delegate->colorCircleViewDidSelect(this);
}
