// How tall a text is at a width: the height that row heights are made of. Views take a measurer
// so that tests can give them fixed metrics.
#pragma once

#include <QString>

class QFont;

class KSTextMeasurer
{
public:
    virtual ~KSTextMeasurer() = default;

    // The height of the text laid out in the font at that width, with unlimited height and no
    // padding, plus 4.
    virtual qreal textHeightForWidth(const QString &text, const QFont &font, qreal width) const = 0;
    // The width of the text's widest line in the font, unwrapped.
    virtual qreal textWidth(const QString &text, const QFont &font) const;

    // Measures with the font's real metrics.
    static const KSTextMeasurer &fontMeasurer();
};
