/*
 * Draws the button in two steps, bevel and then label, so that the title moves and the frame
 * stays.
 */
#include "foundation/controls/MSButtonTextTopCell.h"

#include <QStyleOptionButton>
#include <QStylePainter>

QRect MSButtonTextTopCell::titleRectForBounds(const QRect &styleRect)
{
    return styleRect.translated(0, -1);
}

void MSButtonTextTopCell::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    // Only the label's rectangle changes: contents starting at y = 4 are drawn from y = 3 at the
    // same size.
    option.rect = titleRectForBounds(style()->subElementRect(QStyle::SE_PushButtonContents, &option, this));
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}
