// A model that can duplicate its current row (the documents list duplicates documents).
#pragma once

class LNDuplicateProtocol
{
public:
    virtual ~LNDuplicateProtocol() = default;

    virtual void duplicateSelected() = 0;
    virtual bool canDuplicate() const = 0;
};
