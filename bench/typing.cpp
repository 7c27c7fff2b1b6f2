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
// Goals: at 100,000 rows at most two whole-file writes per minute; at 1,000,000 rows the
// file-processing thread busy at most a tenth of the time.
// Build it optimised (a Release build directory). Arguments: the seconds of typing (60), then the
// row counts, comma-separated (1000,100000,1000000).
#include "BenchProgram.h"
#include "FileThreadWait.h"
#include "TemporaryHome.h"

#include "app/delegate/LNApplicationMain.h"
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
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace BenchProgram;

constexpr char kDocumentVariable[] = "LINTAVO_BENCH_TYPING_DOCUMENT";
constexpr char kSecondsVariable[] = "LINTAVO_BENCH_TYPING_SECONDS";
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

struct Counters
{
    KSDocumentManager::WriteStatistics saves;
    quint64 journal = 0;
    std::pair<qint64, qint64> process;

    static Counters now()
    {
        return {KSDocumentManager::instance().writeStatistics(), KSJournalWriter::bytesWritten(), processWrites()};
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

        const Counters before = Counters::now();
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
        const Counters after = Counters::now();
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
                    "disk-bytes %lld\nhanded-bytes %lld\nlongest-key-delay-ms %lld\nsave-bytes %lld\nsave-ms %.1f\n",
                    seconds, words, qlonglong(after.saves.documents - before.saves.documents),
                    qlonglong(after.saves.bytes - before.saves.bytes),
                    qlonglong(after.saves.nanoseconds - before.saves.nanoseconds),
                    qulonglong(after.journal - before.journal),
                    qlonglong(after.process.first - before.process.first),
                    qlonglong(after.process.second - before.process.second), qlonglong(longestDelay),
                    qlonglong(fileBytes), saveMs);
        std::fflush(stdout);
    }

private:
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

    const TemporaryHome home;
    QProcessEnvironment environment = home.environment();
    home.enter();
    QCoreApplication application(argc, argv);
    std::fprintf(stderr, "writing the documents\n");
    const QStringList ids = makeDocuments(sizes);
    environment.insert(QLatin1String(kSecondsVariable), QString::number(seconds));

    std::printf("Typing for %d s with the program's own save cadence (per minute of typing where marked)\n", seconds);
    std::printf("%-40s", "");
    for (const int size : sizes)
        std::printf(" %12s", qPrintable(sizeName(size)));
    std::printf("\n");
    QList<QHash<QByteArray, double>> runs;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        std::fprintf(stderr, "typing into %s rows\n", qPrintable(sizeName(sizes.at(i))));
        environment.insert(QLatin1String(kDocumentVariable), ids.at(i));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromLocal8Bit(argv[0]));
        if (!program.waitForStarted() || !program.waitForFinished(-1) || program.exitCode() != 0) {
            std::fprintf(stderr, "the program did not run to its end\n");
            return 1;
        }
        runs << readFigures(program.readAllStandardOutput());
    }
    const auto row = [&](const char *name, const std::function<double(const QHash<QByteArray, double> &)> &figure,
                         const char *format) {
        std::printf("%-40s", name);
        for (const auto &run : runs)
            std::printf(format, figure(run));
        std::printf("\n");
    };
    const auto perMinute = [](const QHash<QByteArray, double> &run, const char *key) {
        return run.value(key) * 60 / std::max(run.value("seconds"), 1.0);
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
    row("longest keystroke delay (ms)", [](const auto &run) { return run.value("longest-key-delay-ms"); }, " %12.0f");
    row("a whole-file save: size (MB)", [](const auto &run) { return run.value("save-bytes") / 1e6; }, " %12.2f");
    row("a whole-file save: time (ms)", [](const auto &run) { return run.value("save-ms"); }, " %12.1f");
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const auto &run = runs.at(i);
        if (sizes.at(i) == 100000) {
            const double writes = run.value("whole-writes") * 60 / std::max(run.value("seconds"), 1.0);
            std::printf("whole-file writes per minute at 100k rows: %.1f (goal <= 2) %s\n", writes,
                        writes <= 2.05 ? "met" : "NOT MET");
        }
        if (sizes.at(i) == 1000000) {
            const double share = run.value("whole-ns") / 1e9 / std::max(run.value("seconds"), 1.0);
            std::printf("file thread busy share at 1M rows: %.1f%% (goal <= 10%%) %s\n", share * 100,
                        share <= 0.1 ? "met" : "NOT MET");
        }
    }
    std::fflush(stdout);
    return 0;
}
