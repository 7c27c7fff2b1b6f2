/*
 * Shows a row of equal circles, one per segment of the data source, with at most one selected.
 * configureControl replaces all circles and reads count and colours anew, while a resize only
 * moves the existing ones. A press arrives through colorCircleViewDidSelect, which updates the
 * circles and then tells the delegate. The selected index is kept across rebuilds and applied to
 * the new circles.
 */
#include "foundation/controls/KSColorSegmentControl.h"

#include <QEvent>

namespace {
constexpr qreal circleBorderWidth = 3;
}

KSColorSegmentControl::KSColorSegmentControl(QWidget *parent)
    : QWidget(parent)
{
    configureControl();
}

QList<QRectF> KSColorSegmentControl::circleFrames(QSizeF controlSize, qsizetype count)
{
    QList<QRectF> frames;
    // Also keeps the gap calculation below from dividing by zero.
    if (count <= 0)
        return frames;
    const qreal radius = controlSize.height() * 0.5;
    const qreal diameter = 2 * radius;
    // Spare width is shared out, half a gap on each side of a circle: 200 by 30 with 4 segments
    // gives gap 20 and left edges 10, 60, 110 and 160. At width 100 the gap is -5 and the circles
    // overlap.
    const qreal gap = (controlSize.width() - 2 * radius * count) / count;
    const qreal step = diameter + gap;
    for (qsizetype i = 0; i < count; ++i)
        frames << QRectF(gap * 0.5 + i * step, controlSize.height() * 0.5 - radius, diameter, diameter);
    return frames;
}

void KSColorSegmentControl::setDataSource(KSColorSegmentControlDataSource *dataSource)
{
    m_dataSource = dataSource;
    configureControl();
}

void KSColorSegmentControl::setBorderType(int type)
{
    m_borderType = type;
    for (KSColorCircleView *circle : std::as_const(m_colorCirclesArray))
        circle->setBorderType(type);
}

void KSColorSegmentControl::setSelectedIndex(qsizetype index)
{
    // Kept even if no circle has this index; KSNotFound matches none and so clears the selection.
    m_selectedIndex = index;
    for (KSColorCircleView *circle : std::as_const(m_colorCirclesArray))
        circle->setSelected(circle->index() == index);
}

void KSColorSegmentControl::configureControl()
{
    const qsizetype count = m_dataSource ? m_dataSource->segmentCount(this) : 0;
    const QList<QRectF> frames = circleFrames(size(), count);
    // The list must be empty before the loop, so that a circle's place in it equals its index.
    removeCircles();
    for (qsizetype i = 0; i < count; ++i) {
        auto *circle = new KSColorCircleView(this);
        circle->setGeometry(frames.at(i).toRect());
        circle->setBorderType(m_borderType);
        circle->setColor(m_dataSource->segmentColor(this, i));
        circle->setBorderColor(m_dataSource->segmentBorderColor(this, i));
        circle->setBorderCircleWidth(circleBorderWidth);
        circle->setIndex(i);
        circle->setDelegate(this);
        // A child added to a parent that is already visible stays hidden until shown.
        circle->show();
        m_colorCirclesArray << circle;
    }
    // A rebuild also lifts an earlier setEnabled(false) on this control.
    setEnabled(true);
    setSelectedIndex(m_selectedIndex);
}

// The old circles go later, not now: a delegate told of a click may rebuild the control while
// the clicked circle is still handling that click.
void KSColorSegmentControl::removeCircles()
{
    // Empties the member before the loop, so the list no longer holds circles that are due for
    // deletion.
    for (KSColorCircleView *circle : std::exchange(m_colorCirclesArray, {})) {
        circle->hide();
        circle->setDelegate(nullptr);
        circle->deleteLater();
    }
}

void KSColorSegmentControl::colorCircleViewDidSelect(KSColorCircleView *circle)
{
    // Pressing the selected circle deselects it: the first press on circle 2 gives 2, the next
    // KSNotFound. This must be read before setSelectedIndex changes the circle.
    const qsizetype index = circle->selected() ? KSNotFound : circle->index();
    setSelectedIndex(index);
    // Comes last, since the delegate may rebuild the control and retire this circle.
    if (m_delegate)
        m_delegate->segmentSelected(this, index);
}

void KSColorSegmentControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Enabled state reaches the circles by itself; their look depends on it with the selection.
    if (event->type() == QEvent::EnabledChange)
        setSelectedIndex(m_selectedIndex);
}

void KSColorSegmentControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Counts the existing circles rather than asking the data source, so each frame has a circle
    // at its position.
    const QList<QRectF> frames = circleFrames(size(), m_colorCirclesArray.size());
    for (qsizetype i = 0; i < frames.size(); ++i)
        m_colorCirclesArray.at(i)->setGeometry(frames.at(i).toRect());
}
