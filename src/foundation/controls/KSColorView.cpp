/*
 * Keeps one colour and fills the whole widget with it at each paint, or paints nothing while that
 * colour is invalid.
 */
#include "foundation/controls/KSColorView.h"

#include <QPainter>

KSColorView::KSColorView(QWidget *parent)
    : QWidget(parent)
{
}

void KSColorView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void KSColorView::paintEvent(QPaintEvent *)
{
    if (m_backgroundColor.isValid())
        QPainter(this).fillRect(rect(), m_backgroundColor);
}
