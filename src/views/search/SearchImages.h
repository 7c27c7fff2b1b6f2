// The search fields' images ("search1", "cross_search", "arrow_left", "arrow_right" and "done",
// each with "_dark"), compiled into this library and found through KSImageStore.
#pragma once

// Makes the images known; call before the first lookup. Cheap after the first call.
void ensureSearchImagesLoaded();
