/*
 * Lets the user filter rows by check state through a combo box whose entries come from
 * LNToolbarItemsManager. A choice becomes two hide flags, which first set the stored state and the
 * title and then go to the delegate. Setting the flags from code takes the same path without the
 * delegate, so a caller pushing its own state in gets no echo.
 */
#include "views/formatting/LNFilteresView.h"

#include "views/formatting/FormattingImages.h"
#include "views/formatting/LNToolbarItemsManager.h"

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
    // Item 0 matches neither constant, so both flags are false and the filter returns to all rows.
    const bool hideChecked = index == LNFilterStateUnchecked;
    const bool hideUnchecked = index == LNFilterStateChecked;
    setHideCheckHideUncheked(hideChecked, hideUnchecked);
    if (m_delegate)
        m_delegate->filtersViewChangedHideChekedHideUnchecked(hideChecked, hideUnchecked);
}

QSize LNFilteresView::sizeHint() const
{
    return sizeHintForValues(LNToolbarItemsManager::filtersItem());
}
