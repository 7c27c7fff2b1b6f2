/*
 * Hands each row's painting and height to the outline and keeps no row state; from the style
 * option it takes only the rectangle, whose width sizeHint returns unchanged, and the selected
 * flag.
 */
#include "KSOutlineRowDelegate.h"

#include "views/outline/KSOutlineView.h"

#include <QStyle>

KSOutlineRowDelegate::KSOutlineRowDelegate(KSOutlineView *outline)
    : QStyledItemDelegate(outline)
    , m_outline(outline)
{
}

void KSOutlineRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    m_outline->paintRow(painter, option.rect, index, option.state.testFlag(QStyle::State_Selected));
}

QSize KSOutlineRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(option.rect.width(), m_outline->heightOfIndex(index));
}
