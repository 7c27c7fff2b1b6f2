// Colours of the kit: colours from 24-bit values and hex text, their hex forms, and the item
// colour tables (mark colours of documents, text colours of outline rows).
#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace ColorPlus {

// Opaque colour from 0xRRGGBB; bits above 23 are ignored.
QColor colorWithHEX(quint32 hex);

// "#rrggbb" or "RRGGBB" in any letter case, every "#" ignored. No colour when fewer than six
// hexadecimal digits remain (note markup hands us such texts).
std::optional<QColor> colorWithHEXString(const QString &text);

// The hexadecimal number of `length` characters at `start`, divided by 255; a substring of any
// length but 2 is read doubled ("F" as "FF"). Text that is not hexadecimal reads as 0.
double colorComponent(const QString &text, qsizetype start, qsizetype length);

// Components 0 to 255 (clamped), alpha clamped to 0 to 1.
QColor colorFromRgba(int red, int green, int blue, double alpha);
QColor colorWithIntRedGreenBlue(int red, int green, int blue);
QColor colorFromRgbaBytes(double red, double green, double blue, double alpha);

// Item colour tables. An index is 0 for none, 1 to 7 a document mark, 1 to 6 a row text colour;
// any other index gives the clear colour (marks) or the default text colour 0x5D5D5D.
QColor ksColorForIntegerColor(qint64 index);
QColor ksBorderColorForIntegerColor(qint64 index);
QColor ksFontColorColorForIntegerColor(qint64 index);
QColor ksBorderFontColorForIntegerColor(qint64 index);
qint64 ksIntegerColorsCount();

// "#RRGGBB", each component times 255 rounded.
QString hexString(const QColor &color);
// 0xRRGGBB, each component times 255 truncated toward zero.
quint32 hex(const QColor &color);
// The row text colour (1 to 6) whose darker variant is nearest to the colour.
qint64 fontColorInteger(const QColor &color);

QColor applicationRed();
QColor applicationGreen();

// The contrast ratio of two opaque colours, from 1 to 21, as accessibility guidelines (WCAG 2)
// measure it from their relative luminance.
double contrastRatio(const QColor &a, const QColor &b);
// The colour itself when it stands out by `ratio` from every one of the grounds; else the colour
// of the same hue and saturation made as little darker (on light grounds) or lighter (on dark
// ones) as it takes, so that a red row stays red wherever it shows.
QColor readableOn(const QColor &color, const QList<QColor> &grounds, double ratio = 4.5);

}  // namespace ColorPlus
