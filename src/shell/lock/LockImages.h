// The PIN views' images ("lock_icon", "cancel", "editor_lock_icon", each with "_dark"), compiled
// into this library and found through KSImageStore.
#pragma once

// Makes the images known; call before the first lookup. Cheap after the first call.
void ensureLockImagesLoaded();
