// The program end to end, as a new user meets it: the test program starts itself again as
// `lintavo` (through the same entry), offscreen, with a temporary XDG tree, and drives it from
// inside with real keys and menu items. The test itself only reads what the program left on disk
// and what it printed.
#include "support/TestEnvironment.h"

#include "app/delegate/LNApplicationMain.h"
#include "app/delegate/LNWindow.h"
#include "app/window/LNSplitView.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/LintavoBuild.h"
#include "editing/editor/LNFIleEditorOutlineViewModel.h"
#include "editing/folders/LNFileManagerViewModel.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/tree/KSTreeItemWithTitle.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/panes/LNEditorViewController.h"
#include "views/panes/LNFileManagerViewController.h"
#include "views/panes/LNManagerViewController.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr char kPhaseVariable[] = "LINTAVO_END_TO_END_PHASE";
constexpr int kStepTimeoutMs = 30000;
// No person types a word and presses Return within the tenth of a second in which the outline
// refuses a second new row: a step acts only once what it waits for has been there this long.
constexpr int kUserPaceMs = 250;

// ---- inside the program ------------------------------------------------------------------------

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

LNFIleEditorOutlineViewModel *editorModel(LNProgramParts &parts)
{
    return static_cast<LNFIleEditorOutlineViewModel *>(
        parts.controller.editorViewController()->editorOutlineViewController()->model());
}

KSOutlineViewModel *managerModel(LNProgramParts &parts)
{
    return parts.controller.managerViewController()->fileManagerController()->model();
}

// The editor's rows as the user sees them: two spaces a level, then the title, then " [x]" when
// the row shows checked (a parent does once all its children are).
QStringList editorRows(LNProgramParts &parts)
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

QStringList documentTitles(LNProgramParts &parts)
{
    QStringList titles;
    KSOutlineViewModel *model = managerModel(parts);
    for (qsizetype row = 0; row < model->totalItemsCount(); ++row) {
        if (const auto *titled = dynamic_cast<const KSTreeItemWithTitle *>(model->itemAtIndex(row).get()))
            titles << titled->title();
    }
    return titles;
}

QWidget *keyTarget(LNProgramParts &parts)
{
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow() ? QApplication::activeWindow() : &parts.window;
}

bool isTextInput(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget);
}

// Whether the text field being typed into lies in the given pane.
bool editingIn(const QWidget *pane)
{
    const QWidget *focus = QApplication::focusWidget();
    return isTextInput(focus) && pane->isAncestorOf(focus);
}

QAction *menuItem(QMenuBar *bar, const QString &text)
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
void pressShortcutOf(LNProgramParts &parts, const QString &itemText)
{
    QAction *item = menuItem(parts.window.menuBar(), itemText);
    if (!item || item->shortcut().isEmpty()) {
        std::fprintf(stderr, "end-to-end: no shortcut for \"%s\"\n", qPrintable(itemText));
        QCoreApplication::exit(4);
        return;
    }
    const QKeyCombination keys = item->shortcut()[0];
    QTest::keyClick(keyTarget(parts), keys.key(), keys.keyboardModifiers());
}

void typeLine(LNProgramParts &parts, const QString &text)
{
    QTest::keyClicks(keyTarget(parts), text);
    QTest::keyClick(keyTarget(parts), Qt::Key_Return);
}

// The start shows the newsletter offer as a sheet when the network seems up; the new user says
// no, as most do.
void dismissLaunchOffer(Script &script)
{
    script.then(
        "the window is up", [] { return QApplication::activeWindow() || QApplication::activeModalWidget(); },
        [] {});
    script.then("the launch offer is dismissed", [] {
        if (QWidget *sheet = QApplication::activeModalWidget())
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
    });
}

