// Driving the program from inside, for the end-to-end tests that start the test program again as
// `lintavo` (through the same entry): steps that wait for a condition and then act as a person
// would, with real keys and menu items, and what a person sees of the outlines.
#pragma once

#include "support/TestEnvironment.h"

#include "app/delegate/AppDelegate.h"
#include "app/delegate/LNApplicationMain.h"
#include "app/delegate/LNWindow.h"
#include "app/window/LNSplitView.h"
#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "editing/folders/LNFileManagerViewModel.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/tree/KSTreeItemWithTitle.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/kit/LNShortcutsManager.h"
#include "views/kit/MenuItemShortcut.h"
#include "views/panes/LNEditorViewController.h"
#include "views/panes/LNFileManagerViewController.h"
#include "views/panes/LNManagerViewController.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace ProgramDriver {

using namespace Qt::StringLiterals;

// The variable that tells a started program which of the test's scripts to run.
inline constexpr char kPhaseVariable[] = "LINTAVO_END_TO_END_PHASE";

inline constexpr int kStepTimeoutMs = 30000;
// No person types a word and presses Return within the tenth of a second in which the outline
// refuses a second new row: a step acts only once what it waits for has been there this long.
inline constexpr int kUserPaceMs = 250;

// Steps run one after another on the program's event loop: each waits for its condition, then
// acts. A step that waits too long ends the program with exit code 3 and says which step it was.
class Script : public QObject
{
public:
    using Condition = std::function<bool()>;
    using Action = std::function<void()>;

    explicit Script(const LNProgramParts &parts)
        : m_parts(parts)
    {
        setParent(&parts.window);
    }

    // The steps run after the launch has handed the parts over, so they use this copy.
    LNProgramParts &parts() { return m_parts; }

    Script &then(const char *name, Condition ready, Action act)
    {
        m_steps.append({name, std::move(ready), std::move(act)});
        return *this;
    }
    Script &then(const char *name, Action act) { return then(name, [] { return true; }, std::move(act)); }
    // Lets the program's own timers run (a change of style reaches the views on a later turn).
    Script &pause(const char *name, int milliseconds)
    {
        auto until = std::make_shared<std::optional<QDeadlineTimer>>();
        return then(
            name,
            [until, milliseconds] {
                if (!*until)
                    *until = QDeadlineTimer(milliseconds);
                return (*until)->hasExpired();
            },
            [] {});
    }

