// The toolbar's numbering-style combo box: the four numbering styles by name.
#pragma once

#include "foundation/controls/KSComboboxViewDesignSupported.h"
#include "model/document/KSNumeration.h"

class LNNumerationStyleViewDelegate
{
public:
    virtual ~LNNumerationStyleViewDelegate() = default;
    // The user chose a style; the view already shows it.
    virtual void numerationStyleViewDidChange(KSNumerationStyle style) = 0;
};

class LNNumerationStyleView : public KSComboboxViewDesignSupported
{
    Q_OBJECT
public:
    // Shows style 0.
    explicit LNNumerationStyleView(QWidget *parent = nullptr);

    KSNumerationStyle currentNumerationStyle() const { return m_currentNumerationStyle; }
    // Stores the style and shows its name.
    void setCurrentNumerationStyle(KSNumerationStyle style);

    // Not owned; whoever sets it outlives the view or clears it.
    LNNumerationStyleViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(LNNumerationStyleViewDelegate *delegate) { m_delegate = delegate; }

    qint64 numberOfItems() override;
    QString ksComboboxValueAtIndex(qint64 index) override;
    QString ksComboboxSelectedItemValue() override;
    void comboBoxSelected(KSCombobox *combobox, int index) override;

    // As wide as the widest choice.
    QSize sizeHint() const override;

private:
    KSNumerationStyle m_currentNumerationStyle = KSNumerationStyleNone;
    LNNumerationStyleViewDelegate *m_delegate = nullptr;
};
