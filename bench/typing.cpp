// Typing benchmark: what a person typing rows costs the disk, the file-processing thread and the
// sync thread, in the program itself, on outlines of 1,000, 100,000 and 1,000,000 rows, measured as
// ../shared/tools/window-bench/typesave.py measures the real window, so that the two agree. The
// benchmark writes one document per size through the store into a temporary home (rows ten to a
// parent, level by level, as bench/program makes them), then starts itself again as the program
// (the same entry as `lintavo`, offscreen, with the program's own save cadence: the autosave, the
// save after a pause and the rescan all as in use) once per run, with a script that opens the
// document, begins the edit of its first row and types rows as a person does: a word of five
// letters (110 ms a key), Return (which ends the row and adds the next one), and a pause taken in
// turn from 0.3 to 3 s.
//
// For each run, over the typing:
//   - the bytes the process wrote (write_bytes of /proc/self/io) from the typing's start until
//     nothing has been written for 10 s after its end (at most 300 s), per minute of typing;
//   - whole saves: the document's file renamed into place (a new inode), during and after the
//     typing, whoever wrote it; and the store's own whole-file writes of it with their bytes, and
//     the bytes the recovery journal appended;
//   - the file-processing thread's and the sync thread's processor time over the typing's time;
//   - the longest delay of a keystroke: from when the script meant to type it until the editor had
//     taken it, and the longest main-thread stall (the largest lateness of a 5 ms timer);
//   - the memory at the end (resident and peak);
// and beside them one whole-file save of the document (as a quit or a Sync makes it): its file's
// size and its wall time from the request until the file-processing thread has reported it.
//
// Each size is typed paired: once without sync, once with the cloud folder service on an empty
// local folder (as a user gets it by choosing a folder in Preferences; the service's first pass,
// which copies the document there, ends before the typing starts), as many times as asked. The
// table gives each figure without and with sync and the median of the pairs' ratios. A run that
// fails is reported and left out; the other sizes still run.
//
// Goals: at 100,000 rows at most two whole-file writes per minute; at 1,000,000 rows the
// file-processing thread busy at most a tenth of the time. With sync at 100,000 rows: at most
// 600 MB written per minute, at most twice the whole saves of the run without, the sync thread at
// most 15 % of a core, the longest main-thread stall under 100 ms, the memory at most 1.5 times the
// run without sync; at 1,000,000 rows (over the sync cap) at most 1.5 times the bytes of the run
// without.
// Build it optimised (a Release build directory). Arguments: the seconds of typing (60), then the
// row counts, comma-separated (1000,100000,1000000), then "nosync" to leave out the runs with sync
// and "runs=N" for N paired runs of each size (1).
#include "BenchProgram.h"
#include "FileThreadWait.h"
#include "TemporaryHome.h"

#include "app/delegate/LNApplicationMain.h"
#include "model/files/KSFileStamp.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/KSSyncThread.h"
#include "platform/KSUserDefaults.h"
#include "sync/cloudfolder/KSCloudContainer.h"
#include "sync/cloudfolder/KSCloudFolderService.h"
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
#include <QTest>
#include <QTime>
#include <QTimer>

#include <algorithm>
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

// The person at the keyboard, as typesave.py types: five letters of a word, 110 ms apart, Return,
// then a pause taken in turn from these (seconds).
constexpr int kLettersPerWord = 5;
constexpr int kKeyMs = 110;
constexpr double kPauses[] = {0.3, 0.5, 1.5, 0.4, 2.5, 0.6, 1.2, 0.3, 3.0, 0.5, 0.8, 2.0};
// After the typing, the writes count until none has come for this long (at most kWritesEndMs).
constexpr qint64 kQuietMs = 10000;
constexpr qint64 kWritesEndMs = 300000;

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

