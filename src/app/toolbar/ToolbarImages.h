// The toolbar's button images, compiled into this library and found through KSImageStore.
#pragma once

// Makes the images known; call before the first lookup. Cheap after the first call.
void ensureToolbarImagesLoaded();
