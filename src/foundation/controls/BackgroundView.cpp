/*
 * Paints a stored image or colour; the setters keep their value and request a repaint, and
 * paintEvent prefers the image.
 */
#include "foundation/controls/BackgroundView.h"

#include <QPainter>
#include <QPaintEvent>

BackgroundView::BackgroundView(QWidget *parent)
    : QWidget(parent)
{
}

void BackgroundView::setImage(const QPixmap &image)
{
    m_image = image;
    update();
}

void BackgroundView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void BackgroundView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The image fills the whole rect, so its scale doesn't depend on which part is being
    // repainted.
    if (!m_image.isNull())
        painter.drawPixmap(rect(), m_image);
    else if (m_color.isValid())
        painter.fillRect(event->rect(), m_color);
}
