// A view that stands for one row: the item ID of the row, and whether its note is being edited.
#pragma once

#include <QString>

class KSGetIDProtocol
{
public:
    virtual ~KSGetIDProtocol() = default;

    virtual QString ID() const = 0;
    virtual bool isEditingNotes() const { return false; }
};
