// What a row text view tells the row that shows it (its text delegate).
#pragma once

class LNTextView;

// The editing commands a row text view offers its delegate before it carries them out itself.
enum class LNTextViewCommand {
    CancelOperation,           // Escape
    InsertNewline,             // Return or Enter
    DeleteBackwardInEmptyText, // Backspace with nothing to delete
};

class LNTextViewProtocol
{
public:
    virtual ~LNTextViewProtocol() = default;

    // The view is taking the keyboard focus; sent before it has it.
    virtual void textViewDidBecomeFirstResponder(LNTextView *textView) = 0;
    // An editable view lost the keyboard focus (a popup or a switch to another window does not
    // count): its editing has ended.
    virtual void textDidEndEditing(LNTextView *textView) { (void)textView; }
    // True when the delegate has carried the command out; the view then does nothing more.
    virtual bool textViewDoCommand(LNTextView *textView, LNTextViewCommand command)
    {
        (void)textView;
        (void)command;
        return false;
    }
};
