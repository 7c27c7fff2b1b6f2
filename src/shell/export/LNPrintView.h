// The printed outline as one tall view of pages 842 points high, drawn by its LNPrintObject. It
// prints itself page by page to a QPrinter set up for 594 x 842 point paper without margins.
#pragma once

#include "LNPrintObject.h"

#include <QWidget>

#include <memory>

class QPrinter;

class LNPrintView : public QWidget
{
    Q_OBJECT
public:
    // 600 x 800 until it has rows.
    explicit LNPrintView(QWidget *parent = nullptr);
    ~LNPrintView() override;

    // A new print object over the rows; the view becomes 600 wide and maxDocumentHeight high.
    void setItemsDocumentDelegate(const KSTreeItemList &items, const std::shared_ptr<DMDocument> &document,
                                  const LNPrintObject::NumerationStringForItem &numerationStringForItem,
                                  const KSTextMeasurer &measurer);
    LNPrintObject *printObject() const { return m_printObject.get(); }

    // Full page, custom paper of 594 x 842 points, no margins.
    static void configurePrinter(QPrinter &printer);
    // Prints the pages (those of the printer's page range when it has one), one point of the page
    // per 1/72 inch; answers the number of pages printed, 0 when the printer could not start.
    int printToPrinter(QPrinter &printer) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<LNPrintObject> m_printObject;
};
