// What an outline controller asks of the pane that owns it. Every question is optional: the
// bodies here give the answer used when the pane does not decide it.
#pragma once

#include <QtGlobal>

class KSOutlineViewController;

class KSOutlineViewControllerDataSource
{
public:
    virtual ~KSOutlineViewControllerDataSource() = default;

    // The space left free below the last row.
    virtual qreal outlineControllerBottomOffset(KSOutlineViewController *controller)
    {
        Q_UNUSED(controller)
        return 0;
    }
    // Whether the shown content is locked: a locked outline refuses adds, deletes, cuts, pastes
    // and row editing.
    virtual bool isOutlineControllerLocked(KSOutlineViewController *controller)
    {
        Q_UNUSED(controller)
        return false;
    }
};
