/*
 * Restyles the inherited combobox and icon whenever applyDesignStyle is called, deriving each
 * image name from the stored plain name.
 */
#include "foundation/controls/KSComboboxViewDesignSupported.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSImageStore.h"

#include <QLabel>
#include <QToolButton>

KSComboboxViewDesignSupported::KSComboboxViewDesignSupported(QWidget *parent)
    : KSComboboxToolbarView(parent)
{
    registerDesignItem();
}

void KSComboboxViewDesignSupported::applyDesignStyle(KSDesignStyle style)
{
    // A style other than dark gets the light colours.
    const bool dark = style == KSDesignStyleDark;
    KSCombobox *box = combobox();
    box->setBackgroundColor(dark ? ColorPlus::colorWithHEX(0x37424B) : QColor(Qt::white));
    box->setBorderColor(ColorPlus::colorWithHEX(dark ? 0x525A61 : 0xD6D6D6));
    box->setTextColor(ColorPlus::colorWithHEX(dark ? 0xC7C8CB : 0x535353));
    // Only the pixmap changes; the label keeps the frame that setLeftIconImageName took from the
    // plain image.
    leftIconImageView()->setPixmap(KSImageStore::image(designStyleImageName(leftIconImageName(), style)));
    box->pullDownButton()->setIcon(KSImageStore::image(designStyleImageName(box->pullDownImageName(), style)));
}
