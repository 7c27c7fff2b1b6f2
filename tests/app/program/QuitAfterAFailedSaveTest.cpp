// A quit after a save that failed, through the real program: the test program starts itself as
// `lintavo` in a mount namespace of its own, where the library folder is a small tmpfs (copied out
// once the program has ended), opens an outline, brings about a fault of the disk, adds a row
// (which the recovery journal takes, and the save cannot write), and quits: by a termination
// signal (what a logout or a shutdown sends), by its keys, or by closing the window. The keys and
// the window ask about the changes that could not be saved; whatever the quit, the next start
// brings the row back.
//
// The faults: the disk full (a file fills the tmpfs), the documents folder read-only (its mount
// made read-only), and a disk that does not answer (the journal thread held, as a stalled disk
// holds it, so that the save's note of its new file times out).
#include "CloudDriver.h"

#include "app/delegate/LNApplicationMain.h"
#include "app/delegate/LNRecoveryBar.h"
#include "model/threads/KSJournalThread.h"
#include "store/KSDocumentManager.h"
#include "store/journal/KSRecoveryJournal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string_view>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace ProgramDriver;

namespace QuitAfterAFailedSave {

constexpr char kFaultVariable[] = "LINTAVO_QUIT_FAULT";
constexpr char kQuitVariable[] = "LINTAVO_QUIT_BY";
constexpr char kReleaseTheDisk[] = "release-the-disk";
const QString kOutline = u"Groceries"_s;
const QString kNewRow = u"Eggs and butter"_s;
// Room the full disk leaves: the journal's record fits, the outline's file does not.
constexpr qint64 kRoomLeft = 8192;

// ---- inside the program ------------------------------------------------------------------------

QString library()
{
    return QFileInfo(KSDocumentManager::instance().documentsFolder()).absolutePath();
}

void fillTheDisk()
{
    struct statvfs disk{};
    if (::statvfs(QFile::encodeName(library()).constData(), &disk) != 0)
        return;
    QFile filler(library() + u"/filler"_s);
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    for (qint64 left = qint64(disk.f_bavail) * qint64(disk.f_frsize) - kRoomLeft; left > 0; left -= block.size())
        filler.write(block.constData(), std::min<qint64>(left, block.size()));
    filler.flush();
}

void makeTheDocumentsReadOnly()
{
    const QByteArray folder = QFile::encodeName(KSDocumentManager::instance().documentsFolder());
    if (::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        std::perror("end-to-end: the documents folder stays writable");
}

// Holds the journal thread until the test lets it go, as a disk that does not answer holds it.
void stallTheDisk()
{
    const QString release = QDir::home().filePath(QLatin1String(kReleaseTheDisk));
    KSJournalThread::instance().performBlock([release] {
        const QDeadlineTimer deadline(120000);
        while (!QFile::exists(release) && !deadline.hasExpired())
            QThread::msleep(20);
    });
}

void quitAfterAFault(Script &script, LNProgramParts &parts, const QByteArray &fault, const QByteArray &quit)
{
    KSDocumentManager &store = KSDocumentManager::instance();
    QWidget *editor = parts.controller.editorViewController();
    script.then("the imported outline is listed", [&parts] { return documentTitled(parts, kOutline) != nullptr; },
                [&parts] { clickOutline(parts, kOutline); });
    script.then(
        "the outline is open and saved",
        [&parts, &store] {
            const auto document = documentTitled(parts, kOutline);
            return isOpen(parts, kOutline) && !store.needToSave() && !store.isSaving()
                && QFileInfo::exists(document->path());
        },
        [&parts, fault] {
            if (fault == "disk-full")
                fillTheDisk();
            else if (fault == "read-only")
                makeTheDocumentsReadOnly();
            KSTableView *table = parts.controller.editorViewController()->editorOutlineViewController()->view()->tableView();
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->indexForRow(0)).topLeft() + QPoint(60, 6));
        });
    script.then("a row is added", [&parts] { return !editorModel(parts)->selectedItemsArray().isEmpty(); },
                [&parts] { pressShortcutOf(parts, LNShortcutTypeAddNewRow); });
    script.then("the row is typed", [editor] { return editingIn(editor); }, [&parts] {
        QTest::keyClicks(keyTarget(parts), kNewRow);
        QTest::keyClick(keyTarget(parts), Qt::Key_Escape);
    });
    auto journaled = std::make_shared<bool>(false);
    script.then(
        "the journal has the row",
        [&parts, &store, editor] {
            const auto document = documentTitled(parts, kOutline);
            return !editingIn(editor) && store.recoveryJournal()->hasFile(document->ID());
        },
        [&store, journaled] { store.recoveryJournal()->whenWritten([journaled] { *journaled = true; }); });
    script.then("the row is on disk in the journal", [journaled] { return *journaled; }, [fault] {
        if (fault == "stalled")
            stallTheDisk();
    });
    script.then(
        "the save fails, or is held by the disk",
        [&store, fault] { return fault == "stalled" ? store.isSaving() : store.saveFailure().has_value(); },
        [&parts, &store, quit] {
            printLine(u"ready: "_s + (store.saveFailure() ? store.saveFailure()->reason : u"the save waits"_s));
            if (quit == "keys")
                pressShortcutOf(parts, u"Quit Lintavo"_s);
            else if (quit == "window")
                parts.window.close();
        });
    if (quit == "signal")
        return;
    script.then("the quit asks", [] { return alertSaying(u"could not be saved"_s) != nullptr; }, [] {
        QMessageBox *alert = alertSaying(u"could not be saved"_s);
        printLine(u"asked: "_s + alert->text());
        clickButton(alert, u"Quit Without Saving"_s);
    });
}

