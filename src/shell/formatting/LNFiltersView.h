// The toolbar's row-filter combo box: all rows, only checked rows or only unchecked rows.
#pragma once

#include "foundation/controls/KSComboboxViewDesignSupported.h"
#include "shell/formatting/LNFilterState.h"

class LNFiltersViewDelegate
{
public:
    virtual ~LNFiltersViewDelegate() = default;
    // The user chose a filter, given as the document's two hide flags; the view already shows it.
    virtual void filtersChanged(bool hideChecked, bool hideUnchecked) = 0;
};

class LNFiltersView : public KSComboboxViewDesignSupported
{
    Q_OBJECT
public:
    // Shows all rows.
    explicit LNFiltersView(QWidget *parent = nullptr);

    LNFilterState filterState() const { return m_filterState; }
    // The state of the document's hide flags: hidden checked rows win when both are set (only
    // unchecked rows are shown), then hidden unchecked rows; shows its title.
    void setHideCheckHideUnchecked(bool hideChecked, bool hideUnchecked);

    // Not owned; whoever sets it outlives the view or clears it.
    LNFiltersViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(LNFiltersViewDelegate *delegate) { m_delegate = delegate; }

    qint64 numberOfItems() override;
    QString ksComboboxValueAtIndex(qint64 index) override;
    QString ksComboboxSelectedItemValue() override;
    void comboBoxSelected(KSCombobox *combobox, int index) override;

    // As wide as the widest choice.
    QSize sizeHint() const override;

private:
    LNFilterState m_filterState = LNFilterStateAll;
    LNFiltersViewDelegate *m_delegate = nullptr;
};
