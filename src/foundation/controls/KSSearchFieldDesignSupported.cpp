/*
 * Paints a rounded box and lets QLineEdit draw the text on top. applyDesignStyle() stores the two
 * colours the box is painted from, so applying a style replaces any given through the setters.
 */
#include "foundation/controls/KSSearchFieldDesignSupported.h"

#include "foundation/design/ColorPlus.h"

#include <QPainter>

KSSearchFieldDesignSupported::KSSearchFieldDesignSupported(QWidget *parent)
    : QLineEdit(parent)
{
    setMinimumWidth(80);
    setFrame(false);
    setClearButtonEnabled(true);
    setTextMargins(4, 0, 4, 0);
    registerDesignItem();
}

void KSSearchFieldDesignSupported::applyDesignStyle(KSDesignStyle style)
{
    const bool dark = style == KSDesignStyleDark;
    m_borderColor = ColorPlus::colorWithHEX(dark ? 0x525A61 : 0xCECECE);
    m_textAreaColor = ColorPlus::colorWithHEX(dark ? 0x37424B : 0xFFFFFF);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, ColorPlus::colorWithHEX(dark ? 0xABAEBC : 0x3C3C3C));
    // An opaque base would let QLineEdit paint over the rounded box.
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    update();
}

void KSSearchFieldDesignSupported::paintEvent(QPaintEvent *event)
{
    {
        // This painter must end before QLineEdit opens its own on the same widget, hence the inner
        // block.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal borderWidth = 1.5;
        painter.setPen(m_borderColor.isValid() ? QPen(m_borderColor, borderWidth) : QPen(Qt::NoPen));
        painter.setBrush(m_textAreaColor.isValid() ? QBrush(m_textAreaColor) : QBrush(Qt::NoBrush));
        // Half the line width, 0.75, keeps the whole border inside the widget.
        const qreal inset = borderWidth / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 5, 5);
    }
    QLineEdit::paintEvent(event);
}
