// Text heights from fixed metrics, so that no expected row height depends on the fonts that
// happen to be installed: every character is `characterWidth` wide, a line is `lineHeight` high,
// lines break at "\n" and wherever the next character would pass the width (no word wrapping),
// and an empty text is one line. Like the font measurer, it adds 4 to heights.
#pragma once

#include "foundation/text/KSTextMeasurer.h"

#include <QString>
#include <QStringList>

#include <cmath>

class FixedTextMeasurer : public KSTextMeasurer
{
public:
    explicit FixedTextMeasurer(qreal characterWidth = 8, qreal lineHeight = 16)
        : m_characterWidth(characterWidth)
        , m_lineHeight(lineHeight)
    {
    }

    qreal textHeightForWidth(const QString &text, const QFont &, qreal width) const override
    {
        const qsizetype perLine = qMax<qsizetype>(1, qsizetype(std::floor(width / m_characterWidth)));
        qsizetype lines = 0;
        for (const QString &paragraph : text.split(QLatin1Char('\n')))
            lines += qMax<qsizetype>(1, (paragraph.size() + perLine - 1) / perLine);
        return lines * m_lineHeight + 4;
    }
    qreal textWidth(const QString &text, const QFont &) const override
    {
        qsizetype widest = 0;
        for (const QString &line : text.split(QLatin1Char('\n')))
            widest = qMax(widest, line.size());
        return widest * m_characterWidth;
    }

private:
    qreal m_characterWidth;
    qreal m_lineHeight;
};
