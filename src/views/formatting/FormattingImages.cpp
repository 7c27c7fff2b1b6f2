#include "views/formatting/FormattingImages.h"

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
