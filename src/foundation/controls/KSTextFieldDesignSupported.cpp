#include "foundation/controls/KSTextFieldDesignSupported.h"

#include <QPainter>

KSTextFieldDesignSupported::KSTextFieldDesignSupported(QWidget *parent)
    : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    setFrame(false);
    // The field paints its own area; the line edit only draws the text and cursor over it.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    registerDesignItem();
}

void KSTextFieldDesignSupported::applyDesignStyle(KSDesignStyle)
{
    update();
}

void KSTextFieldDesignSupported::paintEvent(QPaintEvent *event)
{
    // The fill goes under the text rather than over it, or the typed dots could not be seen.
    const QRectF area(0, 0, width(), height());
    {
        QPainter painter(this);
        if (m_textAreaColor.isValid())
            painter.fillRect(area, m_textAreaColor);
    }
    QLineEdit::paintEvent(event);
    if (m_borderColor.isValid()) {
        QPainter painter(this);
        painter.setPen(QPen(m_borderColor, 1));
        painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
