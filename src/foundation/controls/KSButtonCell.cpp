/*
 * Draws a centred image and, while the button is down, a one-colour copy of it. The copy is made
 * by the first pressed paint and kept for later ones. Both setters clear it, so a press can't show
 * an outdated image or colour.
 */
#include "foundation/controls/KSButtonCell.h"

#include "foundation/design/ColorPlus.h"

#include <QPainter>

KSButtonCell::KSButtonCell(QWidget *parent)
    : QAbstractButton(parent)
    , m_selectedColor(ColorPlus::colorWithHEX(0x0B8A71))
{
}

QImage KSButtonCell::tintedImage(const QImage &image, const QColor &tint)
{
    // This format stores the bytes as R, G, B, A on every platform, so sample[3] below is the
    // alpha.
    QImage result = image.convertToFormat(QImage::Format_RGBA8888);
    const QRgba64 tint64 = tint.rgba64();
    // Rounds 16 bits to 8: 65535 gives 255 and 32896 gives 128. The sum is an int, so it can't
    // wrap.
    const auto byte = [](quint16 component) { return uchar((component + 128) / 257); };
    const uchar pixel[4] = {byte(tint64.red()), byte(tint64.green()), byte(tint64.blue()), byte(tint64.alpha())};
    for (int y = 0; y < result.height(); ++y) {
        uchar *line = result.scanLine(y);
        for (int x = 0; x < result.width(); ++x) {
            uchar *sample = line + 4 * x;
            if (sample[3] >= 100)
                std::copy(pixel, pixel + 4, sample);
        }
    }
    return result;
}

void KSButtonCell::setSelectedColor(const QColor &color)
{
    m_selectedColor = color;
    m_tinted = {};
    update();
}

void KSButtonCell::setImage(const QPixmap &image)
{
    m_image = image;
    m_tinted = {};
    updateGeometry();
    update();
}

QSize KSButtonCell::sizeHint() const
{
    return m_image.isNull() ? QSize(16, 16) : m_image.deviceIndependentSize().toSize();
}

void KSButtonCell::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    const QPixmap *shown = &m_image;
    if (isDown()) {
        if (m_tinted.isNull()) {
            m_tinted = QPixmap::fromImage(tintedImage(m_image.toImage(), m_selectedColor));
            // The copy needs the original's pixel ratio, or the image would change size when
            // pressed: 32 pixels at ratio 2 are drawn 16 wide.
            m_tinted.setDevicePixelRatio(m_image.devicePixelRatio());
        }
        shown = &m_tinted;
    }
    QPainter painter(this);
    QRectF target(QPointF(), shown->deviceIndependentSize());
    target.moveCenter(QRectF(rect()).center());
    painter.drawPixmap(target, *shown, QRectF(shown->rect()));
}
