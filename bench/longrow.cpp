// Long-row benchmark: beginning and ending the edit of a row whose title is 1 MB, 5 MB and 50 MB
// of text (sentences, a web address in every tenth, no line feed), in the program itself.
// The benchmark writes one document per size through the store into a temporary home (the long
// row between two short ones), then starts itself again as the program (the same entry as
// `lintavo`, offscreen), once per run, with a script that opens each document, selects the long
// row and, as a user would through the menu's command (Return):
//   - begins editing it (and notes whether the caret is in sight), types a character at the end,
//     then five letters and five Backspaces one key at a time, and ends the edit;
// and, for each, measures the wall time from the command until the main thread's event loop has
// been idle for 0.3 s (the end of its last work), and the main thread's longest stall meanwhile
// (the longest gap between two ticks of a 1 ms timer: how long the window did not answer).
// Each figure is paired with its floor in the same run: beginning and ending the edit with putting
// the same text into a text document once (QTextDocument::setPlainText, which copies it and lays
// nothing out), the least that editing a text in a text view costs; the keys with one key typed the
// same way into a plain QPlainTextEdit holding the same text as one paragraph, shown, the size of
// the program's window (the slowest key's time and the longest stall of the keys, each against the
// plain edit's key). The ratios are medians of the runs' own ratios, printed beside their
// goals. For reference, the first run also times giving a plain QPlainTextEdit the text (up to
// 5 MB: it lays the whole paragraph out).
// The program's peak memory is read after each document (VmHWM of /proc/self/status).
// At the end of each run the longest row is edited again, a character typed, and the program sent
// SIGTERM while the row is still being edited: it must end within 10 s and its last save must hold
// the character, which the benchmark checks on disk.
// Build it optimised (a Release build directory). Arguments: the number of runs (3), then the
// sizes in MB, comma-separated (1,5,50).
#include "BenchProgram.h"
#include "BenchLoop.h"
#include "TemporaryHome.h"

#include "app/delegate/LNApplicationMain.h"
#include "app/delegate/LNWindow.h"
#include "app/window/LNSplitView.h"
#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "store/KSDocumentManager.h"
#include "store/journal/KSJournalWriter.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/editor/LNEditorOutlineView.h"
#include "views/kit/LNShortcutType.h"
#include "views/panes/LNEditorViewController.h"
#include "views/table/KSTableView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace BenchLoop;

constexpr char kChildVariable[] = "LINTAVO_BENCH_LONGROW_DOCUMENTS";
constexpr int kQuietMs = 300;
constexpr qsizetype kLongestReferenceText = 5 * 1024 * 1024;

QString longText(qsizetype megabytes)
{
    static const QString words = QStringLiteral(
        "Pack the tent, the stove and two days of food, and leave the route with someone at home. ");
    static const QString address = QStringLiteral("Check the weather at www.example.org before leaving. ");
    const qsizetype size = megabytes * 1024 * 1024;
    QString text;
    text.reserve(size + address.size());
    for (int sentence = 0; text.size() < size; ++sentence)
        text += sentence % 10 == 9 ? address : words;
    text.truncate(size);
    return text;
}

QString documentTitle(int megabytes)
{
    return QStringLiteral("A row of %1 MB").arg(megabytes);
}

// One document per size, written through a store of its own; their IDs.
QStringList makeDocuments(const QList<int> &sizes)
{
    return BenchProgram::write(sizes, [](DMDocument &document, int megabytes) {
        document.setTitle(documentTitle(megabytes));
        for (const QString &title : {QStringLiteral("Before"), longText(megabytes), QStringLiteral("After")}) {
            auto row = KSTreeItem::create<DMDocumentInnerObject>();
            row->setTitle(title);
            document.context()->addChild(row);
        }
    });
}

// The title of the middle row of the document, as its file holds it.
QString savedLongTitle(const QString &documentID)
{
    KSDocumentManager store(KSDocumentManager::Timing{std::chrono::hours(1), std::chrono::hours(1)});
    store.setDocumentFactory(std::make_shared<DMDocumentsFactory>());
    store.scanDocumentsFolder();
    if (!QTest::qWaitFor([&] { return !store.isLoading(); }, 600000))
        return {};
    for (const KSTreeItemPtr &item : store.rawData()->allElementsArrayWithRoot(false)) {
        const auto document = std::dynamic_pointer_cast<DMDocument>(item);
        if (!document || document->ID() != documentID || !document->loadContent())
            continue;
        const auto row = std::dynamic_pointer_cast<DMDocumentInnerObject>(document->context()->childAtIndex(1));
        return row ? row->title() : QString();
    }
    return {};
}

