// The undo and redo commands that an outline model offers to the command table.
#pragma once

class KSUndoRedoProtocol
{
public:
    virtual ~KSUndoRedoProtocol() = default;

    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
};
