// A row being typed on one computer that another computer deletes, through two real programs on one
// cloud folder (the test program starts itself twice as `lintavo`, each with a home of its own):
// the first types into a row and leaves it open; the second deletes that row and syncs; the first's
// sync pass takes the deletion in. The row stays under the first one's caret with what was typed,
// the window says so once, and the typing goes on. The first program is then killed (kill -9):
// its next start brings the row back with all that was typed, and a sync keeps it.
#include "CloudDriver.h"

#include "app/delegate/LNApplicationMain.h"
#include "app/delegate/LNRecoveryBar.h"
#include "foundation/system/KSLog.h"
#include "store/KSDocumentManager.h"
#include "sync/KSSyncManager.h"

#include <QDateTime>
#include <QDirIterator>
#include <QMutex>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace ProgramDriver;

namespace TypingWhileDeletedElsewhere {

constexpr char kComputerVariable[] = "LINTAVO_TYPING_COMPUTER";
constexpr char kCloudVariable[] = "LINTAVO_TYPING_CLOUD";
constexpr char kMarkersVariable[] = "LINTAVO_TYPING_MARKERS";
const QString kOutline = u"Groceries"_s;

// ---- inside the program ------------------------------------------------------------------------

QString environmentPath(const char *variable)
{
    return QString::fromLocal8Bit(qgetenv(variable));
}

bool marked(const QString &name)
{
    return QFileInfo::exists(environmentPath(kMarkersVariable) + u'/' + name);
}

void mark(const QString &name)
{
    QFile file(environmentPath(kMarkersVariable) + u'/' + name);
    if (!file.open(QIODevice::WriteOnly))
        std::fprintf(stderr, "end-to-end: cannot write the marker %s\n", qPrintable(name));
}

// The program's log in the markers folder, each line with its time: the test keeps the folder when
// it fails.
void keepLog(const QByteArray &name)
{
    static QMutex mutex;
    static QFile file(environmentPath(kMarkersVariable) + u"/log-"_s + QString::fromLatin1(name));
    file.open(QIODevice::Append | QIODevice::Unbuffered);
    KSLog::setSink([](const QString &line) {
        QMutexLocker locker(&mutex);
        file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + line.toUtf8() + '\n');
    });
}

// The rows of the outline in the cloud folder's file (not those of the base copy it carries).
QString cloudOutline()
{
    QDirIterator files(environmentPath(kCloudVariable), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (QFileInfo(file).fileName().size() == 36 && file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll().split('\n').join()).section(u"<BaseVersion"_s, 0, 0);
    }
    return {};
}

// The title being typed in the editor; empty when none is.
QString typedTitle(LNProgramParts &parts)
{
    const auto *title = qobject_cast<const QPlainTextEdit *>(QApplication::focusWidget());
    return title && parts.controller.editorViewController()->isAncestorOf(title) ? title->toPlainText() : QString();
}

void clickRowTitled(LNProgramParts &parts, const QString &title)
{
    KSTableView *table = parts.controller.editorViewController()->editorOutlineViewController()->view()->tableView();
    const qsizetype row = editorRows(parts).indexOf(title);
    if (row >= 0)
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->indexForRow(row)).topLeft() + QPoint(60, 6));
}

bool selectedRowTitled(LNProgramParts &parts, const QString &title)
{
    const KSTreeItemList selected = editorModel(parts)->selectedItemsArray();
    const auto *row = selected.size() == 1 ? dynamic_cast<const DMDocumentInnerObject *>(selected.first().get()) : nullptr;
    return row && row->title() == title;
}

// Presses Sync now and then until the condition holds.
void syncUntil(Script &script, LNProgramParts &parts, const char *name, std::function<bool()> done)
{
    auto pressed = std::make_shared<QElapsedTimer>();
    script.then(name, [&parts, done, pressed] {
        if (done())
            return true;
        if (noDialog() && QApplication::activeWindow() == &parts.window && (!pressed->isValid() || pressed->elapsed() > 1000)) {
            pressShortcutOf(parts, u"Sync"_s);
            pressed->start();
        }
        return false;
    }, [] {});
}

QString notice(LNProgramParts &parts)
{
    const LNRecoveryBar *bar = parts.delegate.recoveryBar();
    return bar->isVisible() ? bar->message() : QString();
}