// A new document from the File menu, named, then two rows typed, the second indented under the
// first and checked.
void makeGroceries(Script &script, LNProgramParts &parts)
{
    QWidget *manager = parts.controller.managerViewController();
    QWidget *editor = parts.controller.editorViewController();
    script.then("New Outline from the menu", [] { return !QApplication::activeModalWidget(); },
                [&parts] { menuItem(parts.window.menuBar(), u"New Outline"_s)->trigger(); });
    script.then("the new document's title is typed", [manager] { return editingIn(manager); },
                [&parts] { typeLine(parts, u"Groceries"_s); });
    // Ending the title's edit gives the document its first row, in editing.
    script.then(
        "the first row is typed",
        [&parts, editor] { return editingIn(editor) && editorRows(parts) == QStringList{QString()}; },
        [&parts] { typeLine(parts, u"Milk"_s); });
    script.then(
        "the second row is typed",
        [&parts, editor] { return editingIn(editor) && editorRows(parts) == QStringList{u"Milk"_s, QString()}; },
        [&parts] {
            QTest::keyClicks(keyTarget(parts), u"Bread"_s);
            QTest::keyClick(keyTarget(parts), Qt::Key_Escape);  // ends the edit, the row stays selected
        });
    script.then(
        "the second row is indented", [editor] { return !editingIn(editor); },
        [&parts] { pressShortcutOf(parts, u"Increase Indent"_s); });
    script.then(
        "the second row is checked",
        [&parts] { return editorRows(parts) == QStringList{u"Milk"_s, u"  Bread"_s}; },
        [&parts] { QTest::keyClick(keyTarget(parts), Qt::Key_Space); });
    script.then("undo", [&parts] { return editorRows(parts) == QStringList{u"Milk [x]"_s, u"  Bread [x]"_s}; },
                [&parts] { pressShortcutOf(parts, u"Undo"_s); });
    script.then("redo", [&parts] { return editorRows(parts) == QStringList{u"Milk"_s, u"  Bread"_s}; },
                [&parts] { pressShortcutOf(parts, u"Redo"_s); });
}

// A folder from the File menu, named; Return ends the name's edit and adds no row to the open
// document.
void makeFolder(Script &script, LNProgramParts &parts)
{
    QWidget *manager = parts.controller.managerViewController();
    script.then("New Folder from the menu", [&parts] { menuItem(parts.window.menuBar(), u"New Folder"_s)->trigger(); });
    script.then("the folder's name is typed", [manager] { return editingIn(manager); },
                [&parts] { typeLine(parts, u"Shops"_s); });
    script.then("the folder is listed", [manager, &parts] {
        return !editingIn(manager) && documentTitles(parts).contains(u"Shops"_s);
    }, [] {});
}

bool groceriesShown(LNProgramParts &parts)
{
    return documentTitles(parts).contains(u"Groceries"_s)
        && editorRows(parts) == QStringList{u"Milk [x]"_s, u"  Bread [x]"_s};
}

void saveShot(const QPixmap &shot, const QString &name)
{
    const QString folder = QStringLiteral(LINTAVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    if (!shot.save(folder + u'/' + name + u".png"_s))
        std::fprintf(stderr, "end-to-end: cannot write the screenshot %s\n", qPrintable(name));
}

// The main window as the user left it, in both design styles, and with the Rows menu open over it.
void takeScreenshots(Script &script, LNProgramParts &parts)
{
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        const QString suffix = style == KSDesignStyleDark ? u"_dark"_s : u"_light"_s;
        script.then("the design style changes", [style] { KSDesignStyleManager::instance().setDesignStyle(style); });
        script.pause("the views follow the style", 300);
        script.then("the window's screenshot", [&parts, suffix] {
            saveShot(parts.window.grab(), u"program_window"_s + suffix);
            QMenuBar *bar = parts.window.menuBar();
            for (QAction *title : bar->actions()) {
                if (title->menu() && QString(title->text()).remove(u'&') == u"Rows"_s)
                    title->menu()->popup(bar->mapToGlobal(bar->actionGeometry(title).bottomLeft()));
            }
        });
        script.then(
            "the screenshot with the Rows menu open", [] { return QApplication::activePopupWidget() != nullptr; },
            [&parts, suffix] {
                QWidget *menu = QApplication::activePopupWidget();
                QPixmap shot = parts.window.grab();
                QPainter painter(&shot);
                painter.drawPixmap(parts.window.mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
                painter.end();
                saveShot(shot, u"program_window_menu"_s + suffix);
                menu->close();
                parts.window.activateWindow();
            });
    }
    script.then("the style is light again", [] { KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight); });
}

