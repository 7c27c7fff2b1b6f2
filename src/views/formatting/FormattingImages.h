// The formatting controls' images (the style toggles, the clear button and the toolbar combo
// boxes' icons), compiled into this library and found through KSImageStore.
#pragma once

// Makes the images known; call before the first lookup. Cheap after the first call.
void ensureFormattingImagesLoaded();
