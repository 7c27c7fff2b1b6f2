#include "views/formatting/LNFilteresView.h"

#include "views/formatting/FormattingImages.h"
#include "views/formatting/LNToolbarItemsManager.h"

#include <QLabel>
#include <QToolButton>

LNFilteresView::LNFilteresView(QWidget *parent)
    : KSComboboxViewDesignSupported(parent)
{
    setToolbarBoxIcon(this, QStringLiteral("filter"));
    setHideCheckHideUncheked(false, false);
    registerDesignItem();  // the icon takes the current style now, not a turn later
}

void LNFilteresView::setHideCheckHideUncheked(bool hideChecked, bool hideUnchecked)
{
    m_filterState = hideChecked ? LNFilterStateUnchecked : hideUnchecked ? LNFilterStateChecked : LNFilterStateAll;
    combobox()->setStringValue(LNToolbarItemsManager::filterDescriptionWithState(m_filterState));
}

qint64 LNFilteresView::numberOfItems()
{
    return LNToolbarItemsManager::filtersItem().size();
}

QString LNFilteresView::ksComboboxValueAtIndex(qint64 index)
{
    return LNToolbarItemsManager::filtersItem().value(index);
}

QString LNFilteresView::ksComboboxSelectedItemValue()
{
    return LNToolbarItemsManager::filterDescriptionWithState(m_filterState);
}

// Item 1 shows only checked rows (the unchecked are hidden), item 2 only unchecked ones.
void LNFilteresView::kscomboboxDidSelectItemAtIndex(KSCombobox *, int index)
{
    const bool hideChecked = index == LNFilterStateUnchecked;
    const bool hideUnchecked = index == LNFilterStateChecked;
    setHideCheckHideUncheked(hideChecked, hideUnchecked);
    if (m_delegate)
        m_delegate->filtersViewChangedHideChekedHideUnchecked(hideChecked, hideUnchecked);
}

QSize LNFilteresView::sizeHint() const
{
    const QFontMetrics metrics(combobox()->textField()->font());
    int widest = 0;
    for (const QString &title : LNToolbarItemsManager::filtersItem())
        widest = qMax(widest, metrics.horizontalAdvance(title + QLatin1Char(' ')));
    // The icon with its gap, the field's insets, the pull-down button and a little air.
    const int width =
        leftIconImageView()->width() + 10 + 5 + widest + combobox()->pullDownButton()->iconSize().width() + 8;
    const QSize base = KSComboboxViewDesignSupported::sizeHint();
    return QSize(qMax(width, base.width()), base.height());
}
