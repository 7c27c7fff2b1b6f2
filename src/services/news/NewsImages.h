// The news window's and badge's images ("news_icon", "subscribe_1", "subscribe_white" and the
// application's "AppIcon"), compiled into this library and found through KSImageStore.
#pragma once

// Makes the images known; call before the first lookup. Cheap after the first call.
void ensureNewsImagesLoaded();
