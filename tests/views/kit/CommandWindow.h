// A small window for the dispatcher's tests: a main menu, a line edit, a shortcut recorder, and a
// pane that carries row commands and holds a row text view that keeps Backspace and Space. The
// application responder logs every question and command as one line of text.
#pragma once

#include "views/kit/KSKeyCombo.h"
#include "views/kit/KSMenuFirstWidget.h"
#include "views/kit/KSMenuItemValidation.h"
#include "views/kit/ShortcutMenuItem.h"

#include <QSet>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include <functional>

class QKeySequenceEdit;
class QLineEdit;
class QMenu;
class QMenuBar;

class RowTextView : public QTextEdit, public KSMenuFirstWidget
{
public:
    using QTextEdit::QTextEdit;
    QList<qint64> enableKeyCode() const override { return {51, 49}; }
};

// Validates an item as enabled unless its identifier is in `disabled`; logs both questions.
class RecordingResponder : public KSMenuItemValidation
{
public:
    RecordingResponder(const QString &name, QStringList *log)
        : m_name(name)
        , m_log(log)
    {
    }
    bool validateMenuItem(QAction *item) override;
    void run(ShortcutMenuItem *item);

    QSet<QString> disabled;
    std::function<void(ShortcutMenuItem *)> onCommand;

private:
    QString m_name;
    QStringList *m_log;
};

class Pane : public QWidget, public RecordingResponder
{
    Q_OBJECT
public:
    Pane(QStringList *log, QWidget *parent)
        : QWidget(parent)
        , RecordingResponder(QStringLiteral("pane"), log)
    {
    }
public slots:
    void handleShortCut(ShortcutMenuItem *item) { run(item); }
};

class ApplicationResponder : public QObject, public RecordingResponder
{
    Q_OBJECT
public:
    explicit ApplicationResponder(QStringList *log)
        : RecordingResponder(QStringLiteral("app"), log)
    {
    }
public slots:
    void handleGlobalShortCut(ShortcutMenuItem *item) { run(item); }
};

class CommandWindow : public QWidget
{
public:
    CommandWindow();
    ~CommandWindow() override;

    ShortcutMenuItem *item(const QString &identifier) const;
    // Shows and activates the window and gives `widget` the focus.
    void focus(QWidget *widget);
    // A key pressed and released on the focus widget.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    QStringList log;
    QMenuBar *menuBar;
    QMenu *rowsMenu;
    QLineEdit *lineEdit;
    QKeySequenceEdit *recorder;
    Pane *pane;
    RowTextView *textView;
    ApplicationResponder responder{&log};

private:
    ShortcutMenuItem *addItem(QMenu *menu, const QString &identifier, KSKeyCombo combo,
                              const char *method = "handleGlobalShortCut");
};
