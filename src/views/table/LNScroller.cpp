/*
 * Draws a scroll bar as a flat background, a rounded knob and a separator strip. ScrollerStyle
 * works out the geometry, and both Qt's mouse handling and drawKnob take the knob's place from its
 * subControlRect, so the painted knob is the one that can be dragged. Colours set through the
 * setters last until the next applyDesignStyle, which replaces all three.
 */
#include "LNScroller.h"

#include "foundation/design/ColorPlus.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionSlider>

namespace {

constexpr int KnobMinimumLength = 20;
constexpr qreal KnobRadius = 4;
constexpr int SeparatorWidth = 2;

// Places the parts of a scroller without arrow buttons, so that Qt's clicks and drags on the
// scroller find the knob where it is painted.
class ScrollerStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return LNScroller::scrollerWidth();
        if (metric == PM_ScrollBarSliderMin)
            return KnobMinimumLength;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar)
            return QProxyStyle::subControlRect(control, option, part, widget);
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const QRect bounds = bar->rect;
        const int length = horizontal ? bounds.width() : bounds.height();
        // Widened to 64 bits because the difference of two int limits, and the product of page
        // step and length below, can exceed an int.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        // With nothing to scroll, the knob fills the track and both page areas come out empty.
        int knobLength = length;
        if (range > 0) {
            // The knob takes the share of the track that one page takes of the whole content. For
            // a range of 0 to 300, a page step of 100 and a track of 200, that is 100 * 200 / 400
            // = 50.
            const qint64 proportional = qint64(bar->pageStep) * length / (range + bar->pageStep);
            knobLength = int(qBound(qint64(KnobMinimumLength), proportional, qint64(length)));
        }
        // The knob travels over the track less its own length, so at the maximum its end meets the
        // track's end. In the example above, position 150 of 300 puts it at 75 of 150.
        // sliderPosition, unlike the value, follows a drag even when tracking is off.
        const int knobStart = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                      length - knobLength, bar->upsideDown);
        const auto along = [&](int start, int size) {
            return horizontal ? QRect(bounds.x() + start, bounds.y(), size, bounds.height())
                              : QRect(bounds.x(), bounds.y() + start, bounds.width(), size);
        };
        switch (part) {
        case SC_ScrollBarGroove:
            return bounds;
        case SC_ScrollBarSlider:
            return along(knobStart, knobLength);
        // The two page areas and the knob divide the track without gaps or overlap: 0 to 75, 75 to
        // 125 and 125 to 200 in the example.
        case SC_ScrollBarSubPage:
            return along(0, knobStart);
        case SC_ScrollBarAddPage:
            return along(knobStart + knobLength, length - knobStart - knobLength);
        default:
            return {};  // no arrow buttons, no first and last buttons
        }
    }
};

QStyle *scrollerStyle()
{
    // QWidget::setStyle takes no ownership, so the shared style belongs to the application object.
    // When that is destroyed the QPointer becomes null, and a later call makes a new style instead
    // of returning a dangling pointer.
    static QPointer<ScrollerStyle> s_style;
    if (!s_style) {
        s_style = new ScrollerStyle;
        s_style->setParent(qApp);
    }
    return s_style;
}

}  // namespace

LNScroller::LNScroller(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    setStyle(scrollerStyle());
    // Gives the three colours valid values before the scroller is registered.
    applyDesignStyle(KSDesignStyleDark);
    registerDesignItem();
}

LNScroller *LNScroller::verticalScroller(QWidget *parent)
{
    return new LNScroller(Qt::Vertical, parent);
}

LNScroller *LNScroller::horizontalScroller(QWidget *parent)
{
    return new LNScroller(Qt::Horizontal, parent);
}

int LNScroller::scrollerWidth(int)
{
    return scrollerWidth();
}

void LNScroller::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void LNScroller::setKnobColor(const QColor &color)
{
    m_knobColor = color;
    update();
}

void LNScroller::setSeparatorColor(const QColor &color)
{
    m_separatorColor = color;
    update();
}

void LNScroller::setSeparatorHidden(bool hidden)
{
    m_separatorHidden = hidden;
    update();
}

void LNScroller::applyDesignStyle(KSDesignStyle style)
{
    const bool dark = style == KSDesignStyleDark;
    m_knobColor = ColorPlus::colorWithHEX(dark ? 0x68757F : 0xC1C1C1);
    m_separatorColor = ColorPlus::colorWithHEX(dark ? 0x354048 : 0xDDDDDD);
    m_backgroundColor = ColorPlus::colorWithHEX(dark ? 0x3B4750 : 0xFFFFFF);
    update();
}

QSize LNScroller::sizeHint() const
{
    // Only the thickness is replaced; the length along the bar stays QScrollBar's own.
    const QSize base = QScrollBar::sizeHint();
    return vertical() ? QSize(scrollerWidth(), base.height()) : QSize(base.width(), scrollerWidth());
}

void LNScroller::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Comes before the separator, since drawKnob fills the whole widget with the background and
    // would cover it.
    drawKnob(painter);
    if (!m_separatorHidden)
        painter.fillRect(QRect(0, 0, SeparatorWidth, height()), m_separatorColor);
}

void LNScroller::drawKnob(QPainter &painter)
{
    painter.fillRect(rect(), m_backgroundColor);
    // The background is painted by now, so a bar with nothing to scroll shows an empty track,
    // although the style would report a knob of full length.
    if (maximum() <= minimum())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect knob = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const qreal thickness = scrollerWidth();
    // Along the bar the knob keeps the style's position and length; across it, it is centred at
    // scrollerWidth(). If that were 10 in a widget 14 across, the offset would be (14 - 10) * 0.5
    // = 2.
    const QRectF bar = vertical() ? QRectF((knob.width() - thickness) * 0.5, knob.y(), thickness, knob.height())
                                 : QRectF(knob.x(), (knob.height() - thickness) * 0.5, knob.width(), thickness);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_knobColor);
    painter.drawRoundedRect(bar, KnobRadius, KnobRadius);
}
