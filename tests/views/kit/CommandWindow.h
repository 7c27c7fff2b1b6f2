// A small window for the dispatcher's tests: a main menu, a line edit, a shortcut recorder, and two
// panes that carry row commands (through a multiplexer that follows the focus), the first holding a
// row text view that keeps Backspace and Space. The other commands go to the application
// responder. Each logs every question and command as one line of text.
#pragma once

#include "views/kit/KSKeyCombo.h"
#include "views/kit/KSMenuFirstWidget.h"
#include "views/kit/CommandMultiplexer.h"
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
    Pane(const QString &name, QStringList *log, QWidget *parent)
        : QWidget(parent)
        , RecordingResponder(name, log)
    {
    }
};

class ApplicationResponder : public QObject, public RecordingResponder
{
    Q_OBJECT
public:
    explicit ApplicationResponder(QStringList *log)
        : RecordingResponder(QStringLiteral("app"), log)
    {
    }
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
    Pane *otherPane;
    QLineEdit *otherPaneField;
    RowTextView *textView;
    ApplicationResponder responder{&log};
    CommandMultiplexer *paneCommands;

    // An item of `menu` with the key, carried out by the application responder or the focused pane.
    enum class Target { Application, Pane };
    ShortcutMenuItem *addItem(QMenu *menu, const QString &identifier, KSKeyCombo combo,
                              Target target = Target::Application);
};
