// The toolbar's font-size combo box: the sizes 12 to 26 points.
#pragma once

#include "foundation/controls/KSComboboxViewDesignSupported.h"

class LNFontViewDelegate
{
public:
    virtual ~LNFontViewDelegate() = default;
    // The user chose a size; the view shows it once the delegate has answered.
    virtual void fontViewDidChangeFontSize(qint64 size) = 0;
};

class LNFontView : public KSComboboxViewDesignSupported
{
    Q_OBJECT
public:
    static constexpr qint64 smallestFontSize = 12;
    static constexpr qint64 fontSizeCount = 15;

    // Values read "    14 pt": four spaces, the size and the suffix "pt".
    explicit LNFontView(QWidget *parent = nullptr);

    // The text of a size in the field and the menu, before the suffix.
    static QString valueForFontSize(qint64 size);

    qint64 fontSize() const { return m_fontSize; }
    void setFontSize(qint64 size);

    // Not owned; whoever sets it outlives the view or clears it.
    LNFontViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(LNFontViewDelegate *delegate) { m_delegate = delegate; }

    qint64 numberOfItems() override;
    QString ksComboboxValueAtIndex(qint64 index) override;
    QString ksComboboxSelectedItemValue() override;
    void comboBoxSelected(KSCombobox *combobox, int index) override;

    // As wide as the widest choice.
    QSize sizeHint() const override;

private:
    qint64 m_fontSize = 0;
    LNFontViewDelegate *m_delegate = nullptr;
};
