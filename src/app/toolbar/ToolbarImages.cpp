#include "app/toolbar/ToolbarImages.h"

#include "shell/formatting/FormattingImages.h"

#include <QtGlobal>

// The resources are compiled into a static library: naming their initialiser keeps them in every
// program that shows the toolbar.
static void initialiseToolbarImageResources()
{
    Q_INIT_RESOURCE(ToolbarImages);
}

void ensureToolbarImagesLoaded()
{
    static const bool loaded = (initialiseToolbarImageResources(), ensureFormattingImagesLoaded(), true);
    Q_UNUSED(loaded);
}
