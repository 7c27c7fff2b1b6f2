/*
 * Asks the data source for the image at each paint and draws it centred; only the angle is kept
 * between paints.
 */
#include "KSSyncControlCellView.h"

#include <QPainter>

#include <cmath>

KSSyncControlCellView::KSSyncControlCellView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks belong to the button
}

void KSSyncControlCellView::setRotation(qreal radians)
{
    if (m_rotation == radians)
        return;
    m_rotation = radians;
    update();
}

void KSSyncControlCellView::paintEvent(QPaintEvent *)
{
    if (!m_dataSource)
        return;
    const QPixmap image = m_dataSource->syncControlCellView_SyncImage(this);
    if (image.isNull())
        return;
    // Logical size, not pixels: a 60-pixel image with a ratio of 2 counts as 30, so in a 30-wide
    // view its x origin is 0.
    const QSizeF imageSize = image.deviceIndependentSize();
    // Whole points, so that the image at rest is sharp.
    const QPointF origin(std::trunc((width() - imageSize.width()) / 2), std::trunc((height() - imageSize.height()) / 2));
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_rotation != 0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = QRectF(origin, imageSize).center();
        // The last call acts on the points first: the image's centre moves to the origin, is
        // turned there and moves back.
        painter.translate(centre);
        painter.rotate(qRadiansToDegrees(m_rotation));
        painter.translate(-centre);
    }
    painter.drawPixmap(origin, image);
}
