/*
 * Mirrors a frame vertically within its container: y 10, height 20 in 100 becomes y 70.
 */
#include "FlipY.h"

QRectF flipY(const QRectF &frame, qreal containerHeight)
{
    return QRectF(frame.x(), containerHeight - frame.y() - frame.height(), frame.width(), frame.height());
}
