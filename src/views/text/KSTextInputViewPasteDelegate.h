// What a text view's or text field's paste delegate may say about a paste (see AdvancedPaste).
// Every call is optional: the defaults do nothing and change nothing.
#pragma once

#include <optional>

class QWidget;

class KSTextInputViewPasteDelegate
{
public:
    virtual ~KSTextInputViewPasteDelegate() = default;

    // True: editing in the view ends before anything is pasted.
    virtual bool textInputShouldBreakEditingAfterPaste(QWidget *view)
    {
        (void)view;
        return false;
    }
    virtual void textInputViewWillPaste(QWidget *view) { (void)view; }
    // True: the view pastes as usual; false: textInputCustomPaste runs instead. No answer (the
    // default) is a usual paste.
    virtual std::optional<bool> textInputShouldPasteAsUsual(QWidget *view)
    {
        (void)view;
        return std::nullopt;
    }
    virtual void textInputCustomPaste(QWidget *view) { (void)view; }
    virtual void textInputViewDidPaste(QWidget *view) { (void)view; }
};
