/*
 * Steps a bright spoke round a circle and paints the others as its fading tail. The timer only
 * advances m_step and asks for a repaint; paintEvent() works out each spoke's angle and opacity
 * from that number. A valid colour from the owner wins over the one applyDesignStyle() stores.
 */
#include "foundation/controls/KSProgressIndicator.h"

#include "foundation/design/ColorPlus.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

constexpr int kSpokes = 12;
// Twelve steps of 80 ms make one turn in about 960 ms.
constexpr int kStepMilliseconds = 80;

}  // namespace

KSProgressIndicator::KSProgressIndicator(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_timer.setInterval(kStepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
    hide();
    registerDesignItem();
}

void KSProgressIndicator::startAnimation()
{
    show();
    raise();
    // Starting a running timer again would restart its current interval and delay the next step.
    if (!m_timer.isActive())
        m_timer.start();
}

void KSProgressIndicator::stopAnimation()
{
    m_timer.stop();
    hide();
}

void KSProgressIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QColor KSProgressIndicator::color() const
{
    return m_color.isValid() ? m_color : m_styleColor;
}

void KSProgressIndicator::applyDesignStyle(KSDesignStyle style)
{
    m_styleColor = ColorPlus::colorWithHEX(style == KSDesignStyleDark ? 0xD0D0D0 : 0x505050);
    update();
}

void KSProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal outer = side * 0.5;
    const qreal inner = outer * 0.5;
    QPen pen(Qt::SolidPattern, std::max<qreal>(1.5, side / 12), Qt::SolidLine, Qt::RoundCap);
    painter.translate(width() * 0.5, height() * 0.5);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The spoke at the current step is opaque; those behind it fade to a quarter.
        const int age = (m_step - spoke + kSpokes) % kSpokes;
        QColor colour = color();
        // At step 2, spoke 2 has age 0 and alpha 1, spoke 1 has age 1 and about 0.93, and spoke 3
        // has age 11 and 0.25.
        colour.setAlphaF(1.0 - 0.75 * age / (kSpokes - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        // The quarter turn taken off puts spoke 0 at the top; y grows downwards, so the spokes
        // count clockwise.
        const qreal angle = 2 * std::numbers::pi * spoke / kSpokes - std::numbers::pi / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        // Ends one pen width short, leaving room for the round cap.
        painter.drawLine(direction * inner, direction * (outer - pen.widthF()));
    }
}
