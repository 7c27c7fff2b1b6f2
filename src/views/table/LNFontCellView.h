// One row of the font-size list: the size as "14 pt" and a check mark on the size in use.
#pragma once

#include "foundation/controls/KSFontSizeCellProvider.h"
#include "views/table/KSTableCellViewDesignSupported.h"

class KSImageViewDesignSupported;
class QLabel;

class LNFontCellView : public KSTableCellViewDesignSupported, public KSFontSizeCellView
{
    Q_OBJECT
public:
    explicit LNFontCellView(QWidget *parent = nullptr);

    // Owned by the cell's main view.
    QLabel *fontSizeField() const { return m_fontSizeField; }
    KSImageViewDesignSupported *checkIcon() const { return m_checkIcon; }

    QWidget *cellWidget() override { return this; }
    // Shows "<size> pt", and the check mark only when checked.
    void setFontSizeChecked(int size, bool checked) override;

    int mainViewOffset() const override { return 0; }
    void applyDesignStyle(KSDesignStyle style) override;

protected:
    void layoutTitleItem() override;

private:
    QLabel *m_fontSizeField = nullptr;
    KSImageViewDesignSupported *m_checkIcon = nullptr;
};
