// Typing benchmark: what a minute of steady typing costs the disk and the file-processing thread,
// in the program itself, on outlines of 1,000, 100,000 and 1,000,000 rows. The benchmark writes
// one document per size through the store into a temporary home (rows ten to a parent, level by
// level, as bench/program makes them), then starts itself again as the program (the same entry as
// `lintavo`, offscreen, with the program's own save cadence: the autosave, the save after a pause
// and the rescan all as in use) once per size, with a script that opens the document and types
// into its first rows as a person would: words of three to nine letters, a letter every 80 to
// 160 ms, a pause of 0.3 to 3 s after each word, and every eighth word Return, which ends the row
// and adds the next one (seeded: LINTAVO_BENCH_SEED, else 1).
//
// For each size, over the typing:
//   - whole-file writes of the document and their bytes (the files' sizes), and the bytes the
//     recovery journal appended;
//   - the bytes the process wrote (write_bytes of /proc/self/io: what reached the disk, and wchar:
//     what it handed to write());
//   - the file-processing thread's busy share: the time its whole-file writes took over the
//     typing's wall time (a write still under way when the typing ends counts whole);
//   - the longest delay of a keystroke: from when the script meant to type it until the editor had
//     taken it;
// and beside them one whole-file save of the document (as a quit or a Sync makes it): its file's
// size and its wall time from the request until the file-processing thread has reported it.
//
// Each size is typed twice, paired: once without sync, once with the cloud folder service on an
// empty local folder (as a user gets it by choosing a folder in Preferences; the service's first
// pass, which copies the document there, ends before the typing starts). Beside the figures above,
// each run gives the longest main-thread stall (the largest lateness of a 5 ms timer on the main
// thread), the sync thread's processor time over the typing's wall time, and the memory at the end
// (resident and peak). The paired rows give each figure without and with sync, and the ratio.
//
// Goals: at 100,000 rows at most two whole-file writes per minute; at 1,000,000 rows the
// file-processing thread busy at most a tenth of the time. With sync at 100,000 rows: at most
// 600 MB written per minute, the longest main-thread stall under 100 ms, the sync thread at most
// 15 % of a core, the memory at most 1.5 times the run without sync.
// Build it optimised (a Release build directory). Arguments: the seconds of typing (60), then the
// row counts, comma-separated (1000,100000,1000000), then "nosync" to leave out the runs with sync.
#include "BenchProgram.h"
#include "FileThreadWait.h"
#include "TemporaryHome.h"

#include "app/delegate/LNApplicationMain.h"
#include "model/threads/KSSyncThread.h"
#include "platform/KSUserDefaults.h"
#include "sync/cloudfolder/KSCloudContainer.h"
#include "app/delegate/LNWindow.h"
#include "app/window/LNSplitView.h"
#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "store/KSDocumentManager.h"
#include "store/journal/KSJournalWriter.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/editor/LNEditorOutlineView.h"
#include "views/kit/LNShortcutType.h"
#include "views/panes/LNEditorViewController.h"
#include "views/table/KSTableView.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QTime>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace BenchProgram;

constexpr char kDocumentVariable[] = "LINTAVO_BENCH_TYPING_DOCUMENT";
constexpr char kSecondsVariable[] = "LINTAVO_BENCH_TYPING_SECONDS";
constexpr char kCloudVariable[] = "LINTAVO_BENCH_TYPING_CLOUD";  // the cloud folder, for a run with sync
constexpr int kWordsPerRow = 8;

// ---- the documents -------------------------------------------------------------------------------

// One document per size; their IDs.
QStringList makeDocuments(const QList<int> &sizes)
{
    return BenchProgram::write(sizes, [](DMDocument &document, int rows) {
        document.setTitle(QStringLiteral("Outline of %1 rows").arg(rows));
        fillRows(document.context(), rows);
    });
}

// ---- inside the program --------------------------------------------------------------------------

