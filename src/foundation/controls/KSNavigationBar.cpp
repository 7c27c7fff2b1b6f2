#include "foundation/controls/KSNavigationBar.h"

#include <QPointer>

KSNavigationBar::KSNavigationBar(QWidget *parent)
    : QWidget(parent)
{
}

KSNavigationBar &KSNavigationBar::appearance()
{
    // A top-level widget: the application deletes it when it ends.
    static QPointer<KSNavigationBar> bar;
    if (!bar)
        bar = new KSNavigationBar;
    return *bar;
}