// The processor time a thread of this process has run, in nanoseconds, as the window bench reads
// it (schedstat); 0 without the thread.
qint64 threadCpuNanoseconds(qint64 tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
    if (tid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    return stat.readAll().split(' ').value(0).toLongLong();
}

// A worker thread's ID, asked of the thread itself.
qint64 threadIDOf(KSWorkerThread &thread)
{
    auto tid = std::make_shared<std::atomic<qint64>>(0);
    thread.performBlock([tid] { *tid = qint64(::syscall(SYS_gettid)); });
    return QTest::qWaitFor([&] { return *tid != 0; }, 10000) ? qint64(*tid) : 0;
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

// What the window bench watches from outside, every 20 ms: the bytes the process has written (and
// when they last grew) and the document's file, whose new inode is a save renamed into place.
class DiskWatch : public QObject
{
public:
    explicit DiskWatch(QString path)
        : m_path(std::move(path))
    {
        m_clock.start();
        m_written = processWrites().first;
        m_inode = inode();
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
    }
    qint64 written() const { return m_written; }
    qint64 renames() const { return m_renames; }
    qint64 quietMs() const { return m_clock.elapsed() - m_lastWriteAt; }
    void look()
    {
        const qint64 written = processWrites().first;
        if (written != m_written) {
            m_written = written;
            m_lastWriteAt = m_clock.elapsed();
        }
        if (const quint64 now = inode(); now != 0 && now != m_inode) {
            m_inode = now;
            ++m_renames;
        }
    }

private:
    quint64 inode() const { return KSFileStamp::ofPath(m_path).value_or(KSFileStamp()).inode; }

    const QString m_path;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_written = 0;
    qint64 m_lastWriteAt = 0;
    quint64 m_inode = 0;
    qint64 m_renames = 0;
};

struct Counters
{
    KSDocumentManager::WriteStatistics saves;
    quint64 journal = 0;
    std::pair<qint64, qint64> process;
    qint64 syncThreadNs = 0;
    qint64 fileThreadNs = 0;

    static Counters now(qint64 syncThread, qint64 fileThread)
    {
        return {KSDocumentManager::instance().writeStatistics(), KSJournalWriter::bytesWritten(), processWrites(),
                threadCpuNanoseconds(syncThread), threadCpuNanoseconds(fileThread)};
    }
};

class Typist : public QObject
{
public:
    Typist(LNProgramParts &parts, QString documentID, int seconds)
        : m_parts(parts)
        , m_documentID(std::move(documentID))
        , m_seconds(seconds)
    {
    }

    void run()
    {
        auto *editor = m_parts.controller.editorViewController();
        BenchProgram::waitForDocuments();
        m_parts.controller.editorPaneProposesDocument(editor, m_documentID);
        LNEditorOutlineViewController *outline = editor->editorOutlineViewController();
        if (!QTest::qWaitFor([&] { return outline->model()->totalItemsCount() > 0; }, 600000))
            qFatal("the document did not open");
        m_parts.window.activateWindow();
        outline->view()->tableView()->setFocus(Qt::OtherFocusReason);
        outline->selectOutlinesWithIDS({outline->model()->itemAtIndex(0)->ID()});
        // A large document shows its rows before it can be edited (its reading still ends): the
        // edit begins as soon as the command is there, as a person's second try would.
        if (!QTest::qWaitFor([&] { return tryBeginEditing(); }, 600000))
            qFatal("the command Begin/End row editing did not become available");
        QTest::qWait(500);
        waitForFirstPass();

        const auto doc = std::dynamic_pointer_cast<KSDocumentInfo>(KSDocumentManager::instance().docByID(m_documentID));
        const QString path = doc ? doc->path() : QString();
        const qint64 syncThread = threadIDOf(KSSyncThread::instance());
        const qint64 fileThread = threadIDOf(KSFileProcessingThread::instance());
        DiskWatch disk(path);
        const StallMeter stalls;
        const Counters before = Counters::now(syncThread, fileThread);
        const qint64 writtenBefore = disk.written();
        QElapsedTimer clock;
        clock.start();
        qint64 longestDelay = 0;
        int words = 0;
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
        while (clock.elapsed() < qint64(m_seconds) * 1000) {
            for (int i = 0; i < kLettersPerWord; ++i) {
                const Qt::Key key = Qt::Key(Qt::Key_A + (kLetters[(words * kLettersPerWord + i) % 26] - 'a'));
                longestDelay = std::max(longestDelay, typeAfter(clock, i == 0 ? 0 : kKeyMs, [&] { keyClick(key); }));
            }
            longestDelay = std::max(longestDelay, typeAfter(clock, kKeyMs, [&] { keyClick(Qt::Key_Return); }));
            QTest::qWait(int(kPauses[words % std::size(kPauses)] * 1000));
            ++words;
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        const Counters typed = Counters::now(syncThread, fileThread);
        const qint64 longestStall = stalls.longestMs();
        keyClick(Qt::Key_Escape);
        // Until nothing has been written for a while: what the typing left to write counts with it.
        (void)QTest::qWaitFor(
            [&] { return disk.quietMs() >= kQuietMs && clock.elapsed() - qint64(seconds * 1000) >= kQuietMs; },
            kWritesEndMs);
        disk.look();
        const qint64 written = disk.written() - writtenBefore, wholeSaves = disk.renames();
        const Counters after = Counters::now(syncThread, fileThread);
        const qint64 residentKB = statusKilobytes("VmRSS"), peakKB = statusKilobytes("VmHWM");

        // A whole-file save as a quit makes it.
        FileThreadWait::drain();
        QElapsedTimer save;
        save.start();
        KSDocumentManager::instance().saveModifiedDocs();
        FileThreadWait::drain();
        const double saveMs = save.nsecsElapsed() / 1e6;
        const qint64 fileBytes = QFileInfo(path).size();

        std::printf("seconds %.1f\nrows %d\ndisk-bytes %lld\nhanded-bytes %lld\nwhole-saves %lld\n"
                    "store-writes %lld\nstore-bytes %lld\nstore-ns %lld\njournal-bytes %llu\n"
                    "sync-thread-ns %lld\nfile-thread-ns %lld\nlongest-key-delay-ms %lld\nlongest-stall-ms %lld\n"
                    "resident-kb %lld\npeak-kb %lld\nsave-bytes %lld\nsave-ms %.1f\n",
                    seconds, words, qlonglong(written), qlonglong(after.process.second - before.process.second),
                    qlonglong(wholeSaves),
                    qlonglong(after.saves.documents - before.saves.documents),
                    qlonglong(after.saves.bytes - before.saves.bytes),
                    qlonglong(after.saves.nanoseconds - before.saves.nanoseconds),
                    qulonglong(after.journal - before.journal), qlonglong(typed.syncThreadNs - before.syncThreadNs),
                    qlonglong(typed.fileThreadNs - before.fileThreadNs), qlonglong(longestDelay),
                    qlonglong(longestStall), qlonglong(residentKB), qlonglong(peakKB), qlonglong(fileBytes), saveMs);
        std::fflush(stdout);
    }

private:
    bool tryBeginEditing()
    {
        ShortcutMenuItem *item = menuItem(m_parts.window.menuBar(), LNShortcutTypeBeginEndRowEditing);
        return KSCommandDispatcher::instance().performMenuItem(item);
    }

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
        (void)QTest::qWaitFor([&] { return copied(m_documentID); }, 60000);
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

using Figures = QHash<QByteArray, double>;

Figures readFigures(const QByteArray &output)
{
    Figures figures;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2)
            figures.insert(words.at(0), words.at(1).toDouble());
    }
    return figures;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kDocumentVariable))
        return runProgram(argc, argv, qEnvironmentVariable(kDocumentVariable),
                          qEnvironmentVariableIntValue(kSecondsVariable));
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    const QList<int> sizes = sizesOf(argc > 2 ? argv[2] : nullptr, {1000, 100000, 1000000}, kFanOut);
    bool withSync = true;
    int runs = 1;
    for (int i = 3; i < argc; ++i) {
        const QByteArray option(argv[i]);
        if (option == "nosync")
            withSync = false;
        else if (option.startsWith("runs="))
            runs = std::max(1, option.mid(5).toInt());
    }

    const TemporaryHome home;
    QProcessEnvironment environment = home.environment();
    home.enter();
    QCoreApplication application(argc, argv);
    std::fprintf(stderr, "writing the documents\n");
    const QStringList ids = makeDocuments(sizes);
    environment.insert(QLatin1String(kSecondsVariable), QString::number(seconds));

    // One run of the program; sync on a fresh, empty cloud folder when cloud is given. Nothing
    // when the run failed (it is reported, and the other runs go on).
    const auto runOnce = [&](const QString &documentID, const QString &cloud) -> std::optional<Figures> {
        KSUserDefaults &settings = KSUserDefaults::standardUserDefaults();
        if (!cloud.isEmpty()) {
            QDir(cloud).removeRecursively();
            QDir().mkpath(cloud);
        }
        settings.setObject(cloud.isEmpty() ? QVariant() : QVariant(cloud), KSCloudContainer::cloudFolderKey);
        // Each run with sync is a first choice of a folder: the cloud account that an earlier run
        // remembered is gone with its folder, which the service would take for a folder that is
        // not the one it was (a drive not mounted) and pause on.
        settings.removeObjectForKey(KSCloudFolderService::accountTokenKey);
        KSUserDefaults::waitForWrites();
        QProcessEnvironment runEnvironment = environment;
        runEnvironment.insert(QLatin1String(kDocumentVariable), documentID);
        if (!cloud.isEmpty())
            runEnvironment.insert(QLatin1String(kCloudVariable), cloud);
        QProcess program;
        program.setProcessEnvironment(runEnvironment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromLocal8Bit(argv[0]));
        if (!program.waitForStarted() || !program.waitForFinished(-1) || program.exitStatus() != QProcess::NormalExit
            || program.exitCode() != 0) {
            std::fprintf(stderr, "the run did not reach its end; its figures are left out\n");
            return std::nullopt;
        }
        return readFigures(program.readAllStandardOutput());
    };

    // Per size, the pairs whose two runs both ended (one run each without sync).
    struct Pair
    {
        Figures plain;
        std::optional<Figures> synced;
    };
    QList<QList<Pair>> pairs(sizes.size());
    for (int run = 0; run < runs; ++run) {
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            std::fprintf(stderr, "run %d: typing into %s rows\n", run + 1, qPrintable(sizeName(sizes.at(i))));
            const std::optional<Figures> plain = runOnce(ids.at(i), {});
            std::optional<Figures> synced;
            if (withSync) {
                std::fprintf(stderr, "run %d: typing into %s rows with the cloud folder service\n", run + 1,
                             qPrintable(sizeName(sizes.at(i))));
                synced = runOnce(ids.at(i), home.path("cloud"));
                if (!synced)
                    continue;
            }
            if (plain)
                pairs[i] << Pair{*plain, synced};
        }
    }

    std::printf("Typing for %d s as a person types (a word of five letters, Return, a pause), measured as the window "
                "bench measures it; %d paired run(s) of each size, the figures of each run%s\n",
                seconds, runs, withSync ? ", without sync and with the cloud folder service on a local folder, and "
                                          "the median of the pairs' ratios" : "");
    using Figure = std::function<double(const Figures &)>;
    const auto perMinute = [](const Figures &run, const char *key) {
        return run.value(key) * 60 / std::max(run.value("seconds"), 1.0);
    };
    const auto share = [](const Figures &run, const char *key) {
        return run.value(key) / 1e9 / std::max(run.value("seconds"), 1.0) * 100;
    };
    struct Row
    {
        const char *name;
        Figure figure;
    };
    const QList<Row> rows = {
        {"rows typed", [](const Figures &run) { return run.value("rows"); }},
        {"MB written per minute of typing", [&](const Figures &run) { return perMinute(run, "disk-bytes") / 1e6; }},
        {"whole saves (document renamed)", [](const Figures &run) { return run.value("whole-saves"); }},
        {"store's whole-file writes", [](const Figures &run) { return run.value("store-writes"); }},
        {"journal kB per minute", [&](const Figures &run) { return perMinute(run, "journal-bytes") / 1e3; }},
        {"file thread share of a core (%)", [&](const Figures &run) { return share(run, "file-thread-ns"); }},
        {"sync thread share of a core (%)", [&](const Figures &run) { return share(run, "sync-thread-ns"); }},
        {"longest main-thread stall (ms)", [](const Figures &run) { return run.value("longest-stall-ms"); }},
        {"longest keystroke delay (ms)", [](const Figures &run) { return run.value("longest-key-delay-ms"); }},
        {"peak memory (MB)", [](const Figures &run) { return run.value("peak-kb") / 1e3; }},
        {"a whole-file save: size (MB)", [](const Figures &run) { return run.value("save-bytes") / 1e6; }},
        {"a whole-file save: time (ms)", [](const Figures &run) { return run.value("save-ms"); }},
    };
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        std::printf("\n%s rows%s\n", qPrintable(sizeName(sizes.at(i))),
                    pairs.at(i).isEmpty() ? ": no run reached its end" : "");
        if (pairs.at(i).isEmpty())
            continue;
        for (const Row &row : rows) {
            std::printf("  %-36s", row.name);
            QList<double> ratios;
            for (const Pair &pair : pairs.at(i)) {
                const double plain = row.figure(pair.plain);
                std::printf(" %10.1f", plain);
                if (pair.synced) {
                    const double synced = row.figure(*pair.synced);
                    std::printf(" / %-10.1f", synced);
                    if (plain > 0)
                        ratios << synced / plain;
                }
            }
            if (withSync)
                std::printf("  ratio %s", ratios.isEmpty() ? "-" : qPrintable(QString::number(median(ratios), 'f', 2)));
            std::printf("\n");
        }
    }

    std::printf("\n");
    const auto goal = [](const QString &what, double value, const char *unit, double limit, bool met) {
        std::printf("%s: %.1f%s (goal %s %.1f%s) %s\n", qPrintable(what), value, unit, met ? "met," : "not met,", limit,
                    unit, met ? "" : "NOT MET");
    };
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        for (qsizetype p = 0; p < pairs.at(i).size(); ++p) {
            const Figures &run = pairs.at(i).at(p).plain;
            const QString tag = QStringLiteral("run %1, %2 rows").arg(p + 1).arg(sizeName(sizes.at(i)));
            if (sizes.at(i) == 100000) {
                const double writes = perMinute(run, "store-writes");
                goal(tag + QStringLiteral(": whole-file writes per minute"), writes, "", 2, writes <= 2.05);
            }
            if (sizes.at(i) == 1000000) {
                const double busy = share(run, "store-ns");
                goal(tag + QStringLiteral(": file thread busy share"), busy, "%", 10, busy <= 10);
            }
            if (!pairs.at(i).at(p).synced)
                continue;
            const Figures &synced = *pairs.at(i).at(p).synced;
            const double bytesRatio = synced.value("disk-bytes") / std::max(run.value("disk-bytes"), 1.0);
            if (sizes.at(i) == 100000) {
                const double written = perMinute(synced, "disk-bytes") / 1e6;
                goal(tag + QStringLiteral(" with sync: MB written per minute"), written, "", 600, written <= 600);
                const double saves = synced.value("whole-saves") / std::max(run.value("whole-saves"), 1.0);
                goal(tag + QStringLiteral(" with sync: whole saves over the run without"), saves, "x", 2, saves <= 2);
                const double sync = share(synced, "sync-thread-ns");
                goal(tag + QStringLiteral(" with sync: sync thread share"), sync, "%", 15, sync <= 15);
                const double stall = synced.value("longest-stall-ms");
                goal(tag + QStringLiteral(" with sync: longest main-thread stall"), stall, " ms", 100, stall < 100);
                const double memory = synced.value("peak-kb") / std::max(run.value("peak-kb"), 1.0);
                goal(tag + QStringLiteral(" with sync: peak memory over the run without"), memory, "x", 1.5, memory <= 1.5);
            }
            if (sizes.at(i) == 1000000)
                goal(tag + QStringLiteral(" with sync: bytes written over the run without"), bytesRatio, "x", 1.5,
                     bytesRatio <= 1.5);
        }
    }
    std::fflush(stdout);
    return 0;
}
