// Where the parts of a news row go, in the row's own coordinates with y growing downward from its
// top edge. A row is a 60-point band (picture, title, date, unread marker); an expanded row adds
// the message under the band and the action buttons under the message, two to a line. Pure
// functions of the sizes involved.
#pragma once

#include <QRectF>

class QFont;
class QString;
class QTextLayout;

namespace KSNewsCellGeometry {

inline constexpr qreal kBandHeight = 60;
inline constexpr qreal kTitleMaximumHeight = 50;
// A line of buttons adds 42 points to the row, but lines are placed 46 points apart.
inline constexpr qreal kButtonLineHeight = 42;
inline constexpr qreal kButtonLinePitch = 46;
inline constexpr qreal kButtonHeight = 33;

// The parts that stay where they are: the picture, and the marker of an unread item.
QRectF pictureFrame();
QRectF readStateFrame(qreal cellWidth);

// The title, its fitting height cut to 50, centred on the line 28 points below the top.
QRectF titleFrame(qreal cellWidth, qreal cellHeight, qreal fittingHeight);
// The date: higher while the item is unread (over the marker), else centred like the title.
QRectF dateFrame(qreal cellWidth, qreal cellHeight, qreal dateHeight, bool isNew);
// The message of an expanded row: 60 points below the top, 15 points in from each side.
QRectF messageFrame(qreal cellWidth, qreal messageHeight);
// The buttons area: the width of the row, 42 points a line, 20 points under the message, or 10
// points under the band when there is no message text.
QRectF actionsFrame(qreal cellWidth, const QRectF &message, bool messageIsEmpty, qsizetype buttonCount);
// A button in its area: half a line each, but the last of an odd number spans the line.
QRectF buttonFrame(qsizetype index, qsizetype buttonCount, qreal areaWidth);
qsizetype buttonLines(qsizetype buttonCount);
// What an expanded row adds to the band: the message's height (rounded down) and 10, when there
// is a message; 42 a line of buttons and 10, when there are buttons.
qreal detailPartHeight(qreal messageHeight, bool messageIsEmpty, qsizetype buttonCount);

// The text with its line breaks ("\n", "\r\n", "\r") as the line separators a text layout breaks
// lines at.
QString layoutText(const QString &text);
// Wraps the layout's text at the width (between words where it can), lines with the font's
// leading, one under the other from the top; answers their height.
qreal layOutText(QTextLayout &layout, qreal width);
qreal textHeight(const QString &text, const QFont &font, qreal width);

}  // namespace KSNewsCellGeometry
