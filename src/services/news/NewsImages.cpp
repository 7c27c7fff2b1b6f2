#include "services/news/NewsImages.h"

#include <QtGlobal>

// The resources are compiled into a static library: naming their initialiser keeps them in every
// program that uses the news.
static void initialiseNewsImageResources()
{
    Q_INIT_RESOURCE(NewsImages);
}

void ensureNewsImagesLoaded()
{
    static const bool loaded = (initialiseNewsImageResources(), true);
    Q_UNUSED(loaded);
}
