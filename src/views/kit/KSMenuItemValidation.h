// What an object answers for the menu items it carries out: whether the item is enabled now. It
// may also retitle, check or hide the item. The item's validator asks it (see ShortcutMenuItem).
#pragma once

class QAction;

class KSMenuItemValidation
{
public:
    virtual ~KSMenuItemValidation() = default;
    virtual bool validateMenuItem(QAction *item) = 0;
};
