// Frames given with y counting upwards from the bottom of their container (as row and pane
// layouts are described) turned into Qt's, whose y counts downwards from the top.
#pragma once

#include <QRectF>

// The same rectangle in a container `containerHeight` high, y measured from the top. Applying it
// twice gives the frame back.
QRectF flipY(const QRectF &frame, qreal containerHeight);
