// One program per library folder: its lock, the socket's folder, a socket left over by a program
// that ended, the answer of a program that closes, and a second start of the real program that
// hands its requests over and ends.
#include "app/delegate/LNInstanceLock.h"
#include "app/delegate/LNSingleInstance.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat status{};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, ::getuid());
    return status.st_mode;
}

// A start's lock on the path its parent names: what it got, then held a moment.
int lockingStart(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    LNInstanceLock lock(qEnvironmentVariable("LINTAVO_TEST_LOCK"));
    const LNInstanceLock::State state = lock.tryLock();
    std::printf("%s\n", state == LNInstanceLock::State::Locked          ? "locked"
                       : state == LNInstanceLock::State::HeldElsewhere ? "held elsewhere"
                                                                       : "unavailable");
    std::fflush(stdout);
    ::usleep(1000 * 1000);
    return 0;
}

const bool s_lockingStartRegistered = TestEnvironment::registerChild("locking-start", &lockingStart);

}  // namespace

TEST(LNSingleInstanceTest, TheSocketLivesInAPrivateFolderOfOursUnderTheRuntimeFolder)
{
    const QString folder = LNSingleInstance::socketFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFileInfo(folder).dir().absolutePath(), QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).absolutePath());
    EXPECT_TRUE(S_ISDIR(modeOf(folder)));
    EXPECT_EQ(modeOf(folder) & 0777, 0700u);
    LNSingleInstance instance;
    ASSERT_TRUE(instance.listen());
    EXPECT_TRUE(QFileInfo(LNSingleInstance::socketPath()).exists()) << "a file-system socket, not an abstract name";
    EXPECT_EQ(modeOf(LNSingleInstance::socketPath()) & 077, 0u) << "only the user may connect";
}

TEST(LNSingleInstanceTest, AFolderOthersMayEnterOrALinkIsRefused)
{
    const QString folder = LNSingleInstance::socketFolder();
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_TRUE(LNSingleInstance::socketFolder().isEmpty());
    EXPECT_FALSE(LNSingleInstance().listen());

    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    EXPECT_TRUE(LNSingleInstance::socketFolder().isEmpty());
    EXPECT_FALSE(LNSingleInstance().listen());
}

TEST(LNSingleInstanceTest, ASocketNobodyAnswersIsReplaced)
{
    const QString path = LNSingleInstance::socketPath();
    ASSERT_FALSE(path.isEmpty());
    QFile leftOver(path);
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();

    LNSingleInstance instance;
    EXPECT_TRUE(instance.listen());
    // While it answers, it is the first instance and a second one does not take over.
    EXPECT_FALSE(LNSingleInstance().listen());
}

TEST(LNSingleInstanceTest, TheArgumentsBecomeRequests)
{
    QTemporaryDir folder;
    QFile oddName(folder.filePath(u"note:1.opml"_s));
    ASSERT_TRUE(oddName.open(QIODevice::WriteOnly));
    const QStringList requests = LNSingleInstance::requestsForArguments(
        {u"a.opml"_s, u"../b.lnd"_s, u"/tmp/c.opml"_s, u"file:///tmp/d%20e.opml"_s, u"lintavo://open?x=1"_s,
         u"https://example.com/"_s, u"note:1.opml"_s, u"--option"_s, QString()},
        folder.path());
    const QString base = folder.path();
    EXPECT_EQ(requests, (QStringList{
                            "file:" + base + "/a.opml",
                            "file:" + QDir::cleanPath(base + "/../b.lnd"),
                            "file:/tmp/c.opml",
                            "file:/tmp/d e.opml",
                            "url:lintavo://open?x=1",
                            "file:" + base + "/note:1.opml",
                            "show",
                        }));
}

// While the program closes, its socket's own thread answers, also while the main thread is held
// (here by the synchronous request itself): the start is told, and nothing is taken. Once the quit
// is cancelled, the main thread takes the requests.
TEST(LNSingleInstanceTest, WhileTheProgramClosesAStartIsToldSoAndNothingIsTaken)
{
    LNSingleInstance first;
    ASSERT_TRUE(first.listen());
    QStringList received;
    QObject::connect(&first, &LNSingleInstance::requestsReceived,
                     [&](const QStringList &requests) { received << requests; });
    const QStringList requests{u"url:lintavo://open?x=1"_s, u"show"_s};

    first.setClosing(true);
    EXPECT_EQ(LNSingleInstance::sendRequests(requests), LNSingleInstance::Answer::Closing);
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.isEmpty());

    first.setClosing(false);
    std::future<LNSingleInstance::Answer> answer =
        std::async(std::launch::async, [&requests] { return LNSingleInstance::sendRequests(requests); });
    while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_EQ(answer.get(), LNSingleInstance::Answer::Taken);
    EXPECT_EQ(received, requests);
}

// One holder at a time; the next start finds the holder's process ID, and the lock once it is let go.
// A lock file that cannot be made is told apart from a lock held by another program.
TEST(LNSingleInstanceTest, TheLibraryLockHasOneHolderUntilItLetsGo)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"instance.lock"_s);
    auto holder = std::make_unique<LNInstanceLock>(path);
    ASSERT_EQ(holder->tryLock(), LNInstanceLock::State::Locked);
    LNInstanceLock next(path);
    EXPECT_EQ(next.tryLock(), LNInstanceLock::State::HeldElsewhere);
    EXPECT_EQ(next.holderProcessID(), qint64(::getpid()));
    holder.reset();
    EXPECT_EQ(next.tryLock(), LNInstanceLock::State::Locked);
    EXPECT_TRUE(next.isLocked());

    EXPECT_TRUE(next.fileError().isEmpty());
}

