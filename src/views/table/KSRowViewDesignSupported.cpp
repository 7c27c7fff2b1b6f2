/*
 * Setters record the row's state and schedule a repaint; drawRowInRect turns that state into
 * fills. The drawing methods take their painter and rectangle as arguments, so they work as well
 * for a caller painting elsewhere as for paintEvent, which passes the widget's own area.
 */
#include "KSRowViewDesignSupported.h"

#include <QPainter>

KSRowViewDesignSupported::KSRowViewDesignSupported(QWidget *parent)
    : QWidget(parent)
{
    // While this constructor runs, virtual calls reach this class's empty applyDesignStyle and not
    // a subclass's.
    registerDesignItem();
}

void KSRowViewDesignSupported::applyDesignStyle(KSDesignStyle)
{
}

void KSRowViewDesignSupported::setIsActive(bool active)
{
    m_isActive = active;
    update();
}

void KSRowViewDesignSupported::setSelected(bool selected)
{
    m_isSelected = selected;
    update();
}

void KSRowViewDesignSupported::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void KSRowViewDesignSupported::setSelectColor(const QColor &color)
{
    m_selectColor = color;
    update();
}

void KSRowViewDesignSupported::setNonActiveColor(const QColor &color)
{
    m_nonActiveColor = color;
    update();
}

void KSRowViewDesignSupported::drawRowInRect(QPainter *painter, const QRect &rect) const
{
    // The order matters: an opaque background painted second would hide the selection.
    drawBackgroundInRect(painter, rect);
    if (m_isSelected)
        drawSelectionInRect(painter, rect);
}

void KSRowViewDesignSupported::drawBackgroundInRect(QPainter *painter, const QRect &rect) const
{
    if (m_backgroundColor.isValid())
        painter->fillRect(rect, m_backgroundColor);
}

void KSRowViewDesignSupported::drawSelectionInRect(QPainter *painter, const QRect &rect) const
{
    const QColor fill = m_isActive ? m_selectColor : m_nonActiveColor;
    if (fill.isValid())
        painter->fillRect(rect, fill);
}

void KSRowViewDesignSupported::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawRowInRect(&painter, rect());
}