// The outline "Groceries" with the rows Milk and Bread, in the cloud folder.
void writeTheOutline(Script &script, LNProgramParts &parts)
{
    QWidget *manager = parts.controller.managerViewController();
    QWidget *editor = parts.controller.editorViewController();
    script.then("New Outline from the menu", noDialog,
                [&parts] { menuItem(parts.window.menuBar(), u"New Outline"_s)->trigger(); });
    script.then("the outline's title is typed", [manager] { return editingIn(manager); },
                [&parts] { typeLine(parts, kOutline); });
    script.then("the first row is typed", [editor] { return editingIn(editor); },
                [&parts] { typeLine(parts, u"Milk"_s); });
    script.then("the second row is typed", [&parts, editor] {
        return editingIn(editor) && editorRows(parts) == QStringList{u"Milk"_s, QString()};
    }, [&parts] {
        QTest::keyClicks(keyTarget(parts), u"Bread"_s);
        QTest::keyClick(keyTarget(parts), Qt::Key_Escape);
    });
    switchOnTheCloudFolder(script, parts, environmentPath(kCloudVariable));
    syncUntil(script, parts, "the outline is in the cloud folder",
              [] { return cloudOutline().contains(u">Bread<"_s); });
}

// The first computer types into Bread and leaves the row open until the second computer's deletion
// has come in; then it types more, and waits to be killed.
void typeWhileTheRowIsDeleted(Script &script, LNProgramParts &parts)
{
    writeTheOutline(script, parts);
    script.then("the outline is on the second computer", [] { return marked(u"second-on"_s); },
                [&parts] { clickRowTitled(parts, u"Bread"_s); });
    script.then("Begin Row Editing by its keys", [&parts] { return selectedRowTitled(parts, u"Bread"_s); },
                [&parts] { pressShortcutOf(parts, LNShortcutTypeBeginEndRowEditing); });
    script.then("words are typed into the row", [&parts] { return !typedTitle(parts).isEmpty(); }, [&parts] {
        QTest::keyClick(keyTarget(parts), Qt::Key_End);
        QTest::keyClicks(keyTarget(parts), u" and honey"_s);
    });
    script.then("the second computer is told", [&parts] { return typedTitle(parts) == u"Bread and honey"_s; },
                [] { mark(u"typing"_s); });
    // The cloud folder's watcher brings the pass; its timer would in half a minute.
    script.then(
        "the deletion has come in",
        [&parts] {
            return !notice(parts).isEmpty() || typedTitle(parts).isEmpty() || !editorRows(parts).contains(u"Bread"_s);
        },
        [&parts] {
            printLine(u"after the pass: typing \"%1\", rows %2"_s.arg(typedTitle(parts), editorRows(parts).join(u'|')));
            printLine(u"notice: "_s + notice(parts));
            QTest::keyClicks(keyTarget(parts), u"!"_s);
        });
    // A second and a half for the journal's record (half a second, then its write).
    script.pause("the journal records the key", 1500);
    script.then("the program waits to be killed", [&parts] {
        printLine(u"typing \"%1\", notice: %2"_s.arg(typedTitle(parts), notice(parts)));
        printLine(u"typed"_s);
    });
}

// The second computer takes the outline, waits for the first to type, deletes Bread and syncs.
void deleteTheRow(Script &script, LNProgramParts &parts)
{
    switchOnTheCloudFolder(script, parts, environmentPath(kCloudVariable));
    syncUntil(script, parts, "the outline arrives", [&parts] { return documentTitled(parts, kOutline) != nullptr; });
    script.then("the outline is opened", [] { return true; }, [&parts] { clickOutline(parts, kOutline); });
    script.then("the first computer is told", [&parts] { return isOpen(parts, kOutline) && editorRows(parts).size() == 2; },
                [] { mark(u"second-on"_s); });
    script.then("the first computer types into Bread", [] { return marked(u"typing"_s); },
                [&parts] { clickRowTitled(parts, u"Bread"_s); });
    script.then("Bread is deleted by its keys", [&parts] { return selectedRowTitled(parts, u"Bread"_s); },
                [&parts] { pressShortcutOf(parts, LNShortcutTypeDelete); });
    syncUntil(script, parts, "the deletion is in the cloud folder", [&parts] {
        return editorRows(parts) == QStringList{u"Milk"_s} && !cloudOutline().isEmpty()
            && !cloudOutline().contains(u">Bread<"_s);
    });
    script.then("the first computer is done", [] { return marked(u"first-done"_s); }, [] {});
    quitByKeys(script, parts);
}

// The next start of the first computer: the rows it shows, the bar's text, and the rows after a
// sync.
void startAgain(Script &script, LNProgramParts &parts)
{
    script.then("the outline is open", [&parts] { return isOpen(parts, kOutline) && editorRows(parts).size() >= 2; },
                [&parts] {
                    printLine(u"rows: "_s + editorRows(parts).join(u'|'));
                    printLine(u"recovered: "_s + notice(parts));
                    pressShortcutOf(parts, u"Sync"_s);
                });
    script.then("the sync has ended", [] {
        return !KSSyncManager::instance().syncCycleStarted() && !KSDocumentManager::instance().isSaving()
            && !KSDocumentManager::instance().needToSave();
    }, [&parts] { printLine(u"rows after a sync: "_s + editorRows(parts).join(u'|')); });
    quitByKeys(script, parts);
}

