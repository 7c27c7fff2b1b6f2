// Expanding and collapsing a whole tree of rows: offered by tree items and by the outline view
// models that show them.
#pragma once

class KSExpandCollapseProtocol
{
public:
    virtual ~KSExpandCollapseProtocol() = default;
    virtual void expandAll() = 0;
    virtual void collapseAll() = 0;
    virtual bool canExpandAll() const = 0;
    virtual bool canCollapseAll() const = 0;
    virtual bool canExpandCollapseEmptyGroup() const = 0;
};
