/*
 * Builds a button from two child widgets, a coloured back view and a title label, and draws
 * nothing itself. Mouse presses and releases switch the selected state, which swaps the back
 * view's colour if a selected colour was given. The title's frame depends on the button's size and
 * the label's font, and is worked out again at each new title and each resize.
 */
#include "foundation/controls/KSFlatButton.h"

#include "foundation/design/FontMostUsed.h"
#include "foundation/controls/KSFlatButtonBackView.h"

#include <QFontMetricsF>

#include <cmath>

// The back view is created before the label, so the title is stacked above it.
KSFlatButton::KSFlatButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_backColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f))
    , m_backView(new KSFlatButtonBackView(this))
    , m_titleLabel(new KSFlatButtonField(this))
{
    m_backView->setColor(m_backColor);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFont(FontMostUsed::helveticaNeueOfSize(15));
    // The title is always drawn white, whatever the back colour. Inside a button a label would
    // take the button's text role, so it is told to use its own.
    QPalette palette = m_titleLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_titleLabel->setPalette(palette);
    m_titleLabel->setForegroundRole(QPalette::WindowText);
    setFocusPolicy(Qt::StrongFocus);
}

QRect KSFlatButton::titleFrameFor(QSizeF buttonSize, qreal titleHeight)
{
    // A title 18 high in a button 33 high starts at 7, from 7.5. A title taller than the button
    // gets a negative top and overhangs both edges.
    return QRect(0, int(std::trunc((buttonSize.height() - titleHeight) * 0.5)), int(std::trunc(buttonSize.width())),
                 int(std::trunc(titleHeight)));
}

void KSFlatButton::setStringValue(const QString &value)
{
    // The base class's text is not drawn, as paintEvent is empty; the label shows the title.
    setText(value);
    setButtonTitle(value);
}

void KSFlatButton::setButtonTitle(const QString &title)
{
    m_buttonTitle = title;
    m_titleLabel->setText(title);
    updateTitleFrame();
}

void KSFlatButton::setBackColor(const QColor &color)
{
    m_backColor = color;
    m_backView->setColor(color);
}

void KSFlatButton::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    m_backView->setBorderColor(color);
    m_backView->update();
}

void KSFlatButton::setSelected(bool selected)
{
    m_selected = selected;
    // Without a valid selected colour, the back view keeps the colour it has.
    if (m_selectedBackColor.isValid())
        m_backView->setColor(selected ? m_selectedBackColor : m_backColor);
}

QSize KSFlatButton::sizeHint() const
{
    const QFontMetrics metrics(m_titleLabel->font());
    // Leaves 15 pixels at each side of the title; a font 18 high gives 30 and is raised to 32, one
    // 22 high gives 34.
    return QSize(metrics.horizontalAdvance(m_buttonTitle) + 30, qMax(32, metrics.height() + 12));
}

void KSFlatButton::paintEvent(QPaintEvent *)
{
    // The back view and the title draw the button.
}

void KSFlatButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_backView->setGeometry(rect());
    updateTitleFrame();
}

void KSFlatButton::mousePressEvent(QMouseEvent *event)
{
    // Set before the base class handles the press, so slots on its pressed signal already see the
    // button selected.
    setSelected(true);
    QAbstractButton::mousePressEvent(event);
}

void KSFlatButton::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractButton::mouseReleaseEvent(event);
    // The base class emits clicked while handling the release, so the selected state lasts until
    // those directly connected slots have returned.
    setSelected(false);
}

void KSFlatButton::updateTitleFrame()
{
    const qreal titleHeight = QFontMetricsF(m_titleLabel->font()).height();
    m_titleLabel->setGeometry(titleFrameFor(size(), titleHeight));
}