qint64 peakMemoryKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// ---- inside the program --------------------------------------------------------------------------

// From a command on: when the program last worked (an event delivered to anything but the
// benchmark's own timers), and the longest time the event loop did not come round (the longest gap
// between two ticks of a 1 ms timer, less the 1 ms).
class Watch : public QObject
{
public:
    Watch()
    {
        benchObjects().insert(&m_tick);
        m_tick.setTimerType(Qt::PreciseTimer);
        connect(&m_tick, &QTimer::timeout, this, [this] { lap(); });
        m_tick.start(1);
        m_clock.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~Watch() override { benchObjects().remove(&m_tick); }

    void restart()
    {
        m_start = m_lastWork = m_lastTick = m_clock.nsecsElapsed();
        m_longestGap = 0;
    }
    void noteWork() { m_lastWork = m_clock.nsecsElapsed(); }
    bool quietFor(int milliseconds) const { return m_clock.nsecsElapsed() - m_lastWork > milliseconds * 1000000LL; }
    double wallMs() const { return double(m_lastWork - m_start) / 1e6; }
    double longestStallMs() const { return std::max(0.0, double(m_longestGap) / 1e6 - 1.0); }

protected:
    bool eventFilter(QObject *watched, QEvent *) override
    {
        if (!benchObjects().contains(watched))
            m_lastWork = m_clock.nsecsElapsed();
        return false;
    }

private:
    void lap()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestGap = std::max(m_longestGap, now - m_lastTick);
        m_lastTick = now;
    }

    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_start = 0;
    qint64 m_lastWork = 0;
    qint64 m_lastTick = 0;
    qint64 m_longestGap = 0;
};

class Script
{
public:
    Script(LNProgramParts &parts, const QStringList &ids, bool reference)
        : m_parts(parts)
        , m_ids(ids)
        , m_reference(reference)
    {
    }

    // Prints, per document (counted from 0):
    //   figure <document> <name> <ms>
    void run()
    {
        BenchProgram::dismissLaunchOffer(m_parts.window);
        for (qsizetype document = 0; document < m_ids.size(); ++document)
            measure(document);
        terminateWhileEditing();
    }

private:
    LNEditorOutlineViewController *outline() const
    {
        return m_parts.controller.editorViewController()->editorOutlineViewController();
    }
    LNEditorOutlineView *view() const { return m_parts.controller.editorViewController()->editorOutlineView(); }
    std::shared_ptr<DMDocumentInnerObject> longRow() const
    {
        return std::dynamic_pointer_cast<DMDocumentInnerObject>(outline()->model()->itemAtIndex(1));
    }

    void print(qsizetype document, const char *name, double value)
    {
        std::printf("figure %lld %s %.3f\n", qlonglong(document), name, value);
        std::fflush(stdout);
    }

    void open(const QString &id)
    {
        m_parts.controller.editorPaneProposesDocument(m_parts.controller.editorViewController(), id);
        if (!runUntil([&] {
                return m_parts.controller.selectedDocument() && m_parts.controller.selectedDocument()->ID() == id
                       && outline()->model()->totalItemsCount() == 3;
            }))
            qFatal("the document did not open");
        m_parts.window.activateWindow();
        view()->tableView()->setFocus(Qt::OtherFocusReason);
        outline()->selectOutlinesWithIDS({longRow()->ID()});
        runUntil([this] { return m_watch.quietFor(kQuietMs); }, 1200000);
    }

    void perform(LNShortcutType type) { BenchProgram::perform(m_parts.window.menuBar(), type); }

