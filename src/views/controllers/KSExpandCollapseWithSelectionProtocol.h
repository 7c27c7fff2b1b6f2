// Expanding and collapsing the whole outline and the current row: the expansion commands that an
// outline controller offers to the command table.
#pragma once

#include "model/tree/KSExpandCollapseProtocol.h"

class KSExpandCollapseWithSelectionProtocol : public KSExpandCollapseProtocol
{
public:
    virtual void expandSelected() = 0;
    virtual void collapseSelected() = 0;
    virtual bool canExpandSelected() const = 0;
    virtual bool canCollapseSelected() const = 0;
};
