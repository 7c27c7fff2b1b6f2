// What an editor row reports to the editor's outline, and the row's item it asks for. The outline
// is also the row's KSCellViewDelegate (title editing); the row finds this protocol on the
// same object.
#pragma once

#include "model/tree/KSTreeItemEventsNotifier.h"

#include <QString>

class LNEditorCell;

class LNEditorCellDelegate
{
public:
    virtual ~LNEditorCellDelegate() = default;

    // The disclosure button was pressed; true when the row was expanded by it (or every group
    // shows open anyway).
    virtual bool editorCellExpandCollapse(LNEditorCell *cell) = 0;
    virtual void editorCellToggleCheck(LNEditorCell *cell, const QString &id) = 0;
    // The title or the note changed: the row is to be measured again.
    virtual void editorCellDidChangeTitle(LNEditorCell *cell) = 0;
    virtual void editorCellDidStartEditingNotes(LNEditorCell *cell) = 0;
    virtual void editorCellDidEndEditingNotes(LNEditorCell *cell) = 0;
    // A paste into the title: before it, whether the title pastes as usual, whether editing ends
    // first.
    virtual void cellTextFieldWillPaste(LNEditorCell *cell) = 0;
    virtual bool cellTextFieldShouldPaste(LNEditorCell *cell) = 0;
    virtual bool cellShouldBreakEditingAfterPaste(LNEditorCell *cell) = 0;
    // The caret of the text being edited was put in place (an edit of the title began, or its
    // text came back): it is to be brought into sight.
    virtual void editorCellShowCaret(LNEditorCell *cell) = 0;
    // The row's item (a DMDocumentInnerObject); none when the row's item is gone.
    virtual KSTreeItemPtr itemForCell(LNEditorCell *cell) = 0;
    // Backspace in the empty title being edited: true when the row is to go (the title above is
    // edited next).
    virtual bool editorCellDeleteEmptyRow(LNEditorCell *cell)
    {
        (void)cell;
        return false;
    }
};
