// What the application delegate asks of the main window's content (the main window controller
// with its panes and toolbar). The controller plugs in through a small adapter; until then the
// window runs without content and every request does nothing.
#pragma once

#include <QColor>

class AppDelegate;
class QWidget;

class LNWindowContent
{
public:
    virtual ~LNWindowContent() = default;

    // The view that fills the window under the separator line; the window takes it.
    virtual QWidget *widget() = 0;

    // Launch: the delegate becomes the controller's delegate and the toolbar's (step 6); later
    // the toolbar's delegate becomes the controller (step 17).
    virtual void setAppDelegate(AppDelegate *delegate) { (void)delegate; }
    virtual void makeControllerToolbarDelegate() {}
    // The toolbar re-validates its visible items.
    virtual void validateToolbarItems() {}

    // Ends editing in both panes; the text being edited is kept.
    virtual void stopEditing() {}

    virtual void setDividerLineColor(const QColor &color) { (void)color; }
};
