// The program end to end, as a new user meets it: the test program starts itself again as
// `lintavo` (through the same entry), offscreen, with a temporary XDG tree, and drives it from
// inside with real keys and menu items. The test itself only reads what the program left on disk
// and what it printed.
#include "ProgramDriver.h"

#include "foundation/design/KSDesignStyleManager.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace ProgramDriver;

namespace {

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

int programChild(int argc, char **argv)
{
    const QByteArray phase = qgetenv(kPhaseVariable);
    return LNApplicationMain(argc, argv, [phase](LNProgramParts &parts) {
        auto *script = new Script;
        script->setParent(&parts.window);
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

    QProcessEnvironment environment(const char *phase) const { return childEnvironment(m_home.path(), phase); }

    void start(QProcess &program, const char *phase)
    {
        program.setProcessEnvironment(environment(phase));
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
    QProcess program;
    start(program, "killed");
    QDeadlineTimer deadline(90000);
    QByteArray output;
    while (!output.contains("typed") && !deadline.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        output += program.readAllStandardOutput();
    }
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    // The autosave runs on its own interval; nothing asks the program to save.
    const QStringList expected{u"Milk [x]"_s, u"  Bread [x]"_s};
    while (rowsOnDisk() != expected && !deadline.hasExpired())
        QTest::qWait(200);
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    program.waitForFinished();
    ASSERT_EQ(rowsOnDisk(), expected);

    const QString shown = run("relaunch");
    EXPECT_TRUE(shown.contains(u"rows: Milk [x]|  Bread [x]"_s)) << shown.toStdString();
}
