// The formatting controls' images (the style toggles, the clear button and the toolbar combo
// boxes' icons), compiled into this library and found through KSImageStore.
#pragma once

class KSComboboxToolbarView;
class QString;

// Makes the images known; call before the first lookup. Cheap after the first call.
void ensureFormattingImagesLoaded();

// Gives a toolbar box its left icon. The box centres the icon on its height at that moment, so
// it takes its preferred size first.
void setToolbarBoxIcon(KSComboboxToolbarView *box, const QString &name);
