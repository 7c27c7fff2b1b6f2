/*
 * Builds QFont objects from a family, a weight, a slant and a point size, all through the one font
 * helper. fontWithStyleSize picks among the Helvetica Neue functions by style bits, while
 * styledFont applies the same bits to a family given by name.
 */
#include "foundation/design/FontMostUsed.h"

namespace FontMostUsed {

namespace {

constexpr int italicBit = 4;
constexpr int boldBit = 8;

QFont font(const QString &family, QFont::Weight weight, bool italic, double size)
{
    QFont result(family);
    // Qt ignores a size of zero or less, so the font then keeps its default size.
    result.setPointSizeF(size);
    result.setWeight(weight);
    result.setItalic(italic);
    return result;
}

const QString helveticaNeue = QStringLiteral("Helvetica Neue");

}  // namespace

QFont fontWithStyleSize(int styleBits, double size)
{
    const bool italic = styleBits & italicBit;
    const bool bold = styleBits & boldBit;
    // Both bits are tested first, or 12 (4 + 8) would stop at bold and lose its slant. Other bits
    // are not looked at, so 1 gives the regular font.
    if (italic && bold)
        return helveticaNeueBoldItalic(size);
    if (bold)
        return helveticaNeueBoldOfSize(size);
    if (italic)
        return helveticaNeueItalic(size);
    return helveticaNeueOfSize(size);
}

QFont helveticaNeueOfSize(double size)
{
    return font(helveticaNeue, QFont::Normal, false, size);
}

QFont helveticaNeueRegular(double size)
{
    return helveticaNeueOfSize(size);
}

QFont helveticaNeueBoldOfSize(double size)
{
    return font(helveticaNeue, QFont::Bold, false, size);
}

QFont helveticaNeueLightOfSize(double size)
{
    return font(helveticaNeue, QFont::Light, false, size);
}

QFont helveticaNeueMedium(double size)
{
    return font(helveticaNeue, QFont::Medium, false, size);
}

QFont helveticaNeueItalic(double size)
{
    return font(helveticaNeue, QFont::Normal, true, size);
}

QFont helveticaNeueBoldItalic(double size)
{
    return font(helveticaNeue, QFont::Bold, true, size);
}

QFont styledFont(const QString &family, int styleBits, double size)
{
    // The masked italic bit is 4 or 0, and converts to true or false for the helper.
    return font(family, styleBits & boldBit ? QFont::Bold : QFont::Normal, styleBits & italicBit, size);
}

QFont styledHelvetica(int styleBits, double size)
{
    return styledFont(QStringLiteral("Helvetica"), styleBits, size);
}

QFont helveticaWithSize(double size)
{
    return styledHelvetica(0, size);
}

}  // namespace FontMostUsed