void showRecovered(Script &script, LNProgramParts &parts)
{
    script.then("the outline is open", [&parts] { return isOpen(parts, kOutline) && !editorRows(parts).isEmpty(); },
                [&parts] {
                    const LNRecoveryBar *bar = parts.delegate.recoveryBar();
                    printLine(u"rows: "_s + editorRows(parts).join(u'|'));
                    printLine(u"recovered: "_s + (bar->isVisible() ? bar->message() : QString()));
                });
    quitByKeys(script, parts);
}

int quitFaultProgram(int argc, char **argv)
{
    const QByteArray phase = qgetenv(kPhaseVariable);
    const QByteArray fault = qgetenv(kFaultVariable);
    const QByteArray quit = qgetenv(kQuitVariable);
    return LNApplicationMain(argc, argv, [phase, fault, quit](LNProgramParts &launched) {
        auto *script = new Script(launched);
        LNProgramParts &parts = script->parts();
        printLine(u"pid %1"_s.arg(::getpid()));
        dismissLaunchOffer(*script);
        if (phase == "fault")
            quitAfterAFault(*script, parts, fault, quit);
        else
            showRecovered(*script, parts);
        script->start();
    });
}

const bool s_quitFaultProgramRegistered = TestEnvironment::registerChild("quit-fault-program", &quitFaultProgram);

// ---- the test's side ---------------------------------------------------------------------------

struct QuitCase
{
    const char *fault;
    const char *quit;  // "signal", "keys" or "window"
    const char *reason;
};

void PrintTo(const QuitCase &quit, std::ostream *out)
{
    *out << quit.fault << ", quit by " << quit.quit;
}

