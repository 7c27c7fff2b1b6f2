/*
 * Adds a custom look and two delegate calls to QAbstractButton, which still tracks the down state
 * and emits clicked. Keyboard use therefore clicks without any delegate call.
 */
#include "services/news/window/KSSubscribeButton.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

KSSubscribeButton::KSSubscribeButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void KSSubscribeButton::setTitle(const KSSubscribeButtonTitle &title)
{
    m_title = title;
    // The accessible name; QAbstractButton's own text would read "&" as a mnemonic.
    setAccessibleName(title.text.trimmed());
    update();
}

void KSSubscribeButton::setAlternateTitle(const KSSubscribeButtonTitle &title)
{
    m_alternateTitle = title;
    update();
}

qreal KSSubscribeButton::titleWidth() const
{
    return QFontMetricsF(m_title.font).horizontalAdvance(m_title.text);
}

void KSSubscribeButton::paintEvent(QPaintEvent *)
{
    // The base class repaints when the down state changes, so dragging out of the button while
    // pressing brings the normal title back.
    const KSSubscribeButtonTitle &shown = isDown() ? m_alternateTitle : m_title;
    QPainter painter(this);
    painter.setFont(shown.font);
    painter.setPen(shown.color);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown.text);
}

void KSSubscribeButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressTracked = true;
        if (m_delegate)
            m_delegate->subscribeButtonMouseDownEvent();
    }
    QAbstractButton::mousePressEvent(event);
}

void KSSubscribeButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Worked out before the base call, which may emit clicked and run foreign code. m_pressTracked
    // limits the cancel call to a left press that began here, and is cleared first so that each
    // press ends once.
    const bool cancelled = m_pressTracked && event->button() == Qt::LeftButton
        && !hitButton(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pressTracked = false;
    QAbstractButton::mouseReleaseEvent(event);
    if (cancelled && m_delegate)
        m_delegate->subscribeButtonCancelEvent();
}
