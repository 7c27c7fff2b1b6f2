// A second start while the program takes long to quit, with the program in child processes: the
// user quits while the file-processing thread has a long save to finish (held here until the test
// lets it go, as a slow disk or a large outline holds it), and opens an outline file in the
// meantime. The second start must not run beside the first on the same documents folder: it
// waits, saying that Lintavo is still closing, and once the first has ended (its save done, or
// killed) it runs and opens the file.
#include "ProgramDriver.h"

#include "app/delegate/LNApplicationMain.h"
#include "model/threads/KSFileProcessingThread.h"
#include "store/KSDocumentManager.h"
#include "support/FileThreadMark.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace ProgramDriver;

namespace {

const char kReleaseTheSave[] = "release-the-save";

// Holds the file-processing thread, as a long save of a large outline does, until the test lets it go.
void holdTheFileThread()
{
    const QString release = QDir::home().filePath(QLatin1String(kReleaseTheSave));
    KSFileProcessingThread::instance().performBlock([release] {
        const QDeadlineTimer deadline(120000);
        while (!QFile::exists(release) && !deadline.hasExpired())
            QThread::msleep(20);
    });
}

int slowQuitProgram(int argc, char **argv)
{
    const QByteArray phase = qgetenv(kPhaseVariable);
    return LNApplicationMain(argc, argv, [phase](LNProgramParts &launched) {
        auto *script = new Script(launched);
        LNProgramParts &parts = script->parts();
        printLine(u"launched"_s);
        dismissLaunchOffer(*script);
        if (phase == "quit-waits-for-its-save") {
            // The new library's settings are still to be written (the autosave is put off): the
            // quit waits for that save, with its event loop running.
            script->then("the file thread is held", [] { return KSDocumentManager::instance().needToSave(); },
                         holdTheFileThread);
            quitByKeys(*script, parts);
        } else if (phase == "quit-waits-for-the-workers") {
            // Nothing is left to save: the quit is answered, the event loop ends, and the process
            // waits for the file thread to finish what it was sent.
            auto written = std::make_shared<std::optional<FileThreadMark>>();
            script->then("the new library's settings are saved", [] { KSDocumentManager::instance().saveModifiedDocs(); });
            script->then(
                "the file thread is held once all is written",
                [written] {
                    if (KSDocumentManager::instance().needToSave() || KSDocumentManager::instance().isSaving())
                        return false;
                    if (!*written)
                        written->emplace();
                    return (*written)->isReached();
                },
                holdTheFileThread);
            quitByKeys(*script, parts);
        } else if (phase == "opens-the-file") {
            script->then("the imported outline is listed", [&parts] { return documentTitles(parts).size() == 1; },
                         [&parts] { printLine(u"documents: "_s + documentTitles(parts).join(u'|')); });
            quitByKeys(*script, parts);
        }
        script->start();
    });
}

const bool s_slowQuitProgramRegistered = TestEnvironment::registerChild("long-quit-program", &slowQuitProgram);

class LongQuitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_slowQuitProgramRegistered);
        ASSERT_TRUE(m_home.isValid());
    }

    void start(QProcess &program, const char *phase, const QStringList &arguments = {})
    {
        QProcessEnvironment environment = childEnvironment(m_home.path(), phase);
        environment.insert(u"LINTAVO_LOG"_s, u"1"_s);
        // No autosave comes between the steps and the quit: what is unsaved stays so until the quit.
        environment.insert(u"LINTAVO_AUTOSAVE_INTERVAL_MS"_s, u"600000"_s);
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(m_home.path());
        program.start(QCoreApplication::applicationFilePath(),
                      QStringList{TestEnvironment::childArgument("long-quit-program")} + arguments);
        ASSERT_TRUE(program.waitForStarted());
    }

    // Reads what the program writes until `text` has come on the channel, or the time is up.
    static bool waitForOutput(QProcess &program, QByteArray &output, QProcess::ProcessChannel channel,
                              const QByteArray &text, int timeoutMs = kStepTimeoutMs)
    {
        program.setReadChannel(channel);
        const QDeadlineTimer deadline(timeoutMs);
        while (!output.contains(text) && !deadline.hasExpired() && program.state() == QProcess::Running) {
            program.waitForReadyRead(50);
            output += program.readAll();
        }
        output += program.readAll();
        return output.contains(text);
    }

    // The first program quits slowly; a second start with an outline file comes meanwhile, once the
    // first has logged `quitLine`. How the quit ends: its save finishes, or the user kills the
    // program.
    void secondStartDuringALongQuit(const char *phase, const QByteArray &quitLine, bool killTheFirst)
    {
        QFile outline(m_home.filePath(u"trip.opml"_s));
        ASSERT_TRUE(outline.open(QIODevice::WriteOnly));
        outline.write("<?xml version=\"1.0\"?><opml version=\"1.0\"><head><title>Trip</title></head>"
                      "<body><outline text=\"Passport\"/></body></opml>");
        outline.close();

        QProcess first;
        start(first, phase);
        QByteArray firstLog;
        ASSERT_TRUE(waitForOutput(first, firstLog, QProcess::StandardError, quitLine)) << firstLog.toStdString();

        QProcess second;
        start(second, "opens-the-file", {u"trip.opml"_s});
        QByteArray secondLog;
        ASSERT_TRUE(waitForOutput(second, secondLog, QProcess::StandardError, "APP::Lintavo is still closing"))
            << secondLog.toStdString();
        // Given the time it would take to start on its own, it has not: it waits for the first.
        QTest::qWait(1500);
        EXPECT_EQ(first.state(), QProcess::Running) << "the first program's save was held";
        EXPECT_EQ(second.state(), QProcess::Running);
        secondLog += second.readAllStandardError();
        EXPECT_FALSE(secondLog.contains("starting on its own")) << secondLog.toStdString();
        EXPECT_TRUE(second.readAllStandardOutput().isEmpty()) << "the second start launched beside the first";

        if (killTheFirst) {
            ::kill(pid_t(first.processId()), SIGKILL);
            ASSERT_TRUE(first.waitForFinished(kStepTimeoutMs));
        } else {
            QFile release(m_home.filePath(QLatin1String(kReleaseTheSave)));
            ASSERT_TRUE(release.open(QIODevice::WriteOnly));
            release.close();
            ASSERT_TRUE(first.waitForFinished(kStepTimeoutMs));
            EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
        }

        QByteArray secondOutput;
        EXPECT_TRUE(waitForOutput(second, secondOutput, QProcess::StandardOutput, "documents: "))
            << second.readAllStandardError().toStdString();
        EXPECT_TRUE(secondOutput.startsWith("launched\n")) << secondOutput.toStdString();
        EXPECT_TRUE(secondOutput.contains("documents: Trip\n")) << secondOutput.toStdString();
        if (!second.waitForFinished(kStepTimeoutMs))
            second.kill();
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    }

    QTemporaryDir m_home;
};

}  // namespace

// The quit has been answered and its window has gone; the process lives on while the file thread
// finishes a long save.
TEST_F(LongQuitTest, ASecondStartAfterTheQuitsAnswerWaitsForTheProcessToEndThenOpensItsFile)
{
    secondStartDuringALongQuit("quit-waits-for-the-workers", "APP::Last sync cycle over: quitting", false);
}

// The quit still waits for its own save, and the user ends the program with kill -9.
TEST_F(LongQuitTest, ASecondStartWhileTheQuitWaitsForItsSaveRunsOnceTheProgramIsKilled)
{
    secondStartDuringALongQuit("quit-waits-for-its-save", "APP::Quit asked: waiting for a last sync cycle", true);
}
