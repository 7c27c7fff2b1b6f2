// The toolbar's row-filter combo box: all rows, only checked rows or only unchecked rows.
#pragma once

#include "foundation/controls/KSComboboxViewDesignSupported.h"
#include "views/formatting/LNFilterState.h"

class LNFilteresViewDelegate
{
public:
    virtual ~LNFilteresViewDelegate() = default;
    // The user chose a filter, given as the document's two hide flags; the view already shows it.
    virtual void filtersViewChangedHideChekedHideUnchecked(bool hideChecked, bool hideUnchecked) = 0;
};

class LNFilteresView : public KSComboboxViewDesignSupported
{
    Q_OBJECT
public:
    // Shows all rows.
    explicit LNFilteresView(QWidget *parent = nullptr);

    LNFilterState filterState() const { return m_filterState; }
    // The state of the document's hide flags: hidden checked rows win when both are set (only
    // unchecked rows are shown), then hidden unchecked rows; shows its title.
    void setHideCheckHideUncheked(bool hideChecked, bool hideUnchecked);

    // Not owned; whoever sets it outlives the view or clears it.
    LNFilteresViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(LNFilteresViewDelegate *delegate) { m_delegate = delegate; }

    qint64 numberOfItems() override;
    QString ksComboboxValueAtIndex(qint64 index) override;
    QString ksComboboxSelectedItemValue() override;
    void kscomboboxDidSelectItemAtIndex(KSCombobox *combobox, int index) override;

    // As wide as the widest choice.
    QSize sizeHint() const override;

private:
    LNFilterState m_filterState = LNFilterStateAll;
    LNFilteresViewDelegate *m_delegate = nullptr;
};