// The About window from the Help menu: its version line is printed, then the window closed.
void readAboutVersion(Script &script, LNProgramParts &parts)
{
    script.then("About from the menu", [&parts] { menuItem(parts.window.menuBar(), u"About Lintavo"_s)->trigger(); });
    const auto versionLabel = []() -> QLabel * {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->objectName() == u"KSAboutWindowController"_s)
                return window->findChild<QLabel *>(u"versionLabel"_s);
        }
        return nullptr;
    };
    script.then(
        "the About window is up", [versionLabel] { return versionLabel() != nullptr; },
        [versionLabel, &parts] {
            std::printf("about: %s\n", qPrintable(versionLabel()->text()));
            std::fflush(stdout);
            versionLabel()->window()->close();
            parts.window.activateWindow();
        });
}

void quitByKeys(Script &script, LNProgramParts &parts)
{
    script.then(
        "Quit", [&parts] { return QApplication::activeWindow() == &parts.window; },
        [&parts] { pressShortcutOf(parts, u"Quit Lintavo"_s); });
}

int programChild(int argc, char **argv)
{
    const QByteArray phase = qgetenv(kPhaseVariable);
    return LNApplicationMain(argc, argv, [phase](LNProgramParts &launched) {
        auto *script = new Script(launched);
        LNProgramParts &parts = script->parts();
        dismissLaunchOffer(*script);
        if (phase == "first") {
            makeGroceries(*script, parts);
            script->then("the rows are as typed", [&parts] { return groceriesShown(parts); }, [] {});
            makeFolder(*script, parts);
            script->then("the rows are still as typed", [&parts] { return groceriesShown(parts); }, [] {});
            takeScreenshots(*script, parts);
            quitByKeys(*script, parts);
        } else if (phase == "killed") {
            makeGroceries(*script, parts);
            script->then("the rows are as typed", [&parts] { return groceriesShown(parts); }, [] {
                std::printf("typed\n");
                std::fflush(stdout);
            });
        } else if (phase == "relaunch") {
            // The document the user left open opens again; otherwise the user opens it.
            script->then("the documents are listed", [&parts] { return !documentTitles(parts).isEmpty(); }, [] {});
            script->then("the document is open", [&parts] { return groceriesShown(parts); }, [&parts] {
                std::printf("rows: %s\n", qPrintable(editorRows(parts).join(u'|')));
                std::fflush(stdout);
            });
            quitByKeys(*script, parts);
        } else if (phase == "about") {
            readAboutVersion(*script, parts);
            quitByKeys(*script, parts);
        }
        script->start();
    });
}

const bool s_registered = TestEnvironment::registerChild("program", &programChild);

// ---- the test's side ---------------------------------------------------------------------------

class ProgramEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_registered);
        ASSERT_TRUE(m_home.isValid());
    }

    QString documentsFolder() const { return m_home.path() + u"/data/Lintavo/AppDocuments"_s; }

    QProcessEnvironment environment(const char *phase, const QProcessEnvironment &extra) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString home = m_home.path();
        environment.insert(u"HOME"_s, home);
        for (const QString &name : {u"data"_s, u"config"_s, u"cache"_s, u"state"_s})
            environment.insert(u"XDG_%1_HOME"_s.arg(name.toUpper()), home + u'/' + name);
        QDir().mkpath(home + u"/runtime"_s);
        QFile::setPermissions(home + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(u"XDG_RUNTIME_DIR"_s, home + u"/runtime"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(QLatin1String(kPhaseVariable), QLatin1String(phase));
        environment.insert(extra);
        return environment;
    }

    void start(QProcess &program, const char *phase, const QProcessEnvironment &extra = {})
    {
        program.setProcessEnvironment(environment(phase, extra));
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QCoreApplication::applicationFilePath(), {TestEnvironment::childArgument("program")});
        ASSERT_TRUE(program.waitForStarted());
    }

    // Runs a phase to its end; the program's standard output.
    QString run(const char *phase)
    {
        QProcess program;
        start(program, phase);
        const bool ended = program.waitForFinished(90000);
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        if (!ended)
            program.kill();
        EXPECT_TRUE(ended) << "the program did not end: " << errors.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
        return QString::fromUtf8(program.readAllStandardOutput());
    }

    // The rows of the one document file, read from its XML as "title" lines indented by level,
    // with " [x]" for a checked row.
    QStringList rowsOnDisk() const
    {
        const QStringList names = QDir(documentsFolder()).entryList(QDir::Files);
        QStringList documents;
        for (const QString &name : names) {
            if (name.size() == 36 && !name.contains(u'.'))
                documents << name;
        }
        if (documents.size() != 1)
            return {u"documents: "_s + documents.join(u',')};
        QFile file(documentsFolder() + u'/' + documents.first());
        if (!file.open(QIODevice::ReadOnly))
            return {u"unreadable"_s};
        return rowsOfXml(file.readAll());
    }

    static QStringList rowsOfXml(const QByteArray &xml);

    QTemporaryDir m_home;
};

}  // namespace

