/*
 * Paints a flat square button by hand: the enter and leave handlers keep a hover flag and ask for
 * a repaint, and the paint handler reads that flag with the enabled and pressed states and the
 * current design style.
 */
#include "app/toolbar/LNToolBarButton.h"

#include "foundation/design/KSDesignStyleManager.h"

#include <QEnterEvent>
#include <QPainter>

namespace {
constexpr int buttonSide = 30;
}

LNToolBarButton::LNToolBarButton(const QString &identifier, QWidget *parent)
    : KSDesignSupportedButton(parent)
    , m_buttonIdentifier(identifier)
{
    // Clicks leave the keyboard focus where it is: undo, copy and paste act on what has it.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

QSize LNToolBarButton::sizeHint() const
{
    return QSize(buttonSide, buttonSide);
}

void LNToolBarButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    KSDesignSupportedButton::enterEvent(event);
}

void LNToolBarButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    KSDesignSupportedButton::leaveEvent(event);
}

void LNToolBarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = KSDesignStyleManager::instance().designStyle() == KSDesignStyleDark;
    // A disabled button gets no backing even under the pointer. A pressed one is usually hovered
    // too, so the alpha tests isDown() first: 0.16 pressed, 0.07 merely hovered.
    if (isEnabled() && (isDown() || m_hovered)) {
        QColor fill = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
        fill.setAlphaF(isDown() ? 0.16 : 0.07);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    const QPixmap shown = image();
    if (shown.isNull())
        return;
    if (!isEnabled())
        painter.setOpacity(0.35);
    // Centres by logical size: a 48-pixel image at ratio 2 counts as 24, so in a 30-wide button it
    // starts at 3.
    QRectF target(QPointF(), shown.deviceIndependentSize());
    target.moveCenter(QRectF(rect()).center());
    painter.drawPixmap(target.topLeft(), shown);
}
