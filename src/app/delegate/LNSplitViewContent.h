// The main window controller as the program window's content: the window takes the controller's
// view, and the delegate's requests go to the controller.
#pragma once

#include "LNWindowContent.h"

#include <QPointer>

class LNSplitView;

class LNSplitViewContent : public LNWindowContent
{
public:
    LNSplitViewContent();
    ~LNSplitViewContent() override;

    // The controller while it exists.
    LNSplitView *controller() const { return m_controller; }

    QWidget *widget() override;
    void stopEditing() override;
    void setDividerLineColor(const QColor &color) override;
    void validateToolbarItems() override;

private:
    QPointer<LNSplitView> m_controller;  // Owned by the window once it has taken the view.
};