class QuitAfterAFailedSaveTest : public ::testing::TestWithParam<QuitCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_quitFaultProgramRegistered);
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(QDir().mkpath(library()));
        ASSERT_TRUE(QDir().mkpath(library() + u"-out"_s));
        // An outline large enough that its file never fits into the room the full disk leaves.
        QFile outline(m_home.filePath(u"groceries.opml"_s));
        ASSERT_TRUE(outline.open(QIODevice::WriteOnly));
        outline.write("<?xml version=\"1.0\"?><opml version=\"1.0\"><head><title>Groceries</title></head><body>");
        for (int row = 0; row < 80; ++row)
            outline.write(u"<outline text=\"Row %1 %2\"/>"_s.arg(row).arg(QString(120, u'm')).toUtf8());
        outline.write("</body></opml>");
    }

    QString library() const { return m_home.path() + u"/data/Lintavo"_s; }

    QProcessEnvironment environment(const char *phase) const
    {
        QProcessEnvironment environment = childEnvironment(m_home.path(), phase);
        environment.insert(QLatin1String(kFaultVariable), QLatin1String(GetParam().fault));
        environment.insert(QLatin1String(kQuitVariable), QLatin1String(GetParam().quit));
        // Only the save after a pause writes: it comes well after the journal's record.
        environment.insert(u"LINTAVO_AUTOSAVE_INTERVAL_MS"_s, u"600000"_s);
        environment.insert(u"LINTAVO_QUIET_SAVE_INTERVAL_MS"_s, u"3000"_s);
        return environment;
    }

    // Starts the program in a mount namespace where the library folder is a tmpfs of 8 MB (its
    // documents folder a mount of its own on it), which is copied out beside it when the program
    // has ended.
    void startInItsOwnNamespace(QProcess &program)
    {
        const QString script = u"set -e; lib=$1; shift;"
                               " mount -t tmpfs -o size=8m,mode=0700 lintavo-library \"$lib\";"
                               " mkdir \"$lib/AppDocuments\"; mount --bind \"$lib/AppDocuments\" \"$lib/AppDocuments\";"
                               " set +e; \"$@\"; code=$?;"
                               " rm -f \"$lib/filler\"; cp -a \"$lib/.\" \"$lib-out/\" || exit 99; exit $code"_s;
        program.setProcessEnvironment(environment("fault"));
        program.setWorkingDirectory(m_home.path());
        program.start(u"unshare"_s, {u"-rm"_s, u"sh"_s, u"-c"_s, script, u"sh"_s, library(),
                                     QCoreApplication::applicationFilePath(),
                                     TestEnvironment::childArgument("quit-fault-program"), u"groceries.opml"_s});
        ASSERT_TRUE(program.waitForStarted());
    }

    // The next line the program writes that starts with `start`, without it; empty when none comes.
    static QString lineStartingWith(QProcess &program, QByteArray &output, const QByteArray &start, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            output += program.readAllStandardOutput();
            for (const QByteArray &line : output.split('\n')) {
                if (line.startsWith(start) && output.contains(line + '\n'))
                    return QString::fromUtf8(line.mid(start.size()));
            }
            if (deadline.hasExpired() || program.state() != QProcess::Running)
                return {};
            program.waitForReadyRead(100);
        }
    }

    void releaseTheDisk() const
    {
        QFile release(m_home.filePath(QLatin1String(kReleaseTheDisk)));
        release.open(QIODevice::WriteOnly);
    }

    QTemporaryDir m_home;
};

TEST_P(QuitAfterAFailedSaveTest, TheNextStartBringsBackTheRowThatTheSaveCouldNotWrite)
{
    const QuitCase &quit = GetParam();
    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    startInItsOwnNamespace(program);
    QByteArray output;
    const qint64 pid = lineStartingWith(program, output, "pid ", kStepTimeoutMs).toLongLong();
    ASSERT_GT(pid, 0) << program.readAllStandardError().toStdString();
    const QString ready = lineStartingWith(program, output, "ready: ", 60000);
    ASSERT_FALSE(ready.isEmpty()) << program.readAllStandardError().toStdString();
    if (std::string_view(quit.fault) != "stalled") {
        EXPECT_EQ(ready, QLatin1String(quit.reason));
    }

    if (std::string_view(quit.quit) == "signal") {
        ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
        if (std::string_view(quit.fault) == "stalled") {
            // The disk answers again only once the saves it held have given up on it.
            QTest::qWait(22000);
            releaseTheDisk();
        }
    } else {
        const QString asked = lineStartingWith(program, output, "asked: ", 60000);
        EXPECT_EQ(asked, u"Your latest changes could not be saved: "_s + QLatin1String(quit.reason))
            << program.readAllStandardError().toStdString();
        releaseTheDisk();
    }
    ASSERT_TRUE(program.waitForFinished(60000)) << program.readAllStandardError().toStdString();
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    // The library as the program left it, on the disk again.
    ASSERT_TRUE(QDir(library()).removeRecursively());
    ASSERT_TRUE(QDir().rename(library() + u"-out"_s, library()));
    const QString shown = runChild("quit-fault-program", environment("relaunch"));
    EXPECT_TRUE(shown.contains(u"rows: Row 0 "_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u'|' + kNewRow + u'|')) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"recovered: Unsaved changes of “Groceries” were recovered."_s)) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, QuitAfterAFailedSaveTest,
    ::testing::Values(QuitCase{"disk-full", "signal", "the disk is full"},
                      QuitCase{"read-only", "signal", "the disk is read-only"},
                      QuitCase{"stalled", "signal", "the disk did not answer in time"},
                      QuitCase{"disk-full", "keys", "the disk is full"},
                      QuitCase{"read-only", "window", "the disk is read-only"},
                      QuitCase{"stalled", "keys", "the disk did not answer in time"}),
    [](const ::testing::TestParamInfo<QuitCase> &info) {
        QString name = QString::fromLatin1(info.param.fault) + u'_' + QLatin1String(info.param.quit);
        name.replace(u'-', u'_');
        return name.toStdString();
    });

}  // namespace QuitAfterAFailedSave
