#include "views/panes/EditorPaneImages.h"

#include <QtGlobal>

// The resources are compiled into a static library: naming their initialiser keeps them in every
// program that shows a pane.
static void initialiseEditorPaneImageResources()
{
    Q_INIT_RESOURCE(EditorPaneImages);
}

void ensureEditorPaneImagesLoaded()
{
    static const bool loaded = (initialiseEditorPaneImageResources(), true);
    Q_UNUSED(loaded);
}
