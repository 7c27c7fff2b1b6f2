/*
 * Provides the standard measurer: heights come from the shared free function, widths from the
 * font's metrics, line by line.
 */
#include "KSTextMeasurer.h"

#include "foundation/core/KSFunctions.h"

#include <QFontMetricsF>
#include <QStringList>

namespace {

class FontMeasurer : public KSTextMeasurer
{
public:
    qreal textHeightForWidth(const QString &text, const QFont &font, qreal width) const override
    {
        // The leading :: picks the free function; without it this method would call itself without
        // end.
        return ::textHeightForWidth(text, font, float(width));
    }
};

}  // namespace

qreal KSTextMeasurer::textWidth(const QString &text, const QFont &font) const
{
    const QFontMetricsF metrics(font);
    qreal width = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        width = qMax(width, metrics.horizontalAdvance(line));
    return width;
}

const KSTextMeasurer &KSTextMeasurer::fontMeasurer()
{
    static const FontMeasurer s_measurer;
    return s_measurer;
}
