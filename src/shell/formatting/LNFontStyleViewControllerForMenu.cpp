/*
 * Fits the font-style view into a menu by wrapping it in a widget action and adjusting its
 * separator, background and button images through the base class's hooks.
 */
#include "shell/formatting/LNFontStyleViewControllerForMenu.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/ViewPlus.h"

#include <QWidgetAction>

QWidgetAction *LNFontStyleViewControllerForMenu::makeMenuAction(QObject *parent)
{
    auto *action = new QWidgetAction(parent);
    // The action takes ownership of the widget and deletes it with itself; the base's guarded
    // pointers then become null.
    action->setDefaultWidget(view());
    return action;
}

void LNFontStyleViewControllerForMenu::viewDidLoad()
{
    QWidget *separator = separateView();
    separator->setGeometry(separator->x(), separator->y(), separator->width(), 2);
    const KSDesignStyle style = KSDesignStyleManager::instance().designStyle();
    for (KSDesignSupportedButton *button : buttons()) {
        // The style is applied again after the data source is set, so that the image names come
        // from buttonImageName.
        button->setDataSource(this);
        button->applyDesignStyle(style);
    }
}

void LNFontStyleViewControllerForMenu::applyDesignStyle(KSDesignStyle style)
{
    LNFontStyleViewController::applyDesignStyle(style);
    // The base call returns early without a view, but only from itself, so the check is needed
    // here too.
    if (!contentView())
        return;
    const quint32 separator = style == KSDesignStyleDark ? 0x4B535A : 0xDFDFDF;
    // Must follow the base call, which gives the separator the popover's colour.
    ViewPlus::setBackgroundColor(separateView(), ColorPlus::colorWithHEX(separator));
    contentView()->setAutoFillBackground(false);  // the menu's own background shows through
}

std::optional<QString> LNFontStyleViewControllerForMenu::buttonImageName(
    KSDesignSupportedButton *, const QString &name, KSDesignStyle style)
{
    return designStyleImageName(name, style);
}
