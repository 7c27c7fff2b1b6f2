/*
 * Paints a table row in up to two layers, the background colour and then a selection fill on top
 * while the row is selected. Each setter stores its value and calls update(), so a change shows at
 * the next paint event. Both paintEvent and direct callers draw through drawRowInRect, which only
 * reads the stored state.
 */
#include "KSRowViewDesignSuported.h"

#include <QPainter>

KSRowViewDesignSuported::KSRowViewDesignSuported(QWidget *parent)
    : QWidget(parent)
{
    registerDesignItem();
}

void KSRowViewDesignSuported::applyDesignStyle(KSDesignStyle)
{
}

void KSRowViewDesignSuported::setIsActive(bool active)
{
    m_isActive = active;
    update();
}

void KSRowViewDesignSuported::setSelected(bool selected)
{
    m_isSelected = selected;
    update();
}

void KSRowViewDesignSuported::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void KSRowViewDesignSuported::setSelectColor(const QColor &color)
{
    m_selectColor = color;
    update();
}

void KSRowViewDesignSuported::setNonActiveColor(const QColor &color)
{
    m_nonActiveColor = color;
    update();
}

void KSRowViewDesignSuported::drawRowInRect(QPainter *painter, const QRect &rect) const
{
    drawBackgroundInRect(painter, rect);
    if (m_isSelected)
        drawSelectionInRect(painter, rect);
}

void KSRowViewDesignSuported::drawBackgroundInRect(QPainter *painter, const QRect &rect) const
{
    if (m_backgroundColor.isValid())
        painter->fillRect(rect, m_backgroundColor);
}

void KSRowViewDesignSuported::drawSelectionInRect(QPainter *painter, const QRect &rect) const
{
    // A selected row uses one colour or the other: if the one chosen is invalid, nothing is filled
    // and the background stays visible.
    const QColor fill = m_isActive ? m_selectColor : m_nonActiveColor;
    if (fill.isValid())
        painter->fillRect(rect, fill);
}

void KSRowViewDesignSuported::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawRowInRect(&painter, rect());
}