    // The command's wall time to the end of its work, and the longest stall meanwhile. Under
    // `perf record -D -1 --control=fifo:PATH`, with LINTAVO_BENCH_PERF_FIFO=PATH and
    // LINTAVO_BENCH_PERF_STEP=begin, type or end, only that command is recorded.
    std::pair<double, double> timed(const char *name, const std::function<void()> &command)
    {
        const QString fifo = qEnvironmentVariable("LINTAVO_BENCH_PERF_FIFO");
        const bool recorded = !fifo.isEmpty() && qEnvironmentVariable("LINTAVO_BENCH_PERF_STEP") == QLatin1String(name);
        const auto control = [&fifo](const char *word) {
            if (FILE *file = std::fopen(qPrintable(fifo), "w")) {
                std::fputs(word, file);
                std::fclose(file);
            }
        };
        runUntil([this] { return m_watch.quietFor(kQuietMs); }, 1200000);
        if (recorded)
            control("enable\n");
        m_watch.restart();
        command();
        m_watch.noteWork();
        runUntil([this] { return m_watch.quietFor(kQuietMs); }, 1200000);
        if (recorded)
            control("disable\n");
        return {m_watch.wallMs(), m_watch.longestStallMs()};
    }

    static double floorMs(const QString &text)
    {
        QElapsedTimer clock;
        clock.start();
        QTextDocument document;
        document.setPlainText(text);
        return double(clock.nsecsElapsed()) / 1e6;
    }

    static double plainTextEditMs(const QString &text)
    {
        QPlainTextEdit edit;
        edit.resize(800, 400);
        edit.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        edit.setPlainText(text);
        edit.repaint();
        QApplication::processEvents();
        return double(clock.nsecsElapsed()) / 1e6;
    }

    // The keys the row is typed, each to the end of its work: five letters at the end, then as many
    // Backspaces. The slowest key's time and the longest stall among them.
    std::pair<double, double> typeKeys(const char *name)
    {
        double slowest = 0;
        double longestStall = 0;
        for (int key = 0; key < 10; ++key) {
            const auto one = timed(name, [key] {
                QTest::keyClick(QApplication::focusWidget(), key < 5 ? Qt::Key(Qt::Key_A + key) : Qt::Key_Backspace);
            });
            slowest = std::max(slowest, one.first);
            longestStall = std::max(longestStall, one.second);
        }
        return {slowest, longestStall};
    }

    // One key typed the same way into a plain text edit holding the same text as one paragraph,
    // shown in a window the size of the program's, the caret at the end (it lays the paragraph out
    // whole at each key: most of a minute at 50 MB).
    std::pair<double, double> plainKey(const QString &text)
    {
        QPlainTextEdit edit;
        edit.resize(m_parts.window.size());
        edit.setPlainText(text);
        edit.show();
        edit.activateWindow();
        edit.setFocus(Qt::OtherFocusReason);
        runUntil([&edit] { return QApplication::focusWidget() == &edit; }, 10000);
        QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
        const auto key = timed("key-floor", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_A); });
        if (edit.document()->characterCount() != text.size() + 2)
            qFatal("the plain text edit did not type the key");
        return key;
    }

    // Whether the caret of the title being edited is in sight: inside its view, and that place
    // inside the outline's.
    bool caretShown() const
    {
        const auto *edit = qobject_cast<const QPlainTextEdit *>(QApplication::focusWidget());
        if (!edit)
            return false;
        const QPoint caret = edit->cursorRect().center();
        const QWidget *outline = view()->tableView()->viewport();
        return edit->viewport()->rect().contains(caret)
               && outline->rect().contains(edit->viewport()->mapTo(outline, caret));
    }

    void measure(qsizetype document)
    {
        open(m_ids.at(document));
        const QString title = longRow()->title();
        std::fprintf(stderr, "%s\n", qPrintable(documentTitle(int(title.size() / (1024 * 1024)))));
        print(document, "floor", floorMs(title));
        const auto plain = plainKey(title);
        print(document, "key-floor", plain.first);
        print(document, "key-floor-stall", plain.second);
        if (m_reference && title.size() <= kLongestReferenceText)
            print(document, "plain-text-edit", plainTextEditMs(title));
        open(m_ids.at(document));  // the outline has the keys again

        const auto begin = timed("begin", [this] { perform(LNShortcutTypeBeginEndRowEditing); });
        if (!view()->isTitleEditing())
            qFatal("the row is not being edited");
        print(document, "begin", begin.first);
        print(document, "begin-stall", begin.second);
        print(document, "caret-shown", caretShown() ? 1 : 0);
        const quint64 journaled = KSJournalWriter::bytesWritten();
        const auto typed = timed("type", [] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        });
        print(document, "type", typed.first);
        print(document, "type-stall", typed.second);
        // Keys one at a time at the end, as into the plain text edit.
        const auto keys = typeKeys("key");
        print(document, "key-max", keys.first);
        print(document, "key-max-stall", keys.second);
        // What the recovery journal wrote for the eleven keys (each recorded half a second after it).
        runFor(1000);
        print(document, "keys-journal-KB", double(KSJournalWriter::bytesWritten() - journaled) / 1024);
        print(document, "caret-shown-typing", caretShown() ? 1 : 0);
        const auto end = timed("end", [this] { perform(LNShortcutTypeBeginEndRowEditing); });
        if (view()->isTitleEditing() || longRow()->title() != title + QLatin1Char('x'))
            qFatal("the edit did not end with the character typed");
        print(document, "end", end.first);
        print(document, "end-stall", end.second);
        print(document, "peak-memory-MB", double(peakMemoryKB()) / 1024);
        std::fprintf(stderr, "  begin %.1f ms (stall %.1f), type %.1f ms, end %.1f ms (stall %.1f)\n", begin.first,
                     begin.second, typed.first, end.first, end.second);
    }

    // The longest row edited, a character typed, and SIGTERM sent while the edit is still open.
    void terminateWhileEditing()
    {
        open(m_ids.constLast());
        perform(LNShortcutTypeBeginEndRowEditing);
        runUntil([this] { return view()->isTitleEditing() && m_watch.quietFor(kQuietMs); });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z);
        std::printf("terminating\n");
        std::fflush(stdout);
        ::raise(SIGTERM);
    }

    LNProgramParts &m_parts;
    QStringList m_ids;
    bool m_reference;
    Watch m_watch;
};

