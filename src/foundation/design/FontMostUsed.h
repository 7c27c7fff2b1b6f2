// The fonts of the kit and of outline rows, chosen by family and row style bits (4 italic,
// 8 bold; the strikethrough and underline bits choose no font). Sizes are in points.
//
// A family that is not installed is matched by the font system's nearest substitute, so these
// always give a usable font; the family asked for stays readable through QFont::family().
#pragma once

#include <QFont>
#include <QString>

namespace FontMostUsed {

QFont fontWithStyleSize(int styleBits, double size);

QFont helveticaNeueOfSize(double size);
QFont helveticaNeueRegular(double size);
QFont helveticaNeueBoldOfSize(double size);
QFont helveticaNeueLightOfSize(double size);
QFont helveticaNeueMedium(double size);
QFont helveticaNeueItalic(double size);
QFont helveticaNeueBoldItalic(double size);

QFont styledFont(const QString &family, int styleBits, double size);
QFont styledHelvetica(int styleBits, double size);
QFont helveticaWithSize(double size);

}  // namespace FontMostUsed
