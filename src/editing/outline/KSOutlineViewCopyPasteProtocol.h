// The clipboard commands that an outline model offers to the command table: copy, cut and paste
// of rows, and paste into the title being edited.
#pragma once

class KSOutlineViewCopyPasteProtocol
{
public:
    virtual ~KSOutlineViewCopyPasteProtocol() = default;

    virtual void copySelectedItems() = 0;
    virtual void paste() = 0;
    virtual void pasteIntoTitle() = 0;
    virtual void cutSelectedItems() = 0;
    virtual bool canPaste() const = 0;
    virtual bool canCut() const = 0;
    virtual bool canCopy() const = 0;
};
