// Keeps a row's text editing alive across a context menu or a switch to another window: the
// focus-in and focus-out events those cause (ActiveWindowFocusReason, PopupFocusReason) never
// reach the text view, so its focus handlers end editing only when the user really moves on.
#pragma once

#include <QObject>

class QFocusEvent;
class QWidget;

class KSEditingFocusFilter : public QObject
{
    Q_OBJECT
public:
    // Filters the widget's focus events for as long as the widget exists (the filter is its child).
    static void install(QWidget *textView);

    // Whether the event only reports a popup or a window switch.
    static bool isTransient(const QFocusEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