// write_bytes and wchar of the process.
std::pair<qint64, qint64> processWrites()
{
    QFile io(QStringLiteral("/proc/self/io"));
    qint64 disk = -1, handed = -1;
    if (io.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : io.readAll().split('\n')) {
            if (line.startsWith("write_bytes:"))
                disk = line.mid(12).trimmed().toLongLong();
            else if (line.startsWith("wchar:"))
                handed = line.mid(6).trimmed().toLongLong();
        }
    }
    return {disk, handed};
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The processor time a thread of this process has used, in nanoseconds (-1 without the thread).
qint64 threadCpuNanoseconds(qint64 tid)
{
    if (tid <= 0)
        return -1;
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the thread's name in parentheses; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    return ticks * (1000000000 / sysconf(_SC_CLK_TCK));
}

// The sync thread's ID, asked of the thread itself.
qint64 syncThreadID()
{
    auto tid = std::make_shared<std::atomic<qint64>>(0);
    KSSyncThread::instance().performBlock([tid] { *tid = qint64(::syscall(SYS_gettid)); });
    QTest::qWaitFor([&] { return *tid != 0; }, 10000);
    return *tid;
}

// The longest time the main thread kept a 5 ms timer waiting beyond its period.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 late = now - m_last - 5000000;
            m_longest = std::max(m_longest, late);
            // LINTAVO_BENCH_STALLS: each stall over 100 ms on the standard error, when it ended.
            if (m_tell && late > 100000000)
                std::fprintf(stderr, "%s stall of %lld ms\n",
                             qPrintable(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))),
                             qlonglong(late / 1000000));
            m_last = now;
        });
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest / 1000000; }

private:
    const bool m_tell = qEnvironmentVariableIsSet("LINTAVO_BENCH_STALLS");
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

struct Counters
{
    KSDocumentManager::WriteStatistics saves;
    quint64 journal = 0;
    std::pair<qint64, qint64> process;
    qint64 syncThreadNs = 0;

    static Counters now(qint64 syncThread)
    {
        return {KSDocumentManager::instance().writeStatistics(), KSJournalWriter::bytesWritten(), processWrites(),
                std::max<qint64>(0, threadCpuNanoseconds(syncThread))};
    }
};

class Typist : public QObject
{
public:
    Typist(LNProgramParts &parts, QString documentID, int seconds)
        : m_parts(parts)
        , m_documentID(std::move(documentID))
        , m_seconds(seconds)
        , m_random(quint32(qEnvironmentVariableIntValue("LINTAVO_BENCH_SEED") ? qEnvironmentVariableIntValue("LINTAVO_BENCH_SEED") : 1))
    {
    }

