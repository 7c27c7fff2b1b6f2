// Paints the outline's rows: each row through the outline's row view and one cell configured
// for it, so no row keeps a widget; row heights come from the outline's height cache.
#pragma once

#include <QStyledItemDelegate>

class KSOutlineView;

class KSOutlineRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KSOutlineRowDelegate(KSOutlineView *outline);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    KSOutlineView *m_outline;    // Not owned: it owns the delegate.
};