    void start()
    {
        m_deadline = QDeadlineTimer(kStepTimeoutMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start(20);
    }

private:
    struct Step
    {
        const char *name;
        Condition ready;
        Action act;
    };

    // A step acts once its condition has held for a person's reaction time.
    void tick()
    {
        if (m_steps.isEmpty()) {
            m_timer.stop();
            return;
        }
        if (!m_steps.first().ready()) {
            m_readySince.invalidate();
            if (m_deadline.hasExpired()) {
                std::fprintf(stderr, "end-to-end: the step \"%s\" timed out\n", m_steps.first().name);
                QCoreApplication::exit(3);
            }
            return;
        }
        if (!m_readySince.isValid())
            m_readySince.start();
        if (m_readySince.elapsed() < kUserPaceMs)
            return;
        const Step step = m_steps.takeFirst();
        std::fprintf(stderr, "end-to-end: %s\n", step.name);
        step.act();
        m_deadline = QDeadlineTimer(kStepTimeoutMs);
        m_readySince.invalidate();
    }

    LNProgramParts m_parts;
    QList<Step> m_steps;
    QTimer m_timer;
    QDeadlineTimer m_deadline;
    QElapsedTimer m_readySince;
};

inline LNFileEditorOutlineViewModel *editorModel(LNProgramParts &parts)
{
    return static_cast<LNFileEditorOutlineViewModel *>(
        parts.controller.editorViewController()->editorOutlineViewController()->model());
}

inline KSOutlineViewModel *managerModel(LNProgramParts &parts)
{
    return parts.controller.managerViewController()->fileManagerController()->model();
}

// The editor's rows as the user sees them: two spaces a level, then the title, then " [x]" when
// the row shows checked (a parent does once all its children are).
inline QStringList editorRows(LNProgramParts &parts)
{
    QStringList rows;
    KSOutlineViewModel *model = editorModel(parts);
    for (qsizetype index = 0; index < model->totalItemsCount(); ++index) {
        const KSTreeItemPtr item = model->itemAtIndex(index);
        const auto *row = dynamic_cast<const DMDocumentInnerObject *>(item.get());
        if (!row)
            continue;
        rows << QString(2 * (item->level() - 1), u' ') + row->title()
                    + (row->completionState() == DMCompletionStateChecked ? u" [x]"_s : QString());
    }
    return rows;
}

inline QStringList documentTitles(LNProgramParts &parts)
{
    QStringList titles;
    KSOutlineViewModel *model = managerModel(parts);
    for (qsizetype row = 0; row < model->totalItemsCount(); ++row) {
        if (const auto *titled = dynamic_cast<const KSTreeItemWithTitle *>(model->itemAtIndex(row).get()))
            titles << titled->title();
    }
    return titles;
}

// A line to the test, at once.
inline void printLine(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

inline QWidget *keyTarget(LNProgramParts &parts)
{
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow() ? QApplication::activeWindow() : &parts.window;
}

inline bool isTextInput(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget);
}

// Whether the text field being typed into lies in the given pane.
inline bool editingIn(const QWidget *pane)
{
    const QWidget *focus = QApplication::focusWidget();
    return isTextInput(focus) && pane->isAncestorOf(focus);
}

inline QAction *menuItem(QMenuBar *bar, const QString &text)
{
    const auto find = [&](const auto &self, const QList<QAction *> &actions) -> QAction * {
        for (QAction *action : actions) {
            if (action->menu()) {
                if (QAction *found = self(self, action->menu()->actions()))
                    return found;
            } else if (QString(action->text()).remove(u'&') == text) {
                return action;
            }
        }
        return nullptr;
    };
    return find(find, bar->actions());
}

// The user's own keys for a command: the shortcut its menu item shows.
inline void pressShortcutOf(LNProgramParts &parts, QAction *item, const QString &name)
{
    if (!item || item->shortcut().isEmpty()) {
        std::fprintf(stderr, "end-to-end: no shortcut for \"%s\"\n", qPrintable(name));
        QCoreApplication::exit(4);
        return;
    }
    const QKeyCombination keys = item->shortcut()[0];
    QTest::keyClick(keyTarget(parts), keys.key(), keys.keyboardModifiers());
}

inline void pressShortcutOf(LNProgramParts &parts, const QString &itemText)
{
    pressShortcutOf(parts, menuItem(parts.window.menuBar(), itemText), itemText);
}

// A command whose menu item changes its text with the state (Begin Row Editing / End Editing).
inline void pressShortcutOf(LNProgramParts &parts, LNShortcutType type)
{
    const QString identifier = LNShortcutsManager::identifierForType(type);
    pressShortcutOf(parts, LNShortcutsManager::menuItemForIdentifier(identifier), identifier);
}

inline void typeLine(LNProgramParts &parts, const QString &text)
{
    QTest::keyClicks(keyTarget(parts), text);
    QTest::keyClick(keyTarget(parts), Qt::Key_Return);
}

// The start shows the newsletter offer as a sheet when the network seems up; the new user says
// no, as most do.
inline void dismissLaunchOffer(Script &script)
{
    // The offer comes with the services, which start once the first document is shown.
    script.then(
        "the window is up and the services started",
        [&script] {
            return script.parts().delegate.servicesStarted()
                && (QApplication::activeWindow() || QApplication::activeModalWidget());
        },
        [] {});
    script.then("the launch offer is dismissed", [] {
        if (QWidget *sheet = QApplication::activeModalWidget())
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
    });
}

inline void quitByKeys(Script &script, LNProgramParts &parts)
{
    script.then(
        "Quit", [&parts] { return QApplication::activeWindow() == &parts.window; },
        [&parts] { pressShortcutOf(parts, u"Quit Lintavo"_s); });
}

// The environment of a started program: the home folder and every XDG folder under home,
// offscreen, and the phase to run.
inline QProcessEnvironment childEnvironment(const QString &home, const char *phase)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home);
    for (const QString &name : {u"data"_s, u"config"_s, u"cache"_s, u"state"_s})
        environment.insert(u"XDG_%1_HOME"_s.arg(name.toUpper()), home + u'/' + name);
    QDir().mkpath(home + u"/runtime"_s);
    QFile::setPermissions(home + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(u"XDG_RUNTIME_DIR"_s, home + u"/runtime"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(QLatin1String(kPhaseVariable), QLatin1String(phase));
    return environment;
}

// Runs the test program again as the named child, with the environment, to its end: what it wrote
// on its standard output. The test fails when it does not end in time or ends with an error.
inline QString runChild(const char *child, const QProcessEnvironment &environment, int timeoutMs = 90000)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QCoreApplication::applicationFilePath(), {TestEnvironment::childArgument(child)});
    const bool ended = program.waitForFinished(timeoutMs);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    if (!ended)
        program.kill();
    EXPECT_TRUE(ended) << "the program did not end: " << errors.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    return QString::fromUtf8(program.readAllStandardOutput());
}

}  // namespace ProgramDriver
