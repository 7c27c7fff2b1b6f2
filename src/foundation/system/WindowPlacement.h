// Where the program's own windows open: centred over the main window they belong to (else on the
// screen), wholly within the screen's free area, and no larger than it. Dialogs with a parent get
// this from Qt; the windows of their own (preferences, about, news, the rating prompt) ask here.
#pragma once

class QWidget;

namespace WindowPlacement {

// Centres the window over `over` (the program's main window when null) and fits it on that
// window's screen; the window's stacking follows `over` (it stays above it). Works before and
// after the window is shown.
void placeCentred(QWidget *window, const QWidget *over = nullptr);

}  // namespace WindowPlacement
