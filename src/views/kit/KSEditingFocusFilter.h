// Keeps the editing of a row's text, or of a search field, alive across a menu, a switch to
// another window or the menu bar's keyboard navigation: the focus-in and focus-out events those
// cause (ActiveWindowFocusReason, PopupFocusReason, MenuBarFocusReason) never reach the text view
// or field, so its focus handlers end editing (and drop the text's selection) only when the user
// really moves on. The menu bar gives the focus back when its navigation ends; should it pass the
// focus on elsewhere instead (a click on another widget while it holds it), the text view then
// gets the focus-out it was spared.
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

    // Whether the event only reports a popup, a window switch or the menu bar's navigation.
    static bool isTransient(const QFocusEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KSEditingFocusFilter(QWidget *textView);
    void focusChanged(QWidget *old, QWidget *now);

    QWidget *m_textView;
    // A focus-out to the menu bar was held back; the focus has not come back since.
    bool m_awayInMenuBar = false;
};