// Each ChildItem element of the document (not of its base copy) is a row: its own title and
// completionState elements, indented by the ChildItem elements around it.
QStringList ProgramEndToEndTest::rowsOfXml(const QByteArray &xml)
{
    QStringList rows;
    QList<qsizetype> open;  // the index in rows of each ChildItem being read
    QXmlStreamReader reader(xml);
    int depth = 0;
    QList<int> rowDepths;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            const QStringView name = reader.name();
            if (name == u"BaseVersion")  // the copy kept for merges follows the document
                break;
            if (name == u"ChildItem") {
                open << rows.size();
                rowDepths << depth;
                rows << QString(2 * (open.size() - 1), u' ');
            } else if (!open.isEmpty() && depth == rowDepths.last() + 1) {
                if (name == u"title")
                    rows[open.last()] += reader.readElementText();
                else if (name == u"completionState" && reader.readElementText() == u"3")
                    rows[open.last()] += u" [x]"_s;
                if (reader.isEndElement())
                    --depth;
            }
        } else if (reader.isEndElement()) {
            if (reader.name() == u"ChildItem") {
                open.removeLast();
                rowDepths.removeLast();
            }
            --depth;
        }
    }
    return rows;
}

TEST_F(ProgramEndToEndTest, ANewUserWritesAnOutlineQuitsAndFindsItAgain)
{
    run("first");
    EXPECT_EQ(rowsOnDisk(), (QStringList{u"Milk [x]"_s, u"  Bread [x]"_s}));

    const QString shown = run("relaunch");
    EXPECT_TRUE(shown.contains(u"rows: Milk [x]|  Bread [x]"_s)) << shown.toStdString();
}

TEST_F(ProgramEndToEndTest, AKilledProgramKeepsWhatTheAutosaveWrote)
{
    // The autosave runs every second instead of every 30: what matters is that it is the autosave.
    QProcessEnvironment autosave;
    autosave.insert(u"LINTAVO_AUTOSAVE_INTERVAL_MS"_s, u"1000"_s);
    QProcess program;
    start(program, "killed", autosave);
    QDeadlineTimer deadline(90000);
    QByteArray output;
    while (!output.contains("typed") && !deadline.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        output += program.readAllStandardOutput();
    }
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    // The autosave runs on its own timer; nothing asks the program to save.
    const QStringList expected{u"Milk [x]"_s, u"  Bread [x]"_s};
    while (rowsOnDisk() != expected && !deadline.hasExpired())
        QTest::qWait(200);
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    program.waitForFinished();
    ASSERT_EQ(rowsOnDisk(), expected);

    const QString shown = run("relaunch");
    EXPECT_TRUE(shown.contains(u"rows: Milk [x]|  Bread [x]"_s)) << shown.toStdString();
}

TEST_F(ProgramEndToEndTest, TheAboutWindowShowsTheBuildsVersion)
{
    const QString shown = run("about");
    const QString commit = LintavoBuild::gitCommitIdentifier().section(u'-', 1);
    const QString expected = u"Version: "_s + QStringLiteral(LINTAVO_PROJECT_VERSION)
        + (commit.isEmpty() ? QString() : u" ("_s + commit + u')');
    EXPECT_EQ(shown.trimmed(), u"about: "_s + expected);
}