int runProgram(int argc, char **argv, const QStringList &ids, bool reference)
{
    return LNApplicationMain(argc, argv, [ids, reference](LNProgramParts &parts) {
        // A blinking caret would keep the event loop from ever being idle while a title is edited.
        QApplication::setCursorFlashTime(0);
        QTimer::singleShot(0, &parts.window, [&parts, ids, reference] {
            // Runs until SIGTERM ends the program.
            auto *script = new Script(parts, ids, reference);
            script->run();
        });
    });
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        const QStringList ids = qEnvironmentVariable(kChildVariable).split(QLatin1Char(','));
        return runProgram(argc, argv, ids, qEnvironmentVariableIsSet("LINTAVO_BENCH_LONGROW_REFERENCE"));
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QList<int> sizes = BenchProgram::sizesOf(argc > 2 ? argv[2] : nullptr, {1, 5, 50}, 1);

    const TemporaryHome home;
    QProcessEnvironment environment = home.environment();
    // Only the saves the script asks for: the autosave and the rescan are put off beyond the run.
    for (const char *name : {"LINTAVO_AUTOSAVE_INTERVAL_MS", "LINTAVO_QUIET_SAVE_INTERVAL_MS", "LINTAVO_RESCAN_INTERVAL_MS"})
        environment.insert(QLatin1String(name), QString::number(24 * 3600 * 1000));
    home.enter();

    QCoreApplication application(argc, argv);
    std::fprintf(stderr, "writing the documents\n");
    const QStringList ids = makeDocuments(sizes);
    environment.insert(QLatin1String(kChildVariable), ids.join(QLatin1Char(',')));

    // figures[name][document] over the runs
    QMap<QByteArray, QList<QList<double>>> figures;
    QList<QList<double>> terminations;  // seconds from SIGTERM to the end, per run
    for (int run = 0; run < runs; ++run) {
        std::fprintf(stderr, "run %d\n", run + 1);
        // Every run starts as the first: no settings, so the document the last run opened (the
        // longest row's) is not opened at the launch.
        QDir(home.path("config")).removeRecursively();
        QDir().mkpath(home.path("config"));
        QProcessEnvironment runEnvironment = environment;
        if (run == 0)
            runEnvironment.insert(QStringLiteral("LINTAVO_BENCH_LONGROW_REFERENCE"), QStringLiteral("1"));
        QProcess program;
        program.setProcessEnvironment(runEnvironment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromLocal8Bit(argv[0]));
        QElapsedTimer sinceSignal;
        QByteArray output;
        if (!program.waitForStarted())
            qFatal("the program did not start");
        while (program.state() != QProcess::NotRunning) {
            program.waitForReadyRead(100);
            output += program.readAllStandardOutput();
            if (!sinceSignal.isValid() && output.contains("terminating\n"))
                sinceSignal.start();
        }
        output += program.readAllStandardOutput();
        const double ended = sinceSignal.isValid() ? double(sinceSignal.elapsed()) / 1000 : qQNaN();
        for (const QByteArray &line : output.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.value(0) != "figure" || words.size() != 4)
                continue;
            QList<QList<double>> &byDocument = figures[words.at(2)];
            byDocument.resize(sizes.size());
            byDocument[words.at(1).toInt()] << words.at(3).toDouble();
        }
        const QString saved = savedLongTitle(ids.constLast());
        const bool kept = saved.endsWith(QLatin1Char('z'));
        std::fprintf(stderr, "SIGTERM while editing: ended after %.2f s (exit status %d), the last save %s\n", ended,
                     program.exitCode(), kept ? "holds the typed character" : "DOES NOT hold the typed character");
        terminations << QList<double>{ended, kept ? 1.0 : 0.0};
    }

    // Each figure's median, and the median of each run's figure over its floor.
    std::printf("Medians of %d runs (ms; memory in MB)\n%-30s", runs, "");
    for (const int size : sizes)
        std::printf(" %10d MB", size);
    std::printf("\n");
    for (const char *name : {"floor", "plain-text-edit", "begin", "begin-stall", "caret-shown", "type", "type-stall",
                             "key-floor", "key-floor-stall", "key-max", "key-max-stall", "keys-journal-KB",
                             "caret-shown-typing", "end",
                             "end-stall", "peak-memory-MB"}) {
        std::printf("%-30s", name);
        for (qsizetype document = 0; document < sizes.size(); ++document)
            std::printf(" %13.1f", median(figures.value(name).value(document)));
        std::printf("\n");
    }
    struct Ratio
    {
        const char *name;
        const char *floor;
        double goal;  // 0: none
    };
    std::printf("Median of the runs' ratios (per run: the figure over its floor; each run's after the medians)\n");
    QStringList perRun;
    for (const Ratio &ratio : {Ratio{"begin", "floor", 0}, Ratio{"end", "floor", 1.0}, Ratio{"key-max", "key-floor", 0},
                               Ratio{"key-max-stall", "key-floor-stall", 1.2}}) {
        std::printf("%-30s", qPrintable(QStringLiteral("%1 / %2").arg(QLatin1String(ratio.name), QLatin1String(ratio.floor))));
        for (qsizetype document = 0; document < sizes.size(); ++document) {
            const QList<double> values = figures.value(ratio.name).value(document);
            const QList<double> under = figures.value(ratio.floor).value(document);
            QList<double> ratios;
            QString runs = QStringLiteral("  %1 / %2, %3 MB:").arg(QLatin1String(ratio.name), QLatin1String(ratio.floor))
                               .arg(sizes.at(document));
            for (qsizetype run = 0; run < std::min(values.size(), under.size()); ++run) {
                ratios << values.at(run) / std::max(under.at(run), 0.01);
                runs += QStringLiteral(" %1").arg(ratios.constLast(), 0, 'f', 2);
            }
            perRun << runs;
            std::printf(" %13.2f", median(ratios));
        }
        if (ratio.goal > 0)
            std::printf("   (goal at most %.1f)", ratio.goal);
        std::printf("\n");
    }
    for (const QString &line : std::as_const(perRun))
        std::printf("%s\n", qPrintable(line));
    QList<double> ended;
    bool allKept = true;
    for (const QList<double> &run : std::as_const(terminations)) {
        ended << run.value(0);
        allKept = allKept && run.value(1) == 1.0;
    }
    std::printf("SIGTERM while editing the %d MB row: the program ended after %.2f s (median); the last save held "
                "the typed character in %s\n",
                sizes.constLast(), median(ended), allKept ? "every run" : "NOT every run");
    return 0;
}
