#include "shell/lock/LockImages.h"

#include <QtGlobal>

// The resources are compiled into a static library: naming their initialiser keeps them in every
// program that shows a PIN view.
static void initialiseLockImageResources()
{
    Q_INIT_RESOURCE(LockImages);
}

void ensureLockImagesLoaded()
{
    static const bool loaded = (initialiseLockImageResources(), true);
    Q_UNUSED(loaded);
}
