#include "views/search/SearchImages.h"

#include <QtGlobal>

// The resources are compiled into a static library: naming their initialiser keeps them in every
// program that shows a search field.
static void initialiseSearchImageResources()
{
    Q_INIT_RESOURCE(SearchImages);
}

void ensureSearchImagesLoaded()
{
    static const bool loaded = (initialiseSearchImageResources(), true);
    Q_UNUSED(loaded);
}
