// What a responder answers for the menu items it carries out: whether the item is enabled now.
// It may also retitle, check or hide the item. A responder without it enables every item.
#pragma once

class QAction;

class KSMenuItemValidation
{
public:
    virtual ~KSMenuItemValidation() = default;
    virtual bool validateMenuItem(QAction *item) = 0;
};
