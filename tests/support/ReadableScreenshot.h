// What a person sees in a window's screenshot: the window lies on its screen, every text in it
// stands out from the ground it is drawn on (the WCAG 2 contrast ratio, at least 4.5:1 for text),
// and a button that cannot be used looks so: its text is dimmed (below 4.5:1), yet still there.
//
// The colours are read from the rendered pixels, not from palettes: the ground of a text is the
// commonest colour of its area, the text the colour there that stands out most from it. So a
// label that keeps a light palette on a window painted dark, or a grey that is too pale, fails
// however the colours were chosen.
//
//     expectReadableWindow(&window, u"about-window-dark"_s);
//
// shows nothing itself: the caller shows the window (offscreen) and lets it settle first.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

class QMenu;
class QWidget;

namespace ReadableScreenshot {

inline constexpr double kTextContrast = 4.5;
// A dimmed text still shows.
inline constexpr double kDimmedTextContrast = 1.25;

// WCAG 2: relative luminance, and the ratio of the lighter to the darker colour (1 to 21).
double relativeLuminance(const QColor &color);
double contrastRatio(const QColor &a, const QColor &b);

struct TextContrast
{
    QColor text;
    QColor ground;
    double ratio = 1;
};
// The text drawn in `area` of the image (clipped to the image).
TextContrast textContrastIn(const QImage &image, const QRect &area);

// The window's frame lies within the available area of its screen.
testing::AssertionResult liesOnScreen(const QWidget *window);

// Where each text of the window lies in its screenshot, with a name for messages: every shown,
// enabled label with text (not a picture), and the text part of every check box, radio button
// and push button.
struct TextArea
{
    QString name;
    QRect area;
};
QList<TextArea> textAreasOf(const QWidget *window);
// The same for the buttons (push buttons, check boxes, radio buttons) that are shown disabled.
QList<TextArea> disabledButtonTextAreasOf(const QWidget *window);

// Saves the window's screenshot as <build>/screenshots/<name>.png, expects the window on its
// screen, every text area of it at kTextContrast or more and every disabled button's text between
// kDimmedTextContrast and kTextContrast, and answers the screenshot (for
// checks of texts that no widget of their own draws: item views, painted rows).
QImage expectReadableWindow(QWidget *window, const QString &name);

// One text area of a screenshot, for texts that expectReadableWindow cannot find.
void expectReadableText(const QImage &shot, const QRect &area, const QString &what);

// A text given a colour, as a person sees it in `area` of the shot: readable, and of the colour's
// kind: a coloured text keeps its hue (a red title shows red, however much darker or lighter it
// had to be to read), a grey one stays a grey of about its lightness (not black, not white).
void expectTextInColour(const QImage &shot, const QRect &area, const QColor &given, const QString &what);

// The rows that the item views of a window paint themselves, in the window's screenshot: some row
// shows, and every row in view (its first column's cell, clipped to its view), selected or not,
// holds something that stands out from its ground by `contrast`.
void expectReadableRows(const QImage &shot, const QWidget *window, const QString &name,
                        double contrast = kTextContrast);

// A shown menu: it lies on its screen and every enabled item's text is readable; answers the
// screenshot.
QImage expectReadableMenu(QMenu *menu, const QString &name);

}  // namespace ReadableScreenshot
