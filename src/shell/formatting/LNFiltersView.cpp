/*
 * Offers the row filter as a combo box in which the item index equals the LNFilterState value. The
 * document works with two hide flags instead, so a pick is turned into flags, stored as a state
 * and then reported as flags. Setting the flags from outside updates the view without calling the
 * delegate.
 */
#include "shell/formatting/LNFiltersView.h"

#include "shell/formatting/FormattingImages.h"
#include "shell/formatting/LNToolbarItemsManager.h"

LNFiltersView::LNFiltersView(QWidget *parent)
    : KSComboboxViewDesignSupported(parent)
{
    setToolbarBoxIcon(this, QStringLiteral("filter"));
    setHideCheckHideUnchecked(false, false);
    registerDesignItem();  // the icon takes the current style now, not a turn later
}

void LNFiltersView::setHideCheckHideUnchecked(bool hideChecked, bool hideUnchecked)
{
    // The names cross over: hiding the checked rows is the state that shows the unchecked ones.
    m_filterState = hideChecked ? LNFilterStateUnchecked : hideUnchecked ? LNFilterStateChecked : LNFilterStateAll;
    combobox()->setStringValue(LNToolbarItemsManager::filterDescription(m_filterState));
}

qint64 LNFiltersView::numberOfItems()
{
    return LNToolbarItemsManager::filtersItem().size();
}

QString LNFiltersView::ksComboboxValueAtIndex(qint64 index)
{
    return LNToolbarItemsManager::filtersItem().value(index);
}

QString LNFiltersView::ksComboboxSelectedItemValue()
{
    return LNToolbarItemsManager::filterDescription(m_filterState);
}

// Item 1 shows only checked rows (the unchecked are hidden), item 2 only unchecked ones.
void LNFiltersView::comboBoxSelected(KSCombobox *, int index)
{
    // Index 1 gives hideUnchecked, index 2 hideChecked, and index 0 neither, which shows all rows.
    const bool hideChecked = index == LNFilterStateUnchecked;
    const bool hideUnchecked = index == LNFilterStateChecked;
    // Done before the delegate is told, so filterState() already answers the new choice during the
    // callback.
    setHideCheckHideUnchecked(hideChecked, hideUnchecked);
    if (m_delegate)
        m_delegate->filtersChanged(hideChecked, hideUnchecked);
}

QSize LNFiltersView::sizeHint() const
{
    return sizeHintForValues(LNToolbarItemsManager::filtersItem());
}
