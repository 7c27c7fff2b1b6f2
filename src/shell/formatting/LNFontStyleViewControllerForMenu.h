// The font-style popover as an item of the editor's row context menu: the same controls on the
// menu's own background, with a 2-point separator in the menu's separator colours.
#pragma once

#include "shell/formatting/LNFontStyleViewController.h"

class QWidgetAction;

class LNFontStyleViewControllerForMenu : public LNFontStyleViewController, public KSDesignSupportedButtonDataSource
{
    Q_OBJECT
public:
    using LNFontStyleViewController::LNFontStyleViewController;

    // A menu item that shows the view. The action takes the view: once the menu has gone the
    // controller builds a new view when asked for one.
    QWidgetAction *makeMenuAction(QObject *parent);

    void applyDesignStyle(KSDesignStyle style) override;
    std::optional<QString> buttonImageName(KSDesignSupportedButton *button,
                                                                                 const QString &name,
                                                                                 KSDesignStyle style) override;

protected:
    void viewDidLoad() override;
};
