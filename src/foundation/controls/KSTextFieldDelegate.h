// What a KSTextField tells its delegate: that editing began (the first change after the last end),
// that the text changed, and that editing ended (Return, or leaving the field after a change).
// controlTextIsFocusing is offered for a field taking the focus; no field of the program sends it.
// Every report is optional: the defaults do nothing.
#pragma once

class KSTextField;

class KSTextFieldDelegate
{
public:
    virtual ~KSTextFieldDelegate() = default;
    virtual void controlTextDidBeginEditing(KSTextField *control) { static_cast<void>(control); }
    virtual void controlTextDidChange(KSTextField *control) { static_cast<void>(control); }
    virtual void controlTextDidEndEditing(KSTextField *control) { static_cast<void>(control); }
    virtual void controlTextIsFocusing(KSTextField *control) { static_cast<void>(control); }
};