    void run()
    {
        auto *editor = m_parts.controller.editorViewController();
        m_parts.controller.editorPaneProposesDocument(editor, m_documentID);
        LNEditorOutlineViewController *outline = editor->editorOutlineViewController();
        if (!QTest::qWaitFor([&] { return outline->model()->totalItemsCount() > 0; }, 600000))
            qFatal("the document did not open");
        m_parts.window.activateWindow();
        outline->view()->tableView()->setFocus(Qt::OtherFocusReason);
        outline->selectOutlinesWithIDS({outline->model()->itemAtIndex(0)->ID()});
        QTest::qWait(500);
        perform(m_parts.window.menuBar(), LNShortcutTypeBeginEndRowEditing);
        QTest::qWait(500);
        waitForFirstPass();

        const qint64 syncThread = syncThreadID();
        const StallMeter stalls;
        const Counters before = Counters::now(syncThread);
        QElapsedTimer clock;
        clock.start();
        qint64 longestDelay = 0;
        int words = 0;
        while (clock.elapsed() < qint64(m_seconds) * 1000) {
            const int letters = 3 + int(m_random.bounded(7));
            for (int i = 0; i < letters; ++i)
                longestDelay = std::max(longestDelay, typeAfter(clock, 80 + int(m_random.bounded(81)),
                                                                [&] { keyClick(Qt::Key(Qt::Key_A + int(m_random.bounded(26)))); }));
            ++words;
            const bool newRow = words % kWordsPerRow == 0;
            longestDelay = std::max(longestDelay, typeAfter(clock, 80, [&] {
                keyClick(newRow ? Qt::Key_Return : Qt::Key_Space);
            }));
            QTest::qWait(300 + int(m_random.bounded(2701)));
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        // A whole-file write still under way when the typing ends counts with the typing.
        FileThreadWait::drain();
        const Counters after = Counters::now(syncThread);
        const qint64 longestStall = stalls.longestMs();
        const qint64 residentKB = statusKilobytes("VmRSS"), peakKB = statusKilobytes("VmHWM");
        keyClick(Qt::Key_Escape);

        // A whole-file save as a quit makes it.
        QTest::qWait(1000);
        FileThreadWait::drain();
        QElapsedTimer save;
        save.start();
        KSDocumentManager::instance().saveModifiedDocs();
        FileThreadWait::drain();
        const double saveMs = save.nsecsElapsed() / 1e6;
        const auto doc = std::dynamic_pointer_cast<KSDocumentInfo>(KSDocumentManager::instance().docByID(m_documentID));
        const qint64 fileBytes = doc ? QFileInfo(doc->path()).size() : -1;

        std::printf("seconds %.1f\nwords %d\nwhole-writes %lld\nwhole-bytes %lld\nwhole-ns %lld\njournal-bytes %llu\n"
                    "disk-bytes %lld\nhanded-bytes %lld\nlongest-key-delay-ms %lld\nsave-bytes %lld\nsave-ms %.1f\n"
                    "longest-stall-ms %lld\nsync-thread-ns %lld\nresident-kb %lld\npeak-kb %lld\n",
                    seconds, words, qlonglong(after.saves.documents - before.saves.documents),
                    qlonglong(after.saves.bytes - before.saves.bytes),
                    qlonglong(after.saves.nanoseconds - before.saves.nanoseconds),
                    qulonglong(after.journal - before.journal),
                    qlonglong(after.process.first - before.process.first),
                    qlonglong(after.process.second - before.process.second), qlonglong(longestDelay),
                    qlonglong(fileBytes), saveMs, qlonglong(longestStall),
                    qlonglong(after.syncThreadNs - before.syncThreadNs), qlonglong(residentKB), qlonglong(peakKB));
        std::fflush(stdout);
    }

private:
    // With sync on, the first pass copies the store's files into the empty cloud folder (the
    // document too, unless it is larger than a document may be to sync): the typing starts once
    // the folder structure is there and the pass has ended.
    void waitForFirstPass()
    {
        const QString cloud = qEnvironmentVariable(kCloudVariable);
        if (cloud.isEmpty())
            return;
        const auto copied = [&](const QString &name) {
            QDirIterator files(cloud, {name}, QDir::Files, QDirIterator::Subdirectories);
            return files.hasNext();
        };
        if (!QTest::qWaitFor([&] { return copied(QStringLiteral("struct")); }, 600000))
            qFatal("the cloud folder service did not copy the store's files");
        QTest::qWaitFor([&] { return copied(m_documentID); }, 60000);
        QTest::qWait(5000);
    }

    // Waits `milliseconds` on the event loop, then types; how late the key was taken.
    static qint64 typeAfter(const QElapsedTimer &clock, int milliseconds, const std::function<void()> &type)
    {
        const qint64 due = clock.elapsed() + milliseconds;
        QTest::qWait(milliseconds);
        type();
        return clock.elapsed() - due;
    }

    static void keyClick(Qt::Key key)
    {
        QWidget *target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        if (target)
            QTest::keyClick(target, key);
    }

    LNProgramParts &m_parts;
    QString m_documentID;
    int m_seconds;
    QRandomGenerator m_random;
};

int runProgram(int argc, char **argv, const QString &documentID, int seconds)
{
    return LNApplicationMain(argc, argv, [documentID, seconds](LNProgramParts &parts) {
        QTimer::singleShot(0, &parts.window, [&parts, documentID, seconds] {
            Typist(parts, documentID, seconds).run();
            // What the typing left unsaved stays behind: the home is thrown away.
            std::_Exit(0);
        });
    });
}

// ---- the report ----------------------------------------------------------------------------------

QHash<QByteArray, double> readFigures(const QByteArray &output)
{
    QHash<QByteArray, double> figures;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2)
            figures.insert(words.at(0), words.at(1).toDouble());
    }
    return figures;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kDocumentVariable))
        return runProgram(argc, argv, qEnvironmentVariable(kDocumentVariable),
                          qEnvironmentVariableIntValue(kSecondsVariable));
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    const QList<int> sizes = sizesOf(argc > 2 ? argv[2] : nullptr, {1000, 100000, 1000000}, kFanOut);
    const bool withSync = !(argc > 3 && QByteArray(argv[3]) == "nosync");

    const TemporaryHome home;
    QProcessEnvironment environment = home.environment();
    home.enter();
    QCoreApplication application(argc, argv);
    std::fprintf(stderr, "writing the documents\n");
    const QStringList ids = makeDocuments(sizes);
    environment.insert(QLatin1String(kSecondsVariable), QString::number(seconds));

    // One run of the program; sync on a fresh, empty cloud folder when cloud is given.
    const auto runOnce = [&](const QString &documentID, const QString &cloud) -> QHash<QByteArray, double> {
        KSUserDefaults &settings = KSUserDefaults::standardUserDefaults();
        if (!cloud.isEmpty()) {
            QDir(cloud).removeRecursively();
            QDir().mkpath(cloud);
        }
        settings.setObject(cloud.isEmpty() ? QVariant() : QVariant(cloud), KSCloudContainer::cloudFolderKey);
        KSUserDefaults::waitForWrites();
        QProcessEnvironment runEnvironment = environment;
        runEnvironment.insert(QLatin1String(kDocumentVariable), documentID);
        if (!cloud.isEmpty())
            runEnvironment.insert(QLatin1String(kCloudVariable), cloud);
        QProcess program;
        program.setProcessEnvironment(runEnvironment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromLocal8Bit(argv[0]));
        if (!program.waitForStarted() || !program.waitForFinished(-1) || program.exitCode() != 0) {
            std::fprintf(stderr, "the program did not run to its end\n");
            std::exit(1);
        }
        return readFigures(program.readAllStandardOutput());
    };

    std::printf("Typing for %d s with the program's own save cadence (per minute of typing where marked)%s\n", seconds,
                withSync ? "; each size without sync, then with the cloud folder service on a local folder" : "");
    std::printf("%-40s", "");
    for (const int size : sizes) {
        std::printf(" %12s", qPrintable(sizeName(size)));
        if (withSync)
            std::printf(" %12s %8s", qPrintable(sizeName(size) + QStringLiteral(" sync")), "ratio");
    }
    std::printf("\n");
    QList<QHash<QByteArray, double>> runs, syncRuns;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        std::fprintf(stderr, "typing into %s rows\n", qPrintable(sizeName(sizes.at(i))));
        runs << runOnce(ids.at(i), {});
        if (withSync) {
            std::fprintf(stderr, "typing into %s rows with the cloud folder service\n", qPrintable(sizeName(sizes.at(i))));
            syncRuns << runOnce(ids.at(i), home.path("cloud"));
        }
    }
    using Figure = std::function<double(const QHash<QByteArray, double> &)>;
    const auto row = [&](const char *name, const Figure &figure, const char *format) {
        std::printf("%-40s", name);
        for (qsizetype i = 0; i < runs.size(); ++i) {
            const double plain = figure(runs.at(i));
            std::printf(format, plain);
            if (withSync) {
                const double synced = figure(syncRuns.at(i));
                std::printf(format, synced);
                if (plain > 0)
                    std::printf(" %8.2f", synced / plain);
                else
                    std::printf(" %8s", "-");
            }
        }
        std::printf("\n");
    };
    const auto perMinute = [](const QHash<QByteArray, double> &run, const char *key) {
        return run.value(key) * 60 / std::max(run.value("seconds"), 1.0);
    };
    const auto syncShare = [](const QHash<QByteArray, double> &run) {
        return run.value("sync-thread-ns") / 1e9 / std::max(run.value("seconds"), 1.0) * 100;
    };
    row("words typed", [](const auto &run) { return run.value("words"); }, " %12.0f");
    row("whole-file writes per minute", [&](const auto &run) { return perMinute(run, "whole-writes"); }, " %12.1f");
    row("whole-file bytes per minute (MB)", [&](const auto &run) { return perMinute(run, "whole-bytes") / 1e6; },
        " %12.2f");
    row("journal bytes per minute (kB)", [&](const auto &run) { return perMinute(run, "journal-bytes") / 1e3; },
        " %12.1f");
    row("process disk writes per minute (MB)", [&](const auto &run) { return perMinute(run, "disk-bytes") / 1e6; },
        " %12.2f");
    row("process write() bytes per minute (MB)", [&](const auto &run) { return perMinute(run, "handed-bytes") / 1e6; },
        " %12.2f");
    row("file thread busy share (%)",
        [](const auto &run) { return run.value("whole-ns") / 1e9 / std::max(run.value("seconds"), 1.0) * 100; },
        " %12.1f");
    row("sync thread share of a core (%)", syncShare, " %12.1f");
    row("longest main-thread stall (ms)", [](const auto &run) { return run.value("longest-stall-ms"); }, " %12.0f");
    row("longest keystroke delay (ms)", [](const auto &run) { return run.value("longest-key-delay-ms"); }, " %12.0f");
    row("memory at the end (MB)", [](const auto &run) { return run.value("resident-kb") / 1e3; }, " %12.0f");
    row("peak memory (MB)", [](const auto &run) { return run.value("peak-kb") / 1e3; }, " %12.0f");
    row("a whole-file save: size (MB)", [](const auto &run) { return run.value("save-bytes") / 1e6; }, " %12.2f");
    row("a whole-file save: time (ms)", [](const auto &run) { return run.value("save-ms"); }, " %12.1f");
    const auto goal = [](const char *what, double value, const char *unit, double limit, bool met) {
        std::printf("%s: %.1f%s (goal %s %.1f%s) %s\n", what, value, unit, met ? "met," : "not met,", limit, unit,
                    met ? "" : "NOT MET");
    };
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const auto &run = runs.at(i);
        if (sizes.at(i) == 100000) {
            const double writes = perMinute(run, "whole-writes");
            goal("whole-file writes per minute at 100k rows", writes, "", 2, writes <= 2.05);
        }
        if (sizes.at(i) == 1000000) {
            const double share = run.value("whole-ns") / 1e9 / std::max(run.value("seconds"), 1.0) * 100;
            goal("file thread busy share at 1M rows", share, "%", 10, share <= 10);
        }
        if (!withSync)
            continue;
        const auto &synced = syncRuns.at(i);
        if (sizes.at(i) == 100000) {
            const double written = perMinute(synced, "disk-bytes") / 1e6;
            goal("with sync at 100k rows: MB written per minute", written, "", 600, written <= 600);
            const double stall = synced.value("longest-stall-ms");
            goal("with sync at 100k rows: longest main-thread stall", stall, " ms", 100, stall < 100);
            goal("with sync at 100k rows: sync thread share", syncShare(synced), "%", 15, syncShare(synced) <= 15);
            const double memory = synced.value("peak-kb") / std::max(run.value("peak-kb"), 1.0);
            goal("with sync at 100k rows: peak memory over the run without", memory, "x", 1.5, memory <= 1.5);
        }
    }
    std::fflush(stdout);
    return 0;
}
