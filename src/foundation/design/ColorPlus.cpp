/*
 * Turns numbers, hex text and table indexes into QColor values and back, and measures how well
 * colours stand out from one another. Table lookups go from an index through a packed 0xRRGGBB
 * value to tableColor; fontColorInteger goes the other way by searching the darker text variants.
 * readableOn builds on contrastRatio, which rests on relativeLuminance. No function keeps state,
 * so calls may come in any order.
 */
#include "foundation/design/ColorPlus.h"

#include <QRgba64>

#include <algorithm>
#include <cmath>

namespace ColorPlus {

namespace {

struct ColorPair
{
    quint32 fill;
    quint32 border;
};

// Indexes 1 to 7; the fill of 3 is given in 256ths and built apart.
constexpr ColorPair markColors[] = {
    {0xFF7677, 0xE15556}, {0xF2B32C, 0xDD9700}, {0, 0xEEBB3F}, {0xB4E123, 0x9CCC00},
    {0x6FBFFC, 0x429DE3}, {0xB674D2, 0x9D50BE}, {0xC2C2C2, 0xA8A8A8},
};

// Indexes 1 to 6: the text colour and its darker variant.
constexpr ColorPair textColors[] = {
    {0x9D9D9D, 0x959595}, {0xFF7677, 0xE15556}, {0xFFA81E, 0xF38816},
    {0x5AAB0B, 0x489002}, {0x3F9CE4, 0x2685CC}, {0xB674D2, 0x9F53BF},
};

constexpr quint32 defaultTextColor = 0x5D5D5D;

QColor tableColor(quint32 rgb)
{
    return colorFromRgbaBytes(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f,
                              (rgb & 0xFF) / 255.0f, 1.0);
}

QColor clearColor()
{
    return QColor(0, 0, 0, 0);
}

// QColor keeps 16 bits per component, v / 65535; times 255 that is v / 257.
int truncatedByte(quint16 component)
{
    return component / 257;
}

// Adding 128, half of 257, rounds to the nearest byte: 16128 gives 63 here but 62 in
// truncatedByte.
int roundedByte(quint16 component)
{
    return (component + 128) / 257;
}

// Undoes the sRGB curve before weighting, because luminance adds up only in linear light. The
// weights sum to 1, so black gives 0 and white 1; alpha plays no part.
double relativeLuminance(const QColor &color)
{
    const auto linear = [](float c) { return c <= 0.04045f ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

}  // namespace

QColor colorWithHEX(quint32 hex)
{
    return QColor::fromRgbF(((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f, 1.0f);
}

std::optional<QColor> colorWithHEXString(const QString &text)
{
    const QString digits = QString(text).remove(u'#').toUpper();
    // Tested up front because colorComponent reads bad text as 0, which would pass for a real
    // colour. Characters after the sixth are ignored: "#FF767780" gives the colour of "#FF7677".
    if (digits.size() < 6 || !std::all_of(digits.cbegin(), digits.cbegin() + 6, isHexDigit))
        return std::nullopt;
    return QColor::fromRgbF(colorComponent(digits, 0, 2), colorComponent(digits, 2, 2),
                            colorComponent(digits, 4, 2), 1.0f);
}

double colorComponent(const QString &text, qsizetype start, qsizetype length)
{
    QString part = text.mid(start, length);
    // The requested length decides, not the length found: a lone "F" at the end of the text, asked
    // for with length 2, stays 15 / 255.
    if (length != 2)
        part += part;
    bool ok = false;
    const uint value = part.toUInt(&ok, 16);
    return ok ? value / 255.0 : 0.0;
}

QColor colorFromRgba(int red, int green, int blue, double alpha)
{
    const auto unit = [](int c) { return std::clamp(c, 0, 255) / 255.0f; };
    return QColor::fromRgbF(unit(red), unit(green), unit(blue), float(std::clamp(alpha, 0.0, 1.0)));
}

QColor colorWithIntRedGreenBlue(int red, int green, int blue)
{
    return colorFromRgba(red, green, blue, 1.0);
}

// The components are fractions of 1, not bytes, and are not clamped here as in colorFromRgba.
QColor colorFromRgbaBytes(double red, double green, double blue, double alpha)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

QColor ksColorForIntegerColor(qint64 index)
{
    // Must come before the table lookup, where the fill of 3 is 0 and would give black. Because of
    // the 256ths, hexString reads this colour as #FEE13F and hex as 0xFEE13E.
    if (index == 3)
        return colorFromRgbaBytes(255 / 256.0, 226 / 256.0, 63 / 256.0, 1.0);
    if (index < 1 || index > 7)
        return clearColor();
    return tableColor(markColors[index - 1].fill);
}

QColor ksBorderColorForIntegerColor(qint64 index)
{
    if (index < 1 || index > 7)
        return clearColor();
    return tableColor(markColors[index - 1].border);
}

QColor ksFontColorColorForIntegerColor(qint64 index)
{
    if (index < 1 || index > 6)
        return tableColor(defaultTextColor);
    return tableColor(textColors[index - 1].fill);
}

QColor ksBorderFontColorForIntegerColor(qint64 index)
{
    // Outside the table this gives the clear colour, where ksFontColorColorForIntegerColor gives
    // the default text colour.
    if (index < 1 || index > 6)
        return clearColor();
    return tableColor(textColors[index - 1].border);
}

qint64 ksIntegerColorsCount()
{
    return 8;
}

QString hexString(const QColor &color)
{
    const QRgba64 rgba = color.toRgb().rgba64();
    return QStringLiteral("#%1%2%3")
        .arg(roundedByte(rgba.red()), 2, 16, QLatin1Char('0'))
        .arg(roundedByte(rgba.green()), 2, 16, QLatin1Char('0'))
        .arg(roundedByte(rgba.blue()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

quint32 hex(const QColor &color)
{
    // A component set as n / 255 is stored as n * 257, so truncation gives back exactly n; only
    // values between two bytes can differ from hexString.
    const QRgba64 rgba = color.toRgb().rgba64();
    return quint32(truncatedByte(rgba.red()) << 16 | truncatedByte(rgba.green()) << 8 | truncatedByte(rgba.blue()));
}

qint64 fontColorInteger(const QColor &color)
{
    const quint32 rgb = hex(color);
    qint64 best = 0;
    // Larger than any possible distance: the weights sum to 1, so black to white is 255. Index 1
    // therefore always replaces the initial 0.
    float bestDistance = 1000;
    for (qint64 index = 1; index <= 6; ++index) {
        const quint32 other = hex(ksBorderFontColorForIntegerColor(index));
        const float dr = float(int(rgb >> 16 & 0xFF) - int(other >> 16 & 0xFF));
        const float dg = float(int(rgb >> 8 & 0xFF) - int(other >> 8 & 0xFF));
        const float db = float(int(rgb & 0xFF) - int(other & 0xFF));
        // Green weighs most, blue least. 0xFF7677 is about 32 from variant 2 (0xE15556) and 36
        // from variant 3 (0xF38816), so it gives 2. On a tie the lower index stays.
        const float distance = std::sqrt(0.299f * dr * dr + 0.587f * dg * dg + 0.114f * db * db);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    return best;
}

QColor applicationRed()
{
    return colorWithHEX(0xFD8F86);
}

QColor applicationGreen()
{
    return colorWithHEX(0x62C6A6);
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    // The larger luminance goes on top, so argument order does not matter; 0.05 keeps the divisor
    // above zero and makes white on black 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor readableOn(const QColor &color, const QList<QColor> &grounds, double ratio)
{
    const auto readable = [&grounds, ratio](const QColor &text) {
        return std::all_of(grounds.cbegin(), grounds.cend(),
                           [&](const QColor &ground) { return contrastRatio(text, ground) >= ratio; });
    };
    if (grounds.isEmpty() || readable(color))
        return color;
    // Grounds above the luminance that stands out equally from black and from white are light.
    double luminance = 0;
    for (const QColor &ground : grounds)
        luminance += relativeLuminance(ground);
    // The threshold is about 0.179. The average of the grounds picks one direction for them all.
    const bool darken = luminance / grounds.size() > std::sqrt(0.05 * 1.05) - 0.05;
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    color.toHsl().getHslF(&hue, &saturation, &lightness);
    hue = std::max(hue, 0.0f);  // -1 for a grey
    // Moving 1/255 at a time makes the first hit the smallest change that works, and 255 steps
    // reach black or white from any start. Candidates are opaque whatever the alpha of the colour.
    for (int step = 1; step <= 255; ++step) {
        const float shifted = std::clamp(lightness + (darken ? -step : step) / 255.0f, 0.0f, 1.0f);
        const QColor candidate = QColor::fromHslF(hue, saturation, shifted).toRgb();
        if (readable(candidate))
            return candidate;
        if (shifted == 0.0f || shifted == 1.0f)
            break;
    }
    // This last resort can still miss the ratio, for instance when light and dark grounds are
    // mixed.
    return darken ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace ColorPlus