// Where the lock file cannot be made or locked (a folder in its place, a folder that is missing),
// the lock is taken all the same, by its name, and still has one holder: of two starts at once,
// one runs and the other finds it held.
TEST(LNSingleInstanceTest, ALockFileThatCannotBeLockedStillLetsOneStartRun)
{
    ASSERT_TRUE(s_lockingStartRegistered);
    QTemporaryDir folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath(u"instance.lock"_s)));  // a folder in the file's place
    for (const QString &path : {folder.filePath(u"instance.lock"_s), folder.filePath(u"missing/instance.lock"_s)}) {
        {
            LNInstanceLock holder(path);
            ASSERT_EQ(holder.tryLock(), LNInstanceLock::State::Locked) << qPrintable(path);
            EXPECT_FALSE(holder.fileError().isEmpty());
            LNInstanceLock next(path);
            EXPECT_EQ(next.tryLock(), LNInstanceLock::State::HeldElsewhere);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"LINTAVO_TEST_LOCK"_s, path);
        QProcess starts[2];
        for (QProcess &start : starts) {
            start.setProcessEnvironment(environment);
            start.start(QCoreApplication::applicationFilePath(), {TestEnvironment::childArgument("locking-start")});
        }
        QStringList said;
        for (QProcess &start : starts) {
            ASSERT_TRUE(start.waitForFinished(10000));
            said << QString::fromUtf8(start.readAllStandardOutput()).trimmed();
        }
        said.sort();
        EXPECT_EQ(said, (QStringList{u"held elsewhere"_s, u"locked"_s})) << qPrintable(path);
    }
}

// Where only the name can be locked, it names the folder, not the way its path is written: the
// folder reached through a symbolic link, with "." or "..", relative to the working folder or with
// doubled slashes is held by the program that holds it; another folder is not.
TEST(LNSingleInstanceTest, TheNameOfALockThatCannotBeLockedNamesTheFolderHoweverItsPathIsWritten)
{
    QTemporaryDir root;
    const QString folder = root.filePath(u"library"_s);
    ASSERT_TRUE(QDir().mkpath(folder + u"/instance.lock"_s));  // a folder in the lock file's place
    ASSERT_TRUE(QDir().mkpath(root.filePath(u"other/instance.lock"_s)));
    ASSERT_TRUE(QFile::link(folder, root.filePath(u"link"_s)));
    ASSERT_TRUE(QFile::link(root.path(), root.filePath(u"rootLink"_s)));
    const QString savedWorkingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.path()));

    struct Spelling
    {
        QString path;
        LNInstanceLock::State state;
    };
    using State = LNInstanceLock::State;
    const Spelling spellings[] = {
        {folder + u"/instance.lock"_s, State::HeldElsewhere},
        {root.filePath(u"link/instance.lock"_s), State::HeldElsewhere},
        {root.filePath(u"rootLink/library/instance.lock"_s), State::HeldElsewhere},
        {root.filePath(u"library/./instance.lock"_s), State::HeldElsewhere},
        {root.filePath(u"other/../library/instance.lock"_s), State::HeldElsewhere},
        {root.filePath(u"link/../library//instance.lock"_s), State::HeldElsewhere},
        {u"library/instance.lock"_s, State::HeldElsewhere},
        {u"./link/instance.lock"_s, State::HeldElsewhere},
        {root.filePath(u"other/instance.lock"_s), State::Locked},
        {root.filePath(u"link/missing/../instance.lock"_s), State::HeldElsewhere},
    };
    LNInstanceLock holder(folder + u"/instance.lock"_s);
    ASSERT_EQ(holder.tryLock(), State::Locked);
    ASSERT_FALSE(holder.fileError().isEmpty()) << "the name alone is the lock";
    for (const Spelling &spelling : spellings) {
        LNInstanceLock lock(spelling.path);
        EXPECT_EQ(lock.tryLock(), spelling.state) << qPrintable(spelling.path);
    }

    // A folder that is not there yet is named by the part of it that is.
    LNInstanceLock missing(root.filePath(u"link/later/instance.lock"_s));
    ASSERT_EQ(missing.tryLock(), State::Locked);
    LNInstanceLock missingElsewhere(root.filePath(u"library/later/instance.lock"_s));
    EXPECT_EQ(missingElsewhere.tryLock(), State::HeldElsewhere);
    QDir::setCurrent(savedWorkingFolder);
}

// The real program started a second time: it finds the library folder locked by this process
// (the first instance) and hands its requests over.
TEST(LNSingleInstanceTest, ASecondStartHandsOverItsFilesAndUrlsAndEnds)
{
    LNInstanceLock lock;
    ASSERT_EQ(lock.tryLock(), LNInstanceLock::State::Locked);
    LNSingleInstance first;
    ASSERT_TRUE(first.listen());
    QStringList received;
    QObject::connect(&first, &LNSingleInstance::requestsReceived,
                     [&](const QStringList &requests) { received << requests; });

    QTemporaryDir workingFolder;
    QProcess second;
    second.setWorkingDirectory(workingFolder.path());
    second.start(QStringLiteral(LINTAVO_PROGRAM), {u"notes.opml"_s, u"lintavo://open?x=1"_s});
    ASSERT_TRUE(second.waitForStarted());
    const QDeadlineTimer deadline(30000);
    while (second.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        second.waitForFinished(20);
    }
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished();
        FAIL() << "the second start did not end";
    }
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (QStringList{"file:" + workingFolder.path() + "/notes.opml", "url:lintavo://open?x=1", "show"}));
}
