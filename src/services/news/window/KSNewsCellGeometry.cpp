/*
 * Computes the frames of a news row and the text heights they depend on, keeping no state between
 * calls. A caller measures a text first, then passes the height to the frame functions and to
 * detailPartHeight(). The measuring width must be the width of the frame the text goes into, or
 * the row's height and its contents disagree.
 */
#include "services/news/window/KSNewsCellGeometry.h"

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <cmath>

namespace KSNewsCellGeometry {

namespace {

// The row's layout rules measure from its bottom edge up; this turns a frame whose bottom edge is
// `bottom` points above the row's bottom into the top-down frame used everywhere else.
QRectF fromBottomUp(qreal cellHeight, qreal x, qreal bottom, qreal width, qreal height)
{
    // For a title 20 high in a row of 60, bottom is 22 and y becomes 60 - 22 - 20 = 18, which puts
    // its centre at 28. In a row of 200, bottom is 162 and y is 18 again, so expanding a row does
    // not move its title.
    return QRectF(x, cellHeight - bottom - height, width, height);
}

constexpr qreal kTitleX = 60;
constexpr qreal kDateWidth = 70;
constexpr qreal kRightMargin = 10;

}  // namespace

QRectF pictureFrame()
{
    return QRectF(10, 10, 40, 40);
}

QRectF readStateFrame(qreal cellWidth)
{
    return QRectF(cellWidth - kRightMargin - 10, 34, 10, 10);
}

QRectF titleFrame(qreal cellWidth, qreal cellHeight, qreal fittingHeight)
{
    const qreal height = std::min(fittingHeight, kTitleMaximumHeight);
    const qreal bottom = std::floor(cellHeight - 30 - height / 2) + 2;
    // A row 300 wide leaves the title 300 - 60 - 70 - 20 = 150; a very narrow row gives 0 instead
    // of a negative width.
    const qreal width = cellWidth - kTitleX - kDateWidth - 2 * kRightMargin;
    return fromBottomUp(cellHeight, kTitleX, bottom, std::max<qreal>(width, 0), height);
}

QRectF dateFrame(qreal cellWidth, qreal cellHeight, qreal dateHeight, bool isNew)
{
    // In a row of 60 with a date 17 high, an unread item gets y = 60 - 34 - 17 = 9, so the date
    // ends at 26, above the marker at 34. A read item gets y = 60 - 23 - 17 = 20.
    const qreal bottom = isNew ? std::floor(cellHeight - 26) : std::floor(cellHeight - 30 - dateHeight / 2 + 2);
    return fromBottomUp(cellHeight, cellWidth - kRightMargin - kDateWidth, bottom, kDateWidth, dateHeight);
}

QRectF messageFrame(qreal cellWidth, qreal messageHeight)
{
    return QRectF(15, kBandHeight, std::max<qreal>(cellWidth - 30, 0), messageHeight);
}

QRectF actionsFrame(qreal cellWidth, const QRectF &message, bool messageIsEmpty, qsizetype buttonCount)
{
    // With a message 40 high the buttons start at 60 + 40 + 20 = 120, without one at 70.
    const qreal top = messageIsEmpty ? message.top() + 10 : message.bottom() + 20;
    return QRectF(0, top, cellWidth, buttonLines(buttonCount) * kButtonLineHeight);
}

QRectF buttonFrame(qsizetype index, qsizetype buttonCount, qreal areaWidth)
{
    const qreal y = (index / 2) * kButtonLinePitch;
    // An even index that is also the last has no partner on its line. In an area 300 wide it runs
    // from 15 to 287, while a pair takes 14 to 143 and 158 to 287, so the right edges meet.
    if (index % 2 == 0 && index == buttonCount - 1)
        return QRectF(15, y, areaWidth - 28, kButtonHeight);
    const qreal width = std::floor((areaWidth - 42) / 2);
    return QRectF(index % 2 == 0 ? 14 : 14 + width + 15, y, width, kButtonHeight);
}

qsizetype buttonLines(qsizetype buttonCount)
{
    // Rounds up: three buttons need two lines, none need none.
    return (buttonCount + 1) / 2;
}

qreal detailPartHeight(qreal messageHeight, bool messageIsEmpty, qsizetype buttonCount)
{
    // A message 40 high and two buttons add 50 + 52 = 102. The row is then 162 high, which is
    // where actionsFrame() ends: 120 + 42.
    qreal height = messageIsEmpty ? 0 : std::floor(messageHeight) + 10;
    if (const qsizetype lines = buttonLines(buttonCount); lines > 0)
        height += lines * kButtonLineHeight + 10;
    return height;
}

QString layoutText(const QString &text)
{
    QString broken = text;
    // The pair goes first; otherwise "\r\n" would turn into two separators and show an empty line.
    broken.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    broken.replace(QLatin1Char('\r'), QChar::LineSeparator);
    broken.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return broken;
}

qreal layOutText(QTextLayout &layout, qreal width)
{
    QTextOption option = layout.textOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Leading and width are set before height() is read: the width decides which text the line
        // takes, and the leading counts in its height. The frames can be 0 wide, so the width is
        // kept at 1 or more.
        line.setLeadingIncluded(true);
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

qreal textHeight(const QString &text, const QFont &font, qreal width)
{
    QTextLayout layout(layoutText(text), font);
    return layOutText(layout, width);
}

}  // namespace KSNewsCellGeometry
