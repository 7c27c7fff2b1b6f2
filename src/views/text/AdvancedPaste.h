// Paste routing: a text view or text field may have a paste delegate that decides what a paste
// does (end editing first, paste as usual, paste its own way) and hears about it before and
// after. Our row text views route their Paste key and their context menu's Paste here, and the
// Paste command routes the focused QLineEdit or QTextEdit here; a view without a delegate pastes
// exactly as Qt does.
//
// Main thread only.
#pragma once

#include <QtGlobal>

class KSTextInputViewPasteDelegate;
class QObject;
class QWidget;

namespace AdvancedPaste {

// The delegate is held per view as a QPointer: it is not kept alive, and a delegate that goes
// away leaves the view without one. `delegate` must be a KSTextInputViewPasteDelegate (else
// nothing is set and a warning is printed); nullptr clears it.
void setCopyPasteDelegate(QWidget *view, QObject *delegate);
KSTextInputViewPasteDelegate *copyPasteDelegate(const QWidget *view);

// Text views (QTextEdit, QPlainTextEdit) and text fields (QLineEdit).
bool isTextInputView(const QWidget *view);
// The length of the view's text; -1 for a view that holds no text.
qsizetype numberOfCharacters(const QWidget *view);
// The start of the view's selection (the caret when nothing is selected); -1 for a view that
// holds no text.
qsizetype caretPosition(const QWidget *view);

// One paste command on the view:
//   1. a view that is no text view or text field pastes as usual, and that is all;
//   2. when the delegate answers yes to textInputShouldBreakEditingAfterPaste, the view's
//      parent takes the focus, which ends editing in the view before anything is pasted;
//   3. textInputViewWillPaste;
//   4. textInputShouldPasteAsUsual: yes or no answer pastes as usual, no calls
//      textInputCustomPaste instead;
//   5. textInputViewDidPaste.
// A view or a delegate that goes away on the way ends the routing there.
void routePaste(QWidget *view);

// Qt's own paste of the view (its `paste` slot).
void defaultPaste(QWidget *view);

}  // namespace AdvancedPaste
