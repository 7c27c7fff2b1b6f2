/*
 * Supplies the font-size list with new row and cell widgets, each created under the parent it is
 * given.
 */
#include "views/table/LNFontCellProvider.h"

#include "foundation/controls/KSListViewController.h"
#include "views/table/LNFontCellView.h"
#include "views/table/LNFontRowView.h"

namespace {

class LNFontCellProvider : public KSFontSizeCellProvider
{
public:
    KSFontSizeRowView *makeFontRowView(QWidget *parent) override { return new LNFontRowView(parent); }
    KSFontSizeCellView *makeFontCellView(QWidget *parent) override { return new LNFontCellView(parent); }
};

}  // namespace

void installFontSizeCellProvider()
{
    // Static because the controller is handed only its address, so the object must outlive this
    // call.
    static LNFontCellProvider provider;
    KSListViewController::setFontSizeCellProvider(&provider);
}
