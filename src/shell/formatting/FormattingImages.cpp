#include "shell/formatting/FormattingImages.h"

#include "foundation/controls/KSComboboxToolbarView.h"

// The resources are compiled into a static library: naming their initialiser keeps them in every
// program that shows the formatting controls.
static void initialiseFormattingImageResources()
{
    Q_INIT_RESOURCE(FormattingImages);
}

void ensureFormattingImagesLoaded()
{
    static const bool loaded = (initialiseFormattingImageResources(), true);
    Q_UNUSED(loaded);
}

void setToolbarBoxIcon(KSComboboxToolbarView *box, const QString &name)
{
    ensureFormattingImagesLoaded();
    box->resize(box->sizeHint());
    box->setLeftIconImageName(name);
    box->resize(box->sizeHint());  // a box whose width depends on the icon's
}
