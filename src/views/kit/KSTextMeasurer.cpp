/*
 * Measures text with the metrics of a real font: the width straight from QFontMetricsF, the height
 * through the free function textHeightForWidth.
 */
#include "KSTextMeasurer.h"

#include "foundation/core/KSFunctions.h"

#include <QFontMetricsF>

namespace {

class FontMeasurer : public KSTextMeasurer
{
public:
    qreal textHeightForWidth(const QString &text, const QFont &font, qreal width) const override
    {
        // The leading :: is needed: without it the method would call itself.
        return ::textHeightForWidth(text, font, float(width));
    }
};

}  // namespace

qreal KSTextMeasurer::textWidth(const QString &text, const QFont &font) const
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

const KSTextMeasurer &KSTextMeasurer::fontMeasurer()
{
    static const FontMeasurer s_measurer;
    return s_measurer;
}