int typingChild(int argc, char **argv)
{
    const QByteArray phase = qgetenv(kPhaseVariable);
    keepLog(phase);
    return LNApplicationMain(argc, argv, [phase](LNProgramParts &launched) {
        auto *script = new Script(launched);
        LNProgramParts &parts = script->parts();
        dismissLaunchOffer(*script);
        if (phase == "types")
            typeWhileTheRowIsDeleted(*script, parts);
        else if (phase == "deletes")
            deleteTheRow(*script, parts);
        else
            startAgain(*script, parts);
        script->start();
    });
}

const bool s_typingChildRegistered = TestEnvironment::registerChild("typing-deleted", &typingChild);

// ---- the test's side ---------------------------------------------------------------------------

class TypingWhileDeletedElsewhereTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_typingChildRegistered);
        ASSERT_TRUE(m_root.isValid());
        QDir().mkpath(m_root.filePath(u"Cloud"_s));
        QDir().mkpath(m_root.filePath(u"markers"_s));
    }

    void TearDown() override
    {
        // What the programs left and logged stays for a look at a failure.
        if (HasFailure()) {
            m_root.setAutoRemove(false);
            std::printf("end-to-end: the folders and logs are kept in %s\n", qPrintable(m_root.path()));
            std::fflush(stdout);
        }
    }

    QProcessEnvironment environment(const char *home, const char *phase) const
    {
        QProcessEnvironment environment = childEnvironment(m_root.filePath(QLatin1String(home)), phase);
        environment.insert(QLatin1String(kCloudVariable), m_root.filePath(u"Cloud"_s));
        environment.insert(QLatin1String(kMarkersVariable), m_root.filePath(u"markers"_s));
        return environment;
    }

    void start(QProcess &program, const char *home, const char *phase)
    {
        program.setProcessEnvironment(environment(home, phase));
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QCoreApplication::applicationFilePath(), {TestEnvironment::childArgument("typing-deleted")});
        ASSERT_TRUE(program.waitForStarted());
    }

    QTemporaryDir m_root;
};

}  // namespace TypingWhileDeletedElsewhere

using TypingWhileDeletedElsewhere::TypingWhileDeletedElsewhereTest;

TEST_F(TypingWhileDeletedElsewhereTest, ARowBeingTypedStaysWhenAnotherComputerDeletesItAndAKillLosesNothingOfIt)
{
    QProcess first, second;
    start(first, "first", "types");
    start(second, "second", "deletes");
    QByteArray output;
    const QDeadlineTimer deadline(90000);
    while (!output.contains("typed\n") && !deadline.hasExpired() && first.state() == QProcess::Running) {
        first.waitForReadyRead(200);
        output += first.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("typed\n")) << output.toStdString() << first.readAllStandardError().toStdString()
                                            << second.readAllStandardError().toStdString();
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(kStepTimeoutMs));
    QFile(m_root.filePath(u"markers/first-done"_s)).open(QIODevice::WriteOnly);
    EXPECT_TRUE(second.waitForFinished(60000)) << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    const QString typed = QString::fromUtf8(output);
    const QString kept = u"A row of “Groceries” that you are typing in was deleted on another computer. "
                         "It stays here, with what you typed."_s;
    // The load ended the edit to take it up again once the rows were shown anew: what was typed is
    // the row's title now.
    EXPECT_TRUE(typed.contains(u"after the pass: typing \"Bread and honey\", rows Milk|Bread and honey\n"_s))
        << typed.toStdString();
    EXPECT_TRUE(typed.contains(u"typing \"Bread and honey!\", notice: "_s + kept + u'\n')) << typed.toStdString();
    EXPECT_EQ(typed.count(kept), 2) << "told once, and printed twice: " << typed.toStdString();

    const QString again = runChild("typing-deleted", environment("first", "again"));
    EXPECT_TRUE(again.contains(u"rows: Milk|Bread and honey!\n"_s)) << again.toStdString();
    EXPECT_TRUE(again.contains(u"recovered: Unsaved changes of “Groceries” were recovered.\n"_s)) << again.toStdString();
    EXPECT_TRUE(again.contains(u"rows after a sync: Milk|Bread and honey!\n"_s)) << again.toStdString();
}
