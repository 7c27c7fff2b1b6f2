/*
 * Keeps a widget's paste delegate in a dynamic property of that widget and runs pastes through it.
 * routePaste looks the delegate up again around each callback and falls back on defaultPaste when
 * the widget is no text input or has no delegate.
 */
#include "AdvancedPaste.h"

#include "views/text/KSTextInputViewPasteDelegate.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QVariant>
#include <QtDebug>

namespace {

constexpr char DelegateProperty[] = "_ks_copyPasteDelegate";

}  // namespace

namespace AdvancedPaste {

void setCopyPasteDelegate(QWidget *view, QObject *delegate)
{
    if (!view)
        return;
    // The delegate interface is no QObject, so only a dynamic_cast can cross over to it; the
    // object must inherit both.
    if (delegate && !dynamic_cast<KSTextInputViewPasteDelegate *>(delegate)) {
        qWarning("AdvancedPaste: %s is no paste delegate", delegate->metaObject()->className());
        return;
    }
    // Setting an invalid QVariant removes the dynamic property.
    view->setProperty(DelegateProperty, delegate ? QVariant::fromValue(QPointer<QObject>(delegate)) : QVariant());
}

KSTextInputViewPasteDelegate *copyPasteDelegate(const QWidget *view)
{
    if (!view)
        return nullptr;
    const QPointer<QObject> delegate = view->property(DelegateProperty).value<QPointer<QObject>>();
    // An unset property and a deleted delegate both give a null pointer here, and the cast passes
    // null on.
    return dynamic_cast<KSTextInputViewPasteDelegate *>(delegate.data());
}

bool isTextInputView(const QWidget *view)
{
    return qobject_cast<const QTextEdit *>(view) || qobject_cast<const QPlainTextEdit *>(view)
        || qobject_cast<const QLineEdit *>(view);
}

qsizetype numberOfCharacters(const QWidget *view)
{
    if (const auto *field = qobject_cast<const QLineEdit *>(view))
        return field->text().size();
    // The document counts its closing paragraph mark: "abc" has a characterCount of 4 and gives 3,
    // an empty text gives 0.
    if (const auto *text = qobject_cast<const QTextEdit *>(view))
        return text->document()->characterCount() - 1;
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(view))
        return text->document()->characterCount() - 1;
    return -1;
}

qsizetype caretPosition(const QWidget *view)
{
    // QLineEdit::selectionStart is -1 without a selection, which callers would read as "holds no
    // text", so the cursor position stands in.
    if (const auto *field = qobject_cast<const QLineEdit *>(view))
        return field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
    if (const auto *text = qobject_cast<const QTextEdit *>(view))
        return text->textCursor().selectionStart();
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(view))
        return text->textCursor().selectionStart();
    return -1;
}

// Falls back on a `paste()` method found by name; a view without one, or null, is left alone.
void defaultPaste(QWidget *view)
{
    if (auto *field = qobject_cast<QLineEdit *>(view))
        field->paste();
    else if (auto *text = qobject_cast<QTextEdit *>(view))
        text->paste();
    else if (auto *text = qobject_cast<QPlainTextEdit *>(view))
        text->paste();
    else if (view && view->metaObject()->indexOfMethod("paste()") >= 0)
        QMetaObject::invokeMethod(view, "paste", Qt::DirectConnection);
}

void routePaste(QWidget *view)
{
    if (!isTextInputView(view)) {
        defaultPaste(view);
        return;
    }
    // Each callback may end the row's editing and reload it: view and delegate are asked for
    // afresh at every step.
    QPointer<QWidget> guard(view);
    // Null once the view or its delegate is gone, so one test covers both.
    const auto delegate = [&]() -> KSTextInputViewPasteDelegate * { return guard ? copyPasteDelegate(guard) : nullptr; };
    if (!delegate()) {
        defaultPaste(view);
        return;
    }
    // The guard is tested after the callback, which may have deleted the view that the next line
    // uses.
    if (delegate()->textInputShouldBreakEditingAfterPaste(view) && guard) {
        if (QWidget *superview = view->parentWidget())
            superview->setFocus(Qt::OtherFocusReason);
    }
    if (!delegate())
        return;
    delegate()->textInputViewWillPaste(view);
    if (!delegate())
        return;
    const std::optional<bool> usual = delegate()->textInputShouldPasteAsUsual(view);
    if (!delegate())
        return;
    if (usual.value_or(true))
        defaultPaste(view);
    else
        delegate()->textInputCustomPaste(view);
    // The paste itself may delete either one, hence one more lookup.
    if (KSTextInputViewPasteDelegate *after = delegate())
        after->textInputViewDidPaste(view);
}

}  // namespace AdvancedPaste
