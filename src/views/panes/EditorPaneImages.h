// The editor pane's button images ("back", "back1" and "editor_news", each with "_dark"),
// compiled into this library and found through KSImageStore.
#pragma once

// Makes the images known; call before the first lookup. Cheap after the first call.
void ensureEditorPaneImagesLoaded();
