// Program benchmark: the commands of the editor and the saves of the store on outlines of 1,000,
// 10,000, 100,000 and 1,000,000 rows, in the program itself. The benchmark writes the documents
// through the store into a temporary home (rows ten to a parent, level by level, so six levels at
// a million rows; titles and notes of mixed length; every row collapsed), then starts itself again
// as the program (the same entry as `lintavo`, offscreen), once per run, with a script that opens
// each document in turn and, as a user would:
//   - edits a row as soon as the document's rows show and, once the edit's repaint is done, saves
//     (as a quit would), timing the save and the whole from opening the document;
//   - runs each command through its menu item or key: expand all, select the next row, begin row
//     editing, type a character, end row editing, add a row, indent, outdent, move up, check,
//     delete a row, select all, paste 1,000 lines, collapse all, and after each that changes the
//     outline its Undo and its Redo (a last Undo, not timed, leaves the outline as it was);
//   - edits a row and saves again, a later save.
//
// For every command two figures: the main thread's processor time from the command until its
// event loop has been idle for 0.8 s (the command, the deferred steps it starts, the layout and
// the painting, but not the waits in between), and the wall time from the command to the end of
// the last work of the main thread before that quiet (what the user waits for: deferred steps,
// their timed delays, such as the 0.2 s before a title is edited, and the repaints included). The
// caret does not blink, so that an edited title leaves the loop idle. For every save: its wall
// time from the request until the file-processing thread has written it and reported back, and
// the main thread's longest stall meanwhile (the longest gap between two ticks of a 1 ms timer,
// less the 1 ms). The autosave, and the save that follows a second without changes, are put off
// beyond the run: the saves are the script's. Left on, the save a second after each command's
// change would fall into the next command's figures (its snapshot and report on the main thread,
// the whole document written beside it), which the saves' own figures measure already. The
// folder's rescan (once a minute in use) is put off too, and timed on its own after the later
// save, as the store takes in what it read with the document open.
//
// Each run is a fresh program, which first runs the script on a small outline, untimed; the
// figures are medians of the runs, and the ratios medians of the runs' own ratios.
//
// Opening a document is timed both ways a user meets it, beside its floor, a bare expat pass (its
// handlers only count) over the part of the document's file before its base version, read in
// slices as the program reads it, timed in the same loop as the open it is paired with:
//   - at launch: before the script's program, each run starts the program once for each document
//     with it as the document open last, and times its rows painted from the program's start, the
//     main thread's longest stall from the start of the event loop until then, and the processor
//     time of the check of the file's base version that follows the load (none for a file this
//     program wrote), and its resident memory once that check is over. It does so a second time
//     with the file copied in place, as another computer's file comes: a file the program has no
//     record of. The check's floor is a bare expat pass over the base version alone, in processor
//     time. Goals: the check within twice its floor, and the memory after it at most 10% over the
//     same outline opened as the program's own file.
//   - from the list: the script opens each document as the documents list does, and times its
//     rows painted and the main thread's longest stall meanwhile.
// Goal of both: rows painted within 1.5 times the floor, in every run.
// A third argument "opens" leaves out the commands and the saves; "saves" leaves out the launches
// and the commands (the later save then follows the first without commands between them).
//
// Search and the expanded open, after the rest (a third argument "search": these alone): the
// script opens each document, opens the editor's search bar and types a word a letter at a time,
// each once the last one's results are complete, then empties the field; for each letter the
// main thread's processor time until its loop is quiet, its longest stall, and the wall time from
// the key until the result list is complete, beside its floor, a bare pass of the text over the
// rows' titles and notes; and the main thread's time and longest stall from the opening of the bar
// until it is quiet (the bar has the rows walked meanwhile). Then it opens the same outline saved
// with every row expanded, and times the main thread's longest stall until it is quiet, beside the
// longest stall of the open of the outline saved collapsed. Goals: at most 50 ms of the main
// thread a letter at 100,000 rows; at 1,000,000 no stall over 100 ms and the results within a
// second of the key; no stall of the expanded open over 100 ms.
//
// Expand all and collapse all, and the Undo and Redo of each, are also timed as the window meets
// them: the main thread's longest stall from the command until its loop is quiet, and the wall time
// from the command until the table, holding every row the command shows, has painted. A third
// argument "expansion" opens each document from the list and runs these six commands alone.
//
// Goals: commands on one row (and their undo and redo) take at most twice the main thread's time
// at 1,000,000 rows that they take at 1,000, and under 50 ms; expand all and collapse all (and the
// other commands on every row) at most 12 times from 100,000 to 1,000,000 rows, expand all of
// 1,000,000 rows under 2 s; expand all, collapse all and their undo and redo at 1,000,000 rows stall
// the main thread at most 100 ms and have their last row painted within 2 s; the longest stall of a
// save under 16 ms at 100,000 rows and under 50 ms at 1,000,000; the save right after opening under
// 1.5 times a later save.
// Build it optimised (a Release build directory). Arguments: the number of runs (3), then the row
// counts, comma-separated (1000,10000,100000,1000000).
#include "BenchProgram.h"
#include "BenchLoop.h"
#include "TemporaryHome.h"

#include "app/delegate/LNApplicationMain.h"
#include "app/delegate/LNWindow.h"
#include "app/window/LNSplitView.h"
#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "model/archive/KSArch.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMSettingsForDevice.h"
#include "model/files/KSFileManager.h"
#include "store/KSDocumentManager.h"
#include "store/journal/KSRecoveryJournal.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/editor/LNEditorOutlineView.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/LNShortcutType.h"
#include "views/kit/ShortcutMenuItem.h"
#include "views/panes/LNEditorViewController.h"
#include "views/search/LNSearchView.h"
#include "views/table/KSTableView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <expat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <time.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

namespace {

using namespace BenchProgram;
using namespace BenchLoop;

constexpr char kChildVariable[] = "LINTAVO_BENCH_PROGRAM_DOCUMENTS";
constexpr char kLaunchVariable[] = "LINTAVO_BENCH_PROGRAM_LAUNCH";
constexpr char kOpensOnlyVariable[] = "LINTAVO_BENCH_PROGRAM_OPENS_ONLY";
constexpr char kExpandedVariable[] = "LINTAVO_BENCH_PROGRAM_EXPANDED";
constexpr char kSearchOnlyVariable[] = "LINTAVO_BENCH_PROGRAM_SEARCH_ONLY";
constexpr char kExpansionOnlyVariable[] = "LINTAVO_BENCH_PROGRAM_EXPANSION_ONLY";
constexpr char kSavesOnlyVariable[] = "LINTAVO_BENCH_PROGRAM_SAVES_ONLY";
constexpr int kPastedLines = 1000;
// A small outline runs the script first, untimed: the program's first commands pay for what it
// sets up once (fonts, text layouts, the editor's cells), which no size should be charged for.
constexpr int kWarmUpRows = 1000;
constexpr int kQuietMs = 800;  // the event loop idle this long ends a command
constexpr int kEditQuietMs = 300;  // the edit before a save has ended (its repaint, its deferred steps)

// ---- the documents -------------------------------------------------------------------------------

QString documentTitle(int rows)
{
    return QStringLiteral("Outline of %1 rows").arg(rows);
}

// Writes the documents through a store of its own into the home's documents folder; their IDs.
QStringList makeDocuments(const QList<int> &sizes)
{
    return BenchProgram::write(QList<int>{kWarmUpRows} + sizes, [](DMDocument &document, int rows) {
        document.setTitle(documentTitle(rows));
        document.setShowCheckBox(true);  // Check Selected Rows needs them
        fillRows(document.context(), rows);
    });
}

// The same outlines saved with every row expanded, for the expanded open; their IDs.
QStringList makeExpandedDocuments(const QList<int> &sizes)
{
    return BenchProgram::write(sizes, [](DMDocument &document, int rows) {
        document.setTitle(documentTitle(rows) + QStringLiteral(", expanded"));
        fillRows(document.context(), rows);
        document.context()->expandAll();
    });
}

// Copies a folder's files and subfolders into another, made as needed.
void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir())
            copyFolder(entry.filePath(), target);
        else
            QFile::copy(entry.filePath(), target);
    }
}

// ---- the floor of an open -------------------------------------------------------------------------

// The calling thread's processor time, in nanoseconds.
qint64 threadTime()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// What a floor is timed in: an open's wall time, or a check's processor time.
enum class Clock { Wall, Processor };

// Where the document file's base version starts (its size when it has none).
qint64 baseVersionOffset(const QString &path)
{
    static const QByteArray opening = "\n\t<BaseVersion>";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    constexpr qint64 kChunk = qint64(1) << 24;
    for (qint64 at = 0; at < file.size(); at += kChunk - opening.size()) {
        file.seek(at);
        const qsizetype found = file.read(kChunk).indexOf(opening);
        if (found >= 0)
            return at + found + 1;
    }
    return file.size();
}

// A bare expat pass over the bytes [from, to) of the document's file, read in slices of 64 KiB as
// the program reads a file: its handlers only count. In milliseconds.
double bareExpatPassMs(const QString &path, qint64 from, qint64 to, Clock clock = Clock::Wall)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !file.seek(from))
        return qQNaN();
    QElapsedTimer wall;
    wall.start();
    const qint64 started = threadTime();
    qint64 events = 0;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &events);
    XML_SetElementHandler(
        parser, [](void *events, const XML_Char *, const XML_Char **) { ++*static_cast<qint64 *>(events); },
        [](void *events, const XML_Char *) { ++*static_cast<qint64 *>(events); });
    XML_SetCharacterDataHandler(parser, [](void *events, const XML_Char *, int) { ++*static_cast<qint64 *>(events); });
    constexpr int kSlice = 1 << 16;
    for (qint64 at = from; at < to;) {
        void *buffer = XML_GetBuffer(parser, kSlice);
        const qint64 length = file.read(static_cast<char *>(buffer), std::min<qint64>(kSlice, to - at));
        if (length <= 0 || XML_ParseBuffer(parser, int(length), XML_FALSE) != XML_STATUS_OK)
            break;
        at += length;
    }
    XML_ParserFree(parser);
    return (clock == Clock::Wall ? wall.nsecsElapsed() : threadTime() - started) / 1e6;
}

// The floor of an open: a bare pass over the part of the file before its base version.
double bareExpatPassMs(const QString &path)
{
    return bareExpatPassMs(path, 0, baseVersionOffset(path));
}

// The floor of the check of a base version: a bare pass over the base version alone, in processor
// time, the least that a check which tokenizes it once costs (none for a file without one).
double bareBasePassMs(const QString &path)
{
    const qint64 begin = baseVersionOffset(path);
    static const QByteArray closing = "</BaseVersion>";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || begin >= file.size())
        return 0;
    // The base version is the root's last child: its end is near the file's end.
    const qint64 tail = std::min<qint64>(file.size() - begin, 4096);
    file.seek(file.size() - tail);
    const qsizetype found = file.read(tail).lastIndexOf(closing);
    if (found < 0)
        return qQNaN();
    return bareExpatPassMs(path, begin, file.size() - tail + found + closing.size(), Clock::Processor);
}

// ---- inside the program: how busy the main thread is ---------------------------------------------

// The main thread's processor time from a command on, and when its last stretch of work ended:
// a turn of the event loop (from one wait to the next) that delivered any event to the program,
// rather than to the benchmark's own timers.
//
// The time the thread is charged while it waits for events (from the loop's last word before the
// wait to the first thing it does after) is left out: no code of the program runs then, yet on a
// virtual machine a wake-up after a wait is charged in proportion to the memory the process has
// touched (tens of milliseconds per 0.8 s of waiting at a million rows, a program doing nothing
// but wait with as much memory shows the same), which is the host's cost, not the program's.
class WorkClock : public QObject
{
public:
    WorkClock()
    {
        m_clock.start();
        QCoreApplication::instance()->installEventFilter(this);
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (std::exchange(m_worked, false))
                m_lastWork = now();
            m_waitStartCpu = threadTime();
        });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { endWait(); });
        restart();
    }

    qint64 now() const { return m_clock.nsecsElapsed(); }
    void restart()
    {
        m_startCpu = threadTime();
        m_waitCpu = 0;
        m_waitStartCpu = -1;
        m_start = m_lastWork = now();
        m_worked = false;
    }
    // Work done outside the event loop (the benchmark's own call of a command).
    void noteWork() { m_lastWork = now(); }
    // The thread's processor time since restart, less what it was charged while waiting.
    double busyMs() const { return double(threadTime() - m_startCpu - m_waitCpu) / 1e6; }
    // What the thread was charged while waiting since restart.
    double waitingMs() const { return double(m_waitCpu) / 1e6; }
    // From restart to the end of the last stretch of work.
    double wallMs() const { return double(m_lastWork - m_start) / 1e6; }
    bool quietFor(int milliseconds) const { return now() - m_lastWork > qint64(milliseconds) * 1000000; }

protected:
    bool eventFilter(QObject *watched, QEvent *) override
    {
        // After a wait, the loop's first word is an event it delivers (a timer's) or its next turn.
        endWait();
        // Noted as it begins too: a loop kept busy by steps that follow one another does not wait
        // between them, and would otherwise look quiet from the first of them on.
        if (!benchObjects().contains(watched)) {
            m_worked = true;
            m_lastWork = now();
        }
        return false;
    }

private:
    void endWait()
    {
        if (m_waitStartCpu < 0)
            return;
        m_waitCpu += threadTime() - std::exchange(m_waitStartCpu, -1);
    }

    QElapsedTimer m_clock;
    qint64 m_startCpu = 0;      // processor time
    qint64 m_waitCpu = 0;       // processor time charged while waiting, since restart
    qint64 m_waitStartCpu = -1; // processor time when the wait under way began
    qint64 m_start = 0;         // wall time
    qint64 m_lastWork = 0;      // wall time
    bool m_worked = false;      // in the turn of the loop under way
};

// With LINTAVO_BENCH_STALL_TRACE set, what the main thread's event loop did during a stall: each
// event it delivered (to what, of which type) and each wait, with the time from each to the next,
// so that the longest stall of a save can be pinned on what ran in it.
class StallTrace : public QObject
{
public:
    explicit StallTrace(const QElapsedTimer &clock)
        : m_clock(clock)
    {
        QCoreApplication::instance()->installEventFilter(this);
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { note("(wait)", 0); });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { note("(awake)", 0); });
    }

    // Prints what happened between `from` and `to` (nanoseconds of the clock) that took 1 ms or more.
    void print(qint64 from, qint64 to) const
    {
        for (qsizetype at = 0; at < m_records.size(); ++at) {
            const Record &record = m_records.at(at);
            const qint64 next = at + 1 < m_records.size() ? m_records.at(at + 1).time : to;
            if (record.time < from || record.time > to || next - record.time < 1000000)
                continue;
            std::fprintf(stderr, "    +%.1f ms: %.1f ms in %s (event %d)\n", double(record.time - from) / 1e6,
                         double(next - record.time) / 1e6, record.what.constData(), record.type);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        note(watched->metaObject()->className(), int(event->type()));
        return false;
    }

private:
    struct Record
    {
        qint64 time;
        QByteArray what;
        int type;
    };
    void note(const char *what, int type) { m_records.append({m_clock.nsecsElapsed(), what, type}); }

    const QElapsedTimer &m_clock;
    QList<Record> m_records;
};

// The longest time the main thread's event loop did not come round while it ran: the longest gap
// between two ticks of a 1 ms timer, less the 1 ms.
class StallWatch
{
public:
    // A tick of `tickMs`: a longer one costs the main thread less where its processor time is
    // measured meanwhile.
    explicit StallWatch(int tickMs = 1)
        : m_tickMs(tickMs)
    {
        benchObjects().insert(&m_tick);
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { lap(); });
        m_clock.start();
        if (qEnvironmentVariableIsSet("LINTAVO_BENCH_STALL_TRACE"))
            m_trace = std::make_unique<StallTrace>(m_clock);
        m_last = m_clock.nsecsElapsed();
        m_tick.start(tickMs);
    }
    ~StallWatch() { benchObjects().remove(&m_tick); }

    double longestMs()
    {
        lap();
        if (m_trace)
            m_trace->print(m_longestFrom, m_longestFrom + m_longest);
        return std::max(0.0, double(m_longest) / 1e6 - m_tickMs);
    }

private:
    void lap()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestFrom = m_last;
        }
        m_last = now;
    }

    int m_tickMs = 1;
    QTimer m_tick;
    QElapsedTimer m_clock;
    std::unique_ptr<StallTrace> m_trace;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestFrom = 0;
};

// When the editor has painted rows of the document: the end of the first paint of its rows view
// while its outline shows that document's rows.
class RowsPainted : public QObject
{
public:
    RowsPainted(LNSplitView &controller, const QString &documentID)
        : m_controller(controller)
        , m_documentID(documentID)
    {
        viewport()->installEventFilter(this);
    }
    ~RowsPainted() override { viewport()->removeEventFilter(this); }

    bool arePainted() const { return m_painted; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted && showsRows())
            QTimer::singleShot(0, this, [this] { m_painted = true; });
        return false;
    }

private:
    QWidget *viewport() const
    {
        return m_controller.editorViewController()->editorOutlineView()->tableView()->viewport();
    }
    bool showsRows() const
    {
        const LNFileEditorOutlineViewModel *model = m_controller.editorViewController()->editorModel();
        const std::shared_ptr<DMDocument> shown = model->ownerDocument();
        return shown && shown->ID() == m_documentID && model->totalItemsCount() > 0;
    }

    LNSplitView &m_controller;
    QString m_documentID;
    bool m_painted = false;
};

// When the rows a command leaves are all in the editor's table and painted: the end of the first
// paint of the table once `finished` holds and the table has as many rows as the outline's model.
class AllRowsPainted : public QObject
{
public:
    AllRowsPainted(QAbstractItemView *table, const KSOutlineViewModel *model, std::function<bool()> finished)
        : m_table(table)
        , m_model(model)
        , m_finished(std::move(finished))
    {
        m_clock.start();
        m_table->viewport()->installEventFilter(this);
    }
    ~AllRowsPainted() override { m_table->viewport()->removeEventFilter(this); }

    // From the command; NaN while not painted.
    double paintedMs() const { return m_paintedMs; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && m_finished()
            && m_table->model()->rowCount() == m_model->totalItemsCount()) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] { m_paintedMs = m_clock.nsecsElapsed() / 1e6; });
        }
        return false;
    }

private:
    QAbstractItemView *m_table;
    const KSOutlineViewModel *m_model;
    std::function<bool()> m_finished;
    QElapsedTimer m_clock;
    bool m_seen = false;
    double m_paintedMs = qQNaN();
};

// The program's resident memory once the checks of base versions are over, in MB: what it holds of
// what the open and the check freed, as the program leaves it (the memory it gives back itself,
// the benchmark gives back nothing). Read a moment after the last check, which gives back what it
// freed as it ends.
double residentAfterChecksMB()
{
    runUntil([] { return false; }, 200, 20);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return qQNaN();
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return qQNaN();
}

// The processor time of the checks of base versions, summed on the file-processing thread.
class BaseCheckTime
{
public:
    BaseCheckTime()
    {
        KSArch::setBaseCheckObserver([this](KSArch::BaseCheckEvent event) {
            if (event == KSArch::BaseCheckEvent::Started)
                m_started = threadTime();
            else
                m_total += threadTime() - m_started;
        });
    }
    ~BaseCheckTime() { KSArch::setBaseCheckObserver({}); }
    double ms() const { return m_total.load() / 1e6; }

private:
    qint64 m_started = 0;  // on the file thread
    std::atomic<qint64> m_total = 0;
};

// ---- inside the program: the script --------------------------------------------------------------

// The commands, in the order they are run; those marked one-row are on one row.
struct Command
{
    const char *name;
    bool oneRow;
};

const Command kCommands[] = {
    {"expand all", false},      {"  undo", false},          {"  redo", false},
    {"select a row", true},     {"begin editing", true},    {"type a character", true},
    {"end editing", true},      {"  undo", true},           {"  redo", true},
    {"add a row", true},        {"  undo", true},           {"  redo", true},
    {"indent", true},           {"  undo", true},           {"  redo", true},
    {"outdent", true},          {"  undo", true},           {"  redo", true},
    {"move up", true},          {"  undo", true},           {"  redo", true},
    {"check", true},            {"  undo", true},           {"  redo", true},
    {"delete a row", true},     {"  undo", true},           {"  redo", true},
    {"select all", false},      {"paste 1000 lines", false}, {"  undo", false},
    {"  redo", false},          {"collapse all", false},    {"  undo", false},
    {"  redo", false},
};
constexpr int kCommandCount = int(std::size(kCommands));

// The figures of one save.
struct Save
{
    double wall;   // from the request until it was written and reported
    double stall;  // the main thread's longest stall meanwhile
};

// The commands that change every row's expansion, as the window meets them.
struct Expansion
{
    double stall;    // the main thread's longest stall from the command until its loop was quiet
    double painted;  // from the command until the table, holding every row it shows, had painted
};
// The commands timed so, by their number.
const int kExpansionCommands[] = {0, 1, 2, 31, 32, 33};
constexpr int kExpansionCommandCount = int(std::size(kExpansionCommands));

// The saves of one document: right after it opened, and later.
enum SaveFigure {
    OpenPainted, OpenStall, OpenFloor, OpenToFirstSave, FirstSave, FirstSaveStall, LaterSave, LaterSaveStall, Rescan,
    RescanStall, SaveFigureCount
};
const char *const kSaveFigureNames[SaveFigureCount] = {
    "open: rows painted", "  its longest stall", "  its floor", "open to first save done", "first save",
    "  its longest stall", "later save", "  its longest stall", "rescan of the folder", "  its longest stall",
};

class Bench
{
public:
    Bench(LNProgramParts &parts, const QStringList &documentIDs)
        : m_parts(parts)
        , m_documentIDs(documentIDs)
    {
    }

    // One run: the warm-up outline (the first of the documents), then every other document,
    // every command. Prints a line per figure on standard output, documents counted from the first
    // after the warm-up:
    //   command <document> <command> <processor ms> <wall ms>
    //   expansion <document> <command> <longest stall ms> <all rows painted ms>
    //   save <document> <figure> <ms>
    void run()
    {
        dismissLaunchOffer();
        std::fprintf(stderr, "warming up\n");
        const bool expansionOnly = qEnvironmentVariableIsSet(kExpansionOnlyVariable);
        if (expansionOnly) {
            openFromList(m_documentIDs.first());
            runExpansion(m_documentIDs.first());
        } else {
            openAndSave(m_documentIDs.first());
            runCommands(m_documentIDs.first());
            editAndSave();
        }
        m_warmingUp = false;
        if (expansionOnly) {
            for (qsizetype document = 0; document + 1 < m_documentIDs.size(); ++document) {
                openFromList(m_documentIDs.at(document + 1));
                runExpansion(m_documentIDs.at(document + 1));
                printExpansion(document);
            }
            return;
        }
        const QStringList expandedIDs =
            qEnvironmentVariable(kExpandedVariable).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (qEnvironmentVariableIsSet(kSearchOnlyVariable)) {
            runSearchAndExpandedOpen(expandedIDs);
            return;
        }
        const bool opensOnly = qEnvironmentVariableIsSet(kOpensOnlyVariable);
        const bool savesOnly = qEnvironmentVariableIsSet(kSavesOnlyVariable);
        for (qsizetype document = 0; document + 1 < m_documentIDs.size(); ++document) {
            const QString id = m_documentIDs.at(document + 1);
            if (opensOnly) {
                const Open open = openFromList(id);
                std::printf("save %lld %d %.3f\nsave %lld %d %.3f\nsave %lld %d %.3f\n", qlonglong(document),
                            int(OpenPainted), open.painted, qlonglong(document), int(OpenStall), open.stall,
                            qlonglong(document), int(OpenFloor), open.floor);
                std::fflush(stdout);
                continue;
            }
            const QList<double> saves = openAndSave(id);
            const QList<std::pair<double, double>> commands =
                savesOnly ? QList<std::pair<double, double>>() : runCommands(id);
            QList<double> figures = saves;
            // The commands make changes that the recovery journal cannot record (rows pasted, moved
            // as a whole), after which the autosave writes the whole file rather than leave the
            // edit to the journal.
            if (KSRecoveryJournal *journal = KSDocumentManager::instance().recoveryJournal(); journal && savesOnly)
                journal->requireWholeSave(id);
            const Save later = editAndSave();
            const Save scan = rescan();
            figures << later.wall << later.stall << scan.wall << scan.stall;
            for (qsizetype command = 0; command < commands.size(); ++command)
                std::printf("command %lld %lld %.3f %.3f\n", qlonglong(document), qlonglong(command),
                            commands[command].first, commands[command].second);
            for (int figure = 0; figure < SaveFigureCount; ++figure)
                std::printf("save %lld %d %.3f\n", qlonglong(document), figure, figures.value(figure, qQNaN()));
            if (!savesOnly)
                printExpansion(document);
            std::fflush(stdout);
        }
        if (!opensOnly && !savesOnly)
            runSearchAndExpandedOpen(expandedIDs);
    }

private:
    void printExpansion(qsizetype document)
    {
        for (const int command : kExpansionCommands)
            std::printf("expansion %lld %d %.3f %.3f\n", qlonglong(document), command, m_expansion[command].stall,
                        m_expansion[command].painted);
        std::fflush(stdout);
    }

    LNEditorOutlineViewController *outline() const
    {
        return m_parts.controller.editorViewController()->editorOutlineViewController();
    }
    LNEditorOutlineView *view() const { return m_parts.controller.editorViewController()->editorOutlineView(); }
    KSOutlineViewModel *model() const { return outline()->model(); }

    void dismissLaunchOffer()
    {
        BenchProgram::dismissLaunchOffer(m_parts.window);
    }

    // ---- saves -----------------------------------------------------------------------------------

    // A change to save: the first row's title, one character longer or shorter. Returns once the
    // main thread has done the work the edit started (the row's repaint), as before any save of
    // the store: the autosave waits for the outline to be quiet, and a quit closes the window
    // first. The save's stall is the save's own.
    void editFirstRow()
    {
        const auto row = std::dynamic_pointer_cast<DMDocumentInnerObject>(model()->itemAtIndex(0));
        if (!row)
            qFatal("no row to edit");
        const QString title = row->title();
        m_clock.restart();
        row->setTitle(title.endsWith(QLatin1Char('!')) ? title.chopped(1) : title + QLatin1Char('!'));
        m_clock.noteWork();
        runUntil([this] { return m_clock.quietFor(kEditQuietMs); }, 600000, 1);
        std::fprintf(stderr, "  %-18s %9.1f ms of the main thread\n", "the edit", m_clock.busyMs());
    }

    // Saves as the autosave does (its copy of the rows in steps, then the pass), and waits until
    // the file-processing thread has written the save and its report has come back.
    Save save()
    {
        return storeWork([](KSDocumentManager &store) { store.autosave(); },
                         [](const KSDocumentManager &store) { return !store.isSaving(); }, "save");
    }

    // The scan of the documents folder that the store makes once a minute, the document open and
    // saved, until the store has taken in what it read.
    Save rescan()
    {
        const Save figures = storeWork([](KSDocumentManager &store) { store.scanDocumentsFolder(); },
                                       [](const KSDocumentManager &store) { return !store.isLoading(); }, "scan");
        std::fprintf(stderr, "  %-18s %9.1f ms, longest stall %.1f ms\n", "rescan", figures.wall, figures.stall);
        return figures;
    }

    // The store's work from its start until it is done, with the main thread's longest stall.
    Save storeWork(const std::function<void(KSDocumentManager &)> &start,
                   const std::function<bool(const KSDocumentManager &)> &done, const char *what)
    {
        StallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        KSDocumentManager &store = KSDocumentManager::instance();
        start(store);
        if (!runUntil([&] { return done(store); }, 600000, 1))
            std::fprintf(stderr, "  the %s did not end\n", what);
        return Save{clock.nsecsElapsed() / 1e6, stalls.longestMs()};
    }

    Save editAndSave()
    {
        runUntil([this] { return m_clock.quietFor(300); });
        editFirstRow();
        const Save figures = save();
        std::fprintf(stderr, "  %-18s %9.1f ms, longest stall %.1f ms\n", "later save", figures.wall, figures.stall);
        return figures;
    }

    // Opens the document as the documents list does, after the floor of that open: its rows
    // painted and the main thread's longest stall meanwhile.
    struct Open
    {
        double painted;
        double stall;
        double floor;
    };
    Open openFromList(const QString &documentID)
    {
        const auto node = std::dynamic_pointer_cast<KSDocumentInfo>(KSDocumentManager::instance().docByID(documentID));
        const double floor = node ? bareExpatPassMs(node->path()) : qQNaN();
        const RowsPainted painted(m_parts.controller, documentID);
        StallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        m_parts.controller.editorPaneProposesDocument(m_parts.controller.editorViewController(),
                                                      documentID);
        if (!runUntil([&] { return painted.arePainted(); }, 600000, 1))
            qFatal("the document did not open");
        const Open open{clock.nsecsElapsed() / 1e6, stalls.longestMs(), floor};
        std::fprintf(stderr, "  %-18s %9.1f ms to rows painted, longest stall %.1f ms, floor %.1f ms\n",
                     "open from the list", open.painted, open.stall, open.floor);
        return open;
    }

    // Opens the document from the list and, as soon as its rows are painted, changes a row and
    // saves.
    QList<double> openAndSave(const QString &documentID)
    {
        QElapsedTimer clock;
        clock.start();
        const Open open = openFromList(documentID);
        editFirstRow();
        const Save first = save();
        const double whole = clock.nsecsElapsed() / 1e6;
        std::fprintf(stderr, "  %-18s %9.1f ms, first save %.1f ms, longest stall %.1f ms\n", "open and save", whole,
                     first.wall, first.stall);
        return {open.painted, open.stall, open.floor, whole, first.wall, first.stall};
    }

    // ---- commands --------------------------------------------------------------------------------

    // The main thread's processor time and the wall time from the command until the event loop
    // had been idle for a while, in milliseconds. With `finished` (what holds once the command has
    // shown all it shows), also the main thread's longest stall meanwhile and the time until the
    // table, with every row, had painted (m_expansion).
    std::pair<double, double> timed(const std::function<void()> &command, const std::function<bool()> &finished = {})
    {
        runUntil([this] { return m_clock.quietFor(300); });
        const Command &timedCommand = kCommands[m_step % kCommandCount];
        // Under callgrind (started with --instr-atstart=no and LINTAVO_BENCH_CALLGRIND set), each
        // one-row command's instructions land in a dump of their own, named after the outline's size.
        const bool profiled = timedCommand.oneRow && qEnvironmentVariableIsSet("LINTAVO_BENCH_CALLGRIND");
        if (profiled) {
            // Switching the instrumentation off would zero the counts of every thread: it stays on
            // from the first command, and each command's counts start from zero.
            CALLGRIND_START_INSTRUMENTATION;
            CALLGRIND_ZERO_STATS;
        }
        // Under `perf record -D -1 --control=fifo:PATH`, with LINTAVO_BENCH_PERF_FIFO=PATH, only the
        // one-row commands on outlines of more than 100,000 rows are recorded; with
        // LINTAVO_BENCH_PERF_COMMANDS=N,M,... set too, the commands of those numbers (from 0, expand
        // all) alone, on outlines of any size but the warm-up's.
        const QString perfFifo = qEnvironmentVariable("LINTAVO_BENCH_PERF_FIFO");
        const QStringList perfCommands =
            qEnvironmentVariable("LINTAVO_BENCH_PERF_COMMANDS").split(QLatin1Char(','), Qt::SkipEmptyParts);
        const bool perfed = !perfFifo.isEmpty() && !m_warmingUp
                            && (!perfCommands.isEmpty()
                                    ? perfCommands.contains(QString::number(m_step % kCommandCount))
                                    : timedCommand.oneRow && rows() > 100000);
        const auto perfControl = [&perfFifo](const char *word) {
            if (FILE *fifo = std::fopen(qPrintable(perfFifo), "w")) {
                std::fputs(word, fifo);
                std::fclose(fifo);
            }
        };
        if (perfed)
            perfControl("enable\n");
        // A tick of 5 ms: the stalls that matter are tens of milliseconds, and a finer one would
        // charge the command's processor time for the watch.
        std::optional<StallWatch> stalls;
        std::optional<AllRowsPainted> painted;
        if (finished) {
            stalls.emplace(5);
            painted.emplace(view()->tableView(), model(), finished);
        }
        m_clock.restart();
        command();
        m_clock.noteWork();
        runUntil([this] { return m_clock.quietFor(kQuietMs); }, 600000, 50);
        if (finished) {
            m_expansion[m_step % kCommandCount] = Expansion{stalls->longestMs(), painted->paintedMs()};
            std::fprintf(stderr, "  %-18s longest stall %.1f ms, all rows painted %.1f ms\n", "", stalls->longestMs(),
                         painted->paintedMs());
        }
        if (perfed)
            perfControl("disable\n");
        if (profiled) {
            const QByteArray name = QByteArray::number(rows()) + '-' + QByteArray::number(m_step) + '-'
                                    + QByteArray(timedCommand.name).trimmed().replace(' ', '-');
            CALLGRIND_DUMP_STATS_AT(name.constData());
        }
        const std::pair<double, double> figures{m_clock.busyMs(), m_clock.wallMs()};
        std::fprintf(stderr, "  %-18s %9.1f ms busy %9.1f ms wall %9.1f ms charged while waiting\n",
                     kCommands[m_step++ % kCommandCount].name, figures.first, figures.second, m_clock.waitingMs());
        return figures;
    }

    void perform(LNShortcutType type)
    {
        ShortcutMenuItem *item = menuItem(m_parts.window.menuBar(), type);
        // As its key or a click on it does: validated on the spot, then carried out as one command.
        if (!KSCommandDispatcher::instance().performMenuItem(item))
            std::fprintf(stderr, "  \"%s\" is not available now (the focus on %s, %lld rows selected)\n",
                         qPrintable(item->text()),
                         QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing",
                         qlonglong(view()->countOfSelectedRows()));
    }

    void focusOutline()
    {
        m_parts.window.activateWindow();
        view()->tableView()->setFocus(Qt::OtherFocusReason);
    }

    void selectRow(const QString &id)
    {
        focusOutline();
        outline()->selectOutlinesWithIDS({id});
        view()->scrollSelectedRowToVisibleRect();
        runFor(300);
    }

    // A row in the middle of the expanded outline, at the third level or deeper, after a sibling,
    // without rows below it.
    QString middleRow() const
    {
        for (qsizetype row = model()->totalItemsCount() / 2; row < model()->totalItemsCount(); ++row) {
            const KSTreeItemPtr item = model()->itemAtIndex(row);
            const KSTreeItemPtr parent = item->parent();
            if (item->level() >= 3 && item->totalChildCount() == 0 && parent && parent->totalChildAtIndex(0) != item)
                return item->ID();
        }
        qFatal("no row to work on");
    }

    void check(bool holds, const char *what)
    {
        if (!holds)
            std::fprintf(stderr, "  the command did not do what it should: %s\n", what);
    }

    qsizetype rows() const { return model()->totalItemsCount(); }
    qsizetype levelOf(const QString &id) const
    {
        const KSTreeItemPtr item = model()->itemById(id);
        return item ? item->level() : -1;
    }
    qsizetype rowOf(const QString &id) const { return model()->indexesArrayWithIDSArray({id}).value(0, -1); }

    using Figures = QList<std::pair<double, double>>;

    // One command with its Undo and Redo, each timed, and a last Undo that is not. With
    // `watchRows`, each is also timed as the window meets it (stall, all rows painted).
    void withUndo(Figures &figures, const std::function<void()> &command, const std::function<bool()> &done,
                  const std::function<bool()> &undone, const char *name, bool watchRows = false)
    {
        const auto watched = [watchRows](const std::function<bool()> &finished) {
            return watchRows ? finished : std::function<bool()>();
        };
        figures << timed(command, watched(done));
        check(done(), name);
        focusOutline();
        figures << timed([this] { perform(LNShortcutTypeUndo); }, watched(undone));
        check(undone(), "undo");
        focusOutline();
        figures << timed([this] { perform(LNShortcutTypeRedo); }, watched(done));
        check(done(), "redo");
        focusOutline();
        perform(LNShortcutTypeUndo);
        runUntil([&] { return undone(); }, 60000);
    }

    // The open document, checked to be the one asked for, with the keys in its outline: its rows in
    // all and those shown (it opens collapsed). The commands are timed from the first again.
    std::pair<qsizetype, qsizetype> startCommands(const QString &documentID)
    {
        m_step = 0;
        const qsizetype size = m_parts.controller.selectedDocument()->context()->totalSubElementsCount();
        std::fprintf(stderr, "%lld rows\n", qlonglong(size));
        if (m_parts.controller.selectedDocument()->ID() != documentID)
            qFatal("another document is open");
        focusOutline();
        return {size, rows()};
    }

    Figures runCommands(const QString &documentID)
    {
        Figures figures;
        const auto [size, collapsed] = startCommands(documentID);

        changeAllExpansion(figures, LNShortcutTypeExpandAll, size, collapsed);  // the rest works on the whole outline

        const QString id = middleRow();
        const auto titleOf = [this, id] {
            const auto row = std::dynamic_pointer_cast<DMDocumentInnerObject>(model()->itemById(id));
            return row ? row->title() : QString();
        };
        const QString title = titleOf();
        selectRow(id);
        // The next row, by its key, as a user moves down the outline.
        const qsizetype selected = rowOf(id);
        figures << timed([] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); });
        check(view()->currentSelectedRowsArray() == QList<qsizetype>{selected + 1}, "select a row");
        selectRow(id);
        figures << timed([this] { perform(LNShortcutTypeBeginEndRowEditing); });
        check(view()->isTitleEditing(), "begin editing");
        figures << timed([] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_X); });
        figures << timed([this] { perform(LNShortcutTypeBeginEndRowEditing); });
        check(titleOf() == title + QLatin1Char('x'), "end editing");
        focusOutline();
        figures << timed([this] { perform(LNShortcutTypeUndo); });
        check(titleOf() == title, "undo of the edit");
        figures << timed([this] { perform(LNShortcutTypeRedo); });
        check(titleOf() == title + QLatin1Char('x'), "redo of the edit");
        perform(LNShortcutTypeUndo);
        runUntil([&] { return titleOf() == title; }, 60000);

        const qsizetype all = rows();
        selectRow(id);
        withUndo(
            figures,
            [this] {
                perform(LNShortcutTypeAddNewRow);
                // The new row's title is edited; the user leaves it empty.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            },
            [&] { return rows() == all + 1; }, [&] { return rows() == all; }, "add a row");

        const qsizetype level = levelOf(id);
        selectRow(id);
        withUndo(figures, [this] { perform(LNShortcutTypeIncreaseIndent); }, [&] { return levelOf(id) == level + 1; },
                 [&] { return levelOf(id) == level; }, "indent");
        selectRow(id);
        withUndo(figures, [this] { perform(LNShortcutTypeDecreaseIndent); }, [&] { return levelOf(id) == level - 1; },
                 [&] { return levelOf(id) == level; }, "outdent");
        const qsizetype position = rowOf(id);
        selectRow(id);
        withUndo(figures, [this] { perform(LNShortcutTypeMoveUp); }, [&] { return rowOf(id) < position; },
                 [&] { return rowOf(id) == position; }, "move up");
        const auto checked = [this, id] {
            const auto row = std::dynamic_pointer_cast<DMDocumentInnerObject>(model()->itemById(id));
            return row && row->completionState() == DMCompletionStateChecked;
        };
        selectRow(id);
        withUndo(figures, [this] { perform(LNShortcutTypeCheckUncheckSelectedRows); }, checked,
                 [&] { return !checked(); }, "check");
        selectRow(id);
        withUndo(figures, [this] { perform(LNShortcutTypeDelete); }, [&] { return rows() == all - 1; },
                 [&] { return rows() == all; }, "delete a row");

        focusOutline();
        figures << timed([this] { perform(LNShortcutTypeSelectAll); });
        check(view()->countOfSelectedRows() == all, "select all");

        QStringList lines;
        for (int line = 0; line < kPastedLines; ++line)
            lines << BenchRows::title(line);
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
        selectRow(id);
        withUndo(figures, [this] { perform(LNShortcutTypePaste); }, [&] { return rows() == all + kPastedLines; },
                 [&] { return rows() == all; }, "paste");

        focusOutline();
        changeAllExpansion(figures, LNShortcutTypeCollapseAll, collapsed, all);  // the document is left as it began
        if (figures.size() != kCommandCount)
            qFatal("%lld figures for %d commands", qlonglong(figures.size()), kCommandCount);
        return figures;
    }

    // Expand all and collapse all alone, each with its Undo and Redo, as runCommands times them.
    void runExpansion(const QString &documentID)
    {
        Figures figures;
        const auto [size, collapsed] = startCommands(documentID);
        changeAllExpansion(figures, LNShortcutTypeExpandAll, size, collapsed);
        focusOutline();
        m_step = kExpansionCommands[3];
        changeAllExpansion(figures, LNShortcutTypeCollapseAll, collapsed, size);
    }

    // Expand all or collapse all, timed with its Undo and Redo, from `before` rows shown to `after`;
    // the outline is left as the command made it.
    void changeAllExpansion(Figures &figures, LNShortcutType command, qsizetype after, qsizetype before)
    {
        withUndo(figures, [this, command] { perform(command); }, [&] { return rows() == after; },
                 [&] { return rows() == before; },
                 command == LNShortcutTypeExpandAll ? "expand all" : "collapse all", true);
        perform(LNShortcutTypeRedo);
        runUntil([&] { return rows() == after; }, 60000);
    }

    // ---- search and the expanded open ------------------------------------------------------------

public:
    // The word typed into the search field, a letter at a time; the last figure is the field
    // emptied again, which ends the search.
    static constexpr char kSearchWord[] = "plan";
    static constexpr int kSearchSteps = int(sizeof(kSearchWord) - 1) + 1;

    // The search and the expanded open of each document after the warm-up's, with
    // `expandedIDs` the same outlines saved expanded. Prints, documents counted from the first
    // after the warm-up:
    //   search <document> <letter> <main thread ms> <longest stall> <key to results ms>
    //          <report to results ms> <floor ms>
    //   expanded <document> <longest stall> <collapsed open's longest stall> <rows painted ms>
    void runSearchAndExpandedOpen(const QStringList &expandedIDs)
    {
        for (qsizetype document = 0; document + 1 < m_documentIDs.size(); ++document) {
            openFromList(m_documentIDs.at(document + 1));
            searchLetters(document);
            if (document < expandedIDs.size())
                openExpanded(document, m_documentIDs.at(document + 1), expandedIDs.at(document));
            std::fflush(stdout);
        }
    }

private:
    // The rows' titles and notes, for the search's floor.
    static void collectTexts(const KSTreeItemPtr &item, QList<std::pair<QString, QString>> &texts)
    {
        for (qsizetype child = 0; child < item->totalChildCount(); ++child) {
            const KSTreeItemPtr row = item->totalChildAtIndex(child);
            if (const auto inner = std::dynamic_pointer_cast<DMDocumentInnerObject>(row))
                texts.append({inner->title(), inner->notes()});
            collectTexts(row, texts);
        }
    }

    // The floor of a search: a bare pass of the text over every row's title and note, as the
    // search compares them, in milliseconds.
    static double bareSearchMs(const QList<std::pair<QString, QString>> &texts, const QString &text)
    {
        QElapsedTimer clock;
        clock.start();
        qsizetype found = 0;
        for (const auto &[title, notes] : texts)
            found += title.contains(text, Qt::CaseInsensitive) || notes.contains(text, Qt::CaseInsensitive);
        const double ms = clock.nsecsElapsed() / 1e6;
        if (found < 0)
            qFatal("impossible");
        return ms;
    }

    static void perfControl(const char *word)
    {
        const QString fifoPath = qEnvironmentVariable("LINTAVO_BENCH_PERF_FIFO");
        if (!word || fifoPath.isEmpty())
            return;
        if (FILE *fifo = std::fopen(qPrintable(fifoPath), "w")) {
            std::fputs(word, fifo);
            std::fclose(fifo);
        }
    }

    // Opens the search bar and types the word a letter at a time, each once the last one's results
    // are complete and the main thread quiet, then empties the field. For each: the main thread's
    // processor time until its loop is quiet, its longest stall, the wall time from the key until
    // the result list is complete (the field's report comes 0.5 s after the last key), and the
    // floor, timed right after.
    void searchLetters(qsizetype document)
    {
        QList<std::pair<QString, QString>> texts;
        collectTexts(m_parts.controller.selectedDocument()->context(), texts);
        focusOutline();
        runUntil([this] { return m_clock.quietFor(300); });
        {
            // The bar walks the rows a search shows while it waits for the text: what that costs.
            StallWatch stalls(5);
            m_clock.restart();
            perform(LNShortcutTypeSearch);
            runFor(300);
            runUntil([this] { return m_clock.quietFor(kQuietMs); }, 600000, 50);
            std::fprintf(stderr, "  search bar opened %9.1f ms busy, longest stall %.1f ms\n", m_clock.busyMs(),
                         stalls.longestMs());
        }
        auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        if (!field)
            qFatal("the search field has not the focus");
        LNSearchView *bar = nullptr;
        for (QObject *above = field->parent(); above && !bar; above = above->parent())
            bar = qobject_cast<LNSearchView *>(above);
        if (!bar)
            qFatal("the search field is in no search bar");
        const QString word = QString::fromLatin1(kSearchWord);
        for (int step = 0; step < kSearchSteps; ++step) {
            const bool clearing = step == word.size();
            const QString text = clearing ? QString() : word.left(step + 1);
            runUntil([this] { return m_clock.quietFor(300); });
            StallWatch stalls(5);
            QElapsedTimer clock;
            m_clock.restart();
            clock.start();
            // Under `perf record -D -1 --control=fifo:PATH` with LINTAVO_BENCH_PERF_FIFO=PATH, one
            // letter's search alone is recorded: the first, or the one LINTAVO_BENCH_PERF_LETTER
            // numbers (from 0).
            const bool perfed = step == qEnvironmentVariableIntValue("LINTAVO_BENCH_PERF_LETTER");
            perfControl(perfed ? "enable\n" : nullptr);
            if (clearing)
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, clearing ? Qt::Key_Backspace : Qt::Key(Qt::Key_A + (word.at(step).unicode() - 'a')));
            m_clock.noteWork();
            // When the field reported the text, the search began; it ends when the model says its
            // results are in. Followed by their signals rather than looked at every millisecond,
            // which would charge the wait's half second with the benchmark's own turns.
            double reported = qQNaN();
            double results = qQNaN();
            {
                QEventLoop loop;
                const auto endIfFound = [&] {
                    if (qIsNaN(reported) || model()->filteredString() != text || model()->isFindingResults())
                        return;
                    results = clock.nsecsElapsed() / 1e6;
                    loop.quit();
                };
                const QMetaObject::Connection reports =
                    QObject::connect(bar, &LNSearchView::searchStringReported, &loop, [&] {
                        if (model()->filteredString() == text && qIsNaN(reported))
                            reported = clock.nsecsElapsed() / 1e6;
                        endIfFound();
                    });
                const QMetaObject::Connection found =
                    QObject::connect(model(), &KSOutlineViewModel::searchResultsUpdated, &loop, endIfFound);
                QTimer::singleShot(600000, &loop, [] { qFatal("the search did not end"); });
                loop.exec();
                QObject::disconnect(reports);
                QObject::disconnect(found);
            }
            perfControl(perfed ? "disable\n" : nullptr);
            runUntil([this] { return m_clock.quietFor(kQuietMs); }, 600000, 50);
            const double busy = m_clock.busyMs();
            const double stall = stalls.longestMs();
            const double floor = clearing ? qQNaN() : bareSearchMs(texts, text);
            std::fprintf(stderr,
                         "  search \"%s\" %9.1f ms busy, longest stall %.1f ms, results in %.1f ms (%.1f ms after the "
                         "report), floor %.1f ms, %lld results\n",
                         qPrintable(text), busy, stall, results, results - reported, floor,
                         qlonglong(model()->searchResultsCount()));
            std::printf("search %lld %d %.3f %.3f %.3f %.3f %.3f\n", qlonglong(document), step, busy, stall, results,
                        results - reported, floor);
        }
        QTest::keyClick(field, Qt::Key_Escape);
        runUntil([this] { return m_clock.quietFor(300); });
    }

    // Opens the outline saved expanded from the list, beside the longest stall of the collapsed
    // one's open, its floor.
    void openExpanded(qsizetype document, const QString &collapsedID, const QString &expandedID)
    {
        const Open collapsed = openFromList(collapsedID);
        runUntil([this] { return m_clock.quietFor(300); });
        const Open expanded = openFromList(expandedID);
        // Its rows taken in: the stall counts until the main thread is quiet.
        StallWatch after;
        runUntil([this] { return m_clock.quietFor(kQuietMs); }, 600000, 50);
        const double stall = std::max(expanded.stall, after.longestMs());
        std::fprintf(stderr, "  %-18s longest stall %.1f ms (collapsed %.1f ms), rows painted %.1f ms\n",
                     "expanded open", stall, collapsed.stall, expanded.painted);
        std::printf("expanded %lld %.3f %.3f %.3f\n", qlonglong(document), stall, collapsed.stall, expanded.painted);
    }

    LNProgramParts &m_parts;
    QStringList m_documentIDs;
    WorkClock m_clock;
    int m_step = 0;  // the command being timed
    Expansion m_expansion[kCommandCount] = {};
    bool m_warmingUp = true;
};

int runProgram(int argc, char **argv, const QStringList &documentIDs)
{
    return LNApplicationMain(argc, argv, [documentIDs](LNProgramParts &parts) {
        // A blinking caret would keep the event loop from ever being idle while a title is edited.
        QApplication::setCursorFlashTime(0);
        QTimer::singleShot(0, &parts.window, [&parts, documentIDs] {
            {
                Bench bench(parts, documentIDs);
                bench.run();
            }
            // Unsaved changes stay behind: the home is thrown away.
            std::_Exit(0);
        });
    });
}

// The program started with the document as the one open last: prints
//   launch <rows painted, ms from the start of main> <longest stall> <check's processor time>
//          <resident MB after the check>
// once its rows are painted and the check of its base version (if any) is over.
int runLaunch(int argc, char **argv, const QString &documentID, const QElapsedTimer &sinceStart)
{
    DMSettingsForDevice::setOpenedDocumentID(documentID);
    return LNApplicationMain(argc, argv, [documentID, &sinceStart](LNProgramParts &parts) {
        auto painted = std::make_shared<RowsPainted>(parts.controller, documentID);
        auto stalls = std::make_shared<StallWatch>();
        auto checks = std::make_shared<BaseCheckTime>();
        QTimer::singleShot(0, &parts.window, [=] {
            if (!runUntil([&] { return painted->arePainted(); }, 600000, 1))
                qFatal("the document did not open");
            const double paintedMs = sinceStart.nsecsElapsed() / 1e6;
            const double stall = stalls->longestMs();
            runUntil([] { return !KSArch::hasPendingBaseChecks(); }, 600000, 20);
            const double resident = residentAfterChecksMB();
            std::printf("launch %.3f %.3f %.3f %.1f\n", paintedMs, stall, checks->ms(), resident);
            std::fflush(stdout);
            std::_Exit(0);
        });
    });
}

// ---- the report ----------------------------------------------------------------------------------

// figures[run][document][command or save figure]
using RunFigures = QList<QList<QList<double>>>;

// The figures of the launches of one document.
enum LaunchFigure {
    OwnPainted, OwnStall, OwnFloor, OwnCheck, OwnResident, OtherPainted, OtherStall, OtherFloor, OtherCheck,
    OtherResident, OtherCheckFloor, LaunchFigureCount
};

struct Runs
{
    RunFigures busy, wall, saves, launches;
    RunFigures expansionStall, expansionPainted;  // by command number
};

// Reads one run's lines; false when the run did not give every figure.
bool readRun(const QByteArray &output, qsizetype documents, Runs &runs, bool withoutCommands, bool expansionOnly)
{
    QList<QList<double>> busy(documents, QList<double>(kCommandCount, qQNaN()));
    QList<QList<double>> wall = busy;
    QList<QList<double>> expansionStall = busy;
    QList<QList<double>> expansionPainted = busy;
    QList<QList<double>> saves(documents, QList<double>(SaveFigureCount, qQNaN()));
    int seen = 0;
    int expansions = 0;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        const int document = words.value(1).toInt();
        const int figure = words.value(2).toInt();
        if (document < 0 || document >= documents)
            continue;
        if (words.value(0) == "command" && words.size() == 5 && figure >= 0 && figure < kCommandCount) {
            busy[document][figure] = words.at(3).toDouble();
            wall[document][figure] = words.at(4).toDouble();
            ++seen;
        } else if (words.value(0) == "save" && words.size() == 4 && figure >= 0 && figure < SaveFigureCount) {
            saves[document][figure] = words.at(3).toDouble();
        } else if (words.value(0) == "expansion" && words.size() == 5 && figure >= 0 && figure < kCommandCount) {
            expansionStall[document][figure] = words.at(3).toDouble();
            expansionPainted[document][figure] = words.at(4).toDouble();
            ++expansions;
        }
    }
    if (seen != (withoutCommands || expansionOnly ? 0 : documents * kCommandCount))
        return false;
    if (expansions != (withoutCommands ? 0 : documents * kExpansionCommandCount))
        return false;
    runs.busy << busy;
    runs.wall << wall;
    runs.saves << saves;
    runs.expansionStall << expansionStall;
    runs.expansionPainted << expansionPainted;
    return true;
}

class Report
{
public:
    Report(const Runs &runs, const QList<int> &sizes)
        : m_runs(runs)
        , m_sizes(sizes)
        , m_last(sizes.size() - 1)
    {
    }

    void print() const
    {
        if (m_expansionOnly) {
            printExpansion();
            return;
        }
        if (m_savesOnly) {
            printSaves();
            return;
        }
        printOpens();
        if (m_opensOnly)
            return;
        printExpansion();
        const QString last = sizeName(m_sizes.at(m_last));
        const QString first = sizeName(m_sizes.first());
        const QString previous = sizeName(m_sizes.value(m_last - 1, m_sizes.first()));
        const QString oneRowRatio = last + QLatin1Char('/') + first;
        const QString wholeRatio = last + QLatin1Char('/') + previous;
        for (const bool busy : {true, false}) {
            std::printf("%s\n", busy ? "Main thread's processor time per command (ms), the goals' measure"
                                     : "Wall time per command (ms), to the end of its last deferred step and repaint");
            std::printf("%-18s", "command");
            for (const int size : m_sizes)
                std::printf(" %9s", qPrintable(sizeName(size)));
            std::printf(" %9s %9s%s\n", qPrintable(oneRowRatio), qPrintable(wholeRatio), busy ? "   goal" : "");
            const RunFigures &figures = busy ? m_runs.busy : m_runs.wall;
            for (int command = 0; command < kCommandCount; ++command) {
                const Command &c = kCommands[command];
                std::printf("%-18s", c.name);
                for (qsizetype size = 0; size < m_sizes.size(); ++size)
                    std::printf(" %9.1f", at(figures, size, command));
                const double small = ratio(figures, m_last, 0, command);
                const double large = ratio(figures, m_last, qMax<qsizetype>(m_last - 1, 0), command);
                std::printf(" %9.2f %9.2f", small, large);
                if (busy) {
                    const bool isExpandAll = command == 0;
                    const bool met = c.oneRow ? small <= 2 && at(figures, m_last, command) < 50
                                              : large <= 12
                                                    && (!isExpandAll || at(m_runs.wall, m_last, command) < 2000);
                    const QString goal = c.oneRow ? oneRowRatio + QStringLiteral(" <= 2, < 50 ms")
                                         : isExpandAll ? wholeRatio + QStringLiteral(" <= 12, wall < 2 s")
                                                       : wholeRatio + QStringLiteral(" <= 12");
                    std::printf("   %s %s", qPrintable(goal), met ? "met" : "NOT MET");
                }
                std::printf("\n");
            }
            std::printf("\n");
        }
        printSaves();
    }

    bool m_opensOnly = false;
    bool m_expansionOnly = false;
    bool m_savesOnly = false;

private:
    void printSaves() const
    {
        std::printf("Saves (ms): each document edited and saved as soon as its rows show, then again after its "
                    "commands\n%-26s", "");
        for (const int size : m_sizes)
            std::printf(" %9s", qPrintable(sizeName(size)));
        std::printf("\n");
        for (int figure = 0; figure < SaveFigureCount; ++figure) {
            std::printf("%-26s", kSaveFigureNames[figure]);
            for (qsizetype size = 0; size < m_sizes.size(); ++size)
                std::printf(" %9.1f", at(m_runs.saves, size, figure));
            std::printf("\n");
        }
        std::printf("%-26s", "first save / later save");
        for (qsizetype size = 0; size < m_sizes.size(); ++size)
            std::printf(" %9.2f", ratio(m_runs.saves, size, size, FirstSave, LaterSave));
        std::printf("   goal < 1.5\n");
        for (qsizetype size = 0; size < m_sizes.size(); ++size) {
            const int rows = m_sizes.at(size);
            const double stall = std::max(at(m_runs.saves, size, FirstSaveStall), at(m_runs.saves, size, LaterSaveStall));
            const double firstOverLater = ratio(m_runs.saves, size, size, FirstSave, LaterSave);
            if (rows == 100000 || rows == 1000000) {
                const double goal = rows == 100000 ? 16 : 50;
                std::printf("longest stall of a save at %s rows: %.1f ms (goal < %.0f ms) %s\n",
                            qPrintable(sizeName(rows)), stall, goal, stall < goal ? "met" : "NOT MET");
                // Each run's own, as the goal holds in every run.
                for (const auto &[name, figure] : {std::pair("first", FirstSaveStall), std::pair("later", LaterSaveStall)}) {
                    std::printf("  the %s save's in each run:", name);
                    bool met = true;
                    for (const auto &run : m_runs.saves) {
                        std::printf(" %.1f", run[size][figure]);
                        met = met && run[size][figure] < goal;
                    }
                    std::printf(" ms (goal < %.0f ms) %s\n", goal, met ? "met" : "NOT MET");
                }
            }
            std::printf("first save after opening at %s rows over a later save: %.2f (goal < 1.5) %s\n",
                        qPrintable(sizeName(rows)), firstOverLater, firstOverLater < 1.5 ? "met" : "NOT MET");
        }
        std::fflush(stdout);
    }

    // Expand all and collapse all with their Undo and Redo as the window meets them, each beside
    // its goal at a million rows.
    void printExpansion() const
    {
        constexpr double kStallGoal = 100;
        constexpr double kPaintedGoal = 2000;
        std::printf("Expand all and collapse all as the window meets them (ms): the main thread's longest stall "
                    "until its loop is\nquiet, and the wall time until the table, holding every row, has painted\n");
        std::printf("%-14s", "command");
        for (const int size : m_sizes)
            std::printf(" %19s", qPrintable(sizeName(size) + QStringLiteral(" stall/painted")));
        std::printf("\n");
        for (const int command : kExpansionCommands) {
            std::printf("%-14s", kCommands[command].name);
            for (qsizetype size = 0; size < m_sizes.size(); ++size)
                std::printf(" %9.1f %9.1f", at(m_runs.expansionStall, size, command),
                            at(m_runs.expansionPainted, size, command));
            for (qsizetype size = 0; size < m_sizes.size(); ++size) {
                if (m_sizes.at(size) != 1000000)
                    continue;
                const double stall = at(m_runs.expansionStall, size, command);
                const double painted = at(m_runs.expansionPainted, size, command);
                std::printf("   at 1M: stall %.0f (goal <= %.0f) %s, painted %.0f (goal <= %.0f) %s", stall,
                            kStallGoal, stall <= kStallGoal ? "met" : "NOT MET", painted, kPaintedGoal,
                            painted <= kPaintedGoal ? "met" : "NOT MET");
            }
            std::printf("\n");
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    void printOpens() const
    {
        std::printf("Medians of %lld runs; ratios are medians of the runs' own ratios.\n\n",
                    qlonglong(m_runs.launches.size()));
        std::printf("Opening a document (ms): rows painted, from the program's start at launch and from the request "
                    "from the list;\nthe main thread's longest stall meanwhile; the floor: a bare expat pass over the "
                    "part of the file before\n<BaseVersion>, timed in the same loop\n%-46s", "");
        for (const int size : m_sizes)
            std::printf(" %9s", qPrintable(sizeName(size)));
        std::printf("\n");
        const auto row = [this](const char *name, const RunFigures &figures, int figure) {
            std::printf("%-46s", name);
            for (qsizetype size = 0; size < m_sizes.size(); ++size)
                std::printf(" %9.1f", at(figures, size, figure));
            std::printf("\n");
        };
        const auto ratioRow = [this](const char *name, const RunFigures &figures, int over, int under) {
            std::printf("%-46s", name);
            for (qsizetype size = 0; size < m_sizes.size(); ++size)
                std::printf(" %9.2f", ratio(figures, size, size, over, under));
            std::printf("\n");
        };
        // An open beside its floor: the median, then each run's own ratio and the goal, met when every
        // run meets it.
        const auto openRatioRow = [this](const char *name, const RunFigures &figures, int over, int under) {
            std::printf("%-46s", name);
            for (qsizetype size = 0; size < m_sizes.size(); ++size)
                std::printf(" %9.2f", ratio(figures, size, size, over, under));
            std::printf("\n%-46s", "    each run");
            bool met = true;
            for (qsizetype size = 0; size < m_sizes.size(); ++size) {
                std::printf(" ");
                for (const auto &run : figures) {
                    const double value = run[size][over] / std::max(run[size][under], 0.01);
                    met = met && value <= kOpenGoal;
                    std::printf(" %.2f", value);
                }
            }
            std::printf("   goal <= %.1f %s\n", kOpenGoal, met ? "met" : "NOT MET");
        };
        row("launch, this program's file: rows painted", m_runs.launches, OwnPainted);
        row("  longest stall", m_runs.launches, OwnStall);
        row("  floor", m_runs.launches, OwnFloor);
        openRatioRow("  rows painted / floor", m_runs.launches, OwnPainted, OwnFloor);
        row("  check of the base version, processor time", m_runs.launches, OwnCheck);
        row("launch, another computer's file: rows painted", m_runs.launches, OtherPainted);
        row("  longest stall", m_runs.launches, OtherStall);
        row("  floor", m_runs.launches, OtherFloor);
        openRatioRow("  rows painted / floor", m_runs.launches, OtherPainted, OtherFloor);
        row("  check of the base version, processor time", m_runs.launches, OtherCheck);
        row("  its floor, a bare pass over the base version", m_runs.launches, OtherCheckFloor);
        ratioRow("  check / its floor", m_runs.launches, OtherCheck, OtherCheckFloor);
        printCheckGoals(row, ratioRow);
        row("from the list: rows painted", m_runs.saves, OpenPainted);
        row("  longest stall", m_runs.saves, OpenStall);
        row("  floor", m_runs.saves, OpenFloor);
        openRatioRow("  rows painted / floor", m_runs.saves, OpenPainted, OpenFloor);
        std::printf("\n");
        std::fflush(stdout);
    }

    // The check of another computer's file beside its floor, and the memory the program holds after
    // it beside the same outline opened as its own file.
    template<typename Row, typename RatioRow>
    void printCheckGoals(const Row &row, const RatioRow &ratioRow) const
    {
        row("  resident after the check, own file (MB)", m_runs.launches, OwnResident);
        row("  resident after the check (MB)", m_runs.launches, OtherResident);
        ratioRow("  resident, another's / own file", m_runs.launches, OtherResident, OwnResident);
        for (qsizetype size = 0; size < m_sizes.size(); ++size) {
            const double check = ratio(m_runs.launches, size, size, OtherCheck, OtherCheckFloor);
            const double memory = ratio(m_runs.launches, size, size, OtherResident, OwnResident);
            std::printf("another computer's file at %s rows: check / its floor %.2f (goal <= 2) %s, resident over "
                        "its own file's %.2f (goal <= 1.10) %s\n",
                        qPrintable(sizeName(m_sizes.at(size))), check, check <= 2 ? "met" : "NOT MET", memory,
                        memory <= 1.10 ? "met" : "NOT MET");
        }
    }

    // Rows painted at most this many times the bare parse, at launch and from the list.
    static constexpr double kOpenGoal = 1.5;

    static double at(const RunFigures &figures, qsizetype size, int figure)
    {
        QList<double> values;
        for (const auto &run : figures)
            values << run[size][figure];
        return median(values);
    }
    static double ratio(const RunFigures &figures, qsizetype over, qsizetype under, int figure)
    {
        return ratio(figures, over, under, figure, figure);
    }
    static double ratio(const RunFigures &figures, qsizetype over, qsizetype under, int figureOver, int figureUnder)
    {
        QList<double> values;
        for (const auto &run : figures)
            values << run[over][figureOver] / std::max(run[under][figureUnder], 0.01);
        return median(values);
    }

    const Runs &m_runs;
    QList<int> m_sizes;
    qsizetype m_last;
};

// ---- the report: search and the expanded open -------------------------------------------------------

enum SearchFigure { SearchBusy, SearchStall, SearchResults, SearchFound, SearchFloor, SearchFigureCount };
enum ExpandedFigure { ExpandedStall, ExpandedFloor, ExpandedPainted, ExpandedFigureCount };

struct SearchRuns
{
    QList<QList<QList<QList<double>>>> letters;  // [run][document][letter][figure]
    QList<QList<QList<double>>> expanded;        // [run][document][figure]
};

void readSearchRun(const QByteArray &output, qsizetype documents, SearchRuns &runs)
{
    QList<QList<QList<double>>> letters(
        documents, QList<QList<double>>(Bench::kSearchSteps, QList<double>(SearchFigureCount, qQNaN())));
    QList<QList<double>> expanded(documents, QList<double>(ExpandedFigureCount, qQNaN()));
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        const int document = words.value(1).toInt();
        if (document < 0 || document >= documents)
            continue;
        const int step = words.value(2).toInt();
        if (words.value(0) == "search" && words.size() == 3 + SearchFigureCount && step >= 0
            && step < Bench::kSearchSteps) {
            for (int figure = 0; figure < SearchFigureCount; ++figure)
                letters[document][step][figure] = words.at(3 + figure).toDouble();
        } else if (words.value(0) == "expanded" && words.size() == 2 + ExpandedFigureCount) {
            for (int figure = 0; figure < ExpandedFigureCount; ++figure)
                expanded[document][figure] = words.at(2 + figure).toDouble();
        }
    }
    runs.letters << letters;
    runs.expanded << expanded;
}

void printSearch(const SearchRuns &runs, const QList<int> &sizes)
{
    const auto letter = [&](qsizetype size, int step, int figure) {
        QList<double> values;
        for (const auto &run : runs.letters)
            values << run[size][step][figure];
        return median(values);
    };
    const auto letterRatio = [&](qsizetype size, int step) {
        QList<double> values;
        for (const auto &run : runs.letters)
            values << run[size][step][SearchFound] / std::max(run[size][step][SearchFloor], 0.01);
        return median(values);
    };
    const QString word = QString::fromLatin1(Bench::kSearchWord);
    std::printf("Search, a letter at a time, each once the last one's results are complete (ms): the main thread's "
                "processor time\nuntil its loop is quiet, its longest stall, from the key until the result list is "
                "complete (the field reports\n0.5 s after the last key), from the field's report until then "
                "(found), and the floor: a bare pass\nof the text over the rows' titles and notes\n");
    std::printf("%-8s %-10s %9s %9s %9s %9s %9s %11s\n", "size", "text", "main", "stall", "results", "found", "floor",
                "found/floor");
    for (qsizetype size = 0; size < sizes.size(); ++size) {
        bool met = true;
        for (int step = 0; step < Bench::kSearchSteps; ++step) {
            const bool clearing = step == word.size();
            const QString text = clearing ? QStringLiteral("(emptied)") : QLatin1Char('"') + word.left(step + 1) + QLatin1Char('"');
            std::printf("%-8s %-10s %9.1f %9.1f %9.1f %9.1f %9.1f %11.2f\n", qPrintable(sizeName(sizes.at(size))),
                        qPrintable(text), letter(size, step, SearchBusy), letter(size, step, SearchStall),
                        letter(size, step, SearchResults), letter(size, step, SearchFound),
                        letter(size, step, SearchFloor), clearing ? qQNaN() : letterRatio(size, step));
            if (sizes.at(size) == 100000)
                met = met && letter(size, step, SearchBusy) <= 50;
            if (sizes.at(size) == 1000000)
                met = met && letter(size, step, SearchStall) <= 100 && letter(size, step, SearchResults) <= 1000;
        }
        if (sizes.at(size) == 100000)
            std::printf("  goal at 100k: main thread <= 50 ms a letter: %s\n", met ? "met" : "NOT MET");
        if (sizes.at(size) == 1000000)
            std::printf("  goal at 1M: longest stall <= 100 ms, results within 1 s of the key: %s\n",
                        met ? "met" : "NOT MET");
    }
    std::printf("\nOpening an outline saved with every row expanded, from the list (ms): the main thread's longest "
                "stall until it is\nquiet, beside its floor, the longest stall of the same outline's open saved "
                "collapsed\n");
    std::printf("%-8s %9s %9s %9s %9s\n", "size", "stall", "floor", "ratio", "painted");
    for (qsizetype size = 0; size < sizes.size(); ++size) {
        const auto figure = [&](int which) {
            QList<double> values;
            for (const auto &run : runs.expanded)
                values << run[size][which];
            return median(values);
        };
        QList<double> ratios;
        for (const auto &run : runs.expanded)
            ratios << run[size][ExpandedStall] / std::max(run[size][ExpandedFloor], 0.01);
        const double stall = figure(ExpandedStall);
        std::printf("%-8s %9.1f %9.1f %9.2f %9.1f   goal stall <= 100 ms %s\n", qPrintable(sizeName(sizes.at(size))),
                    stall, figure(ExpandedFloor), median(ratios), figure(ExpandedPainted),
                    stall <= 100 ? "met" : "NOT MET");
    }
    std::fflush(stdout);
}

}  // namespace

// Copies the file in its own place, as a sync client puts another computer's file there: a file
// the program has no record of.
void replaceWithCopy(const QString &path)
{
    const QString copy = path + QStringLiteral(".copy");
    QFile::remove(copy);
    if (!QFile::copy(path, copy) || !QFile::remove(path) || !QFile::rename(copy, path))
        qFatal("cannot copy %s in its place", qPrintable(path));
}

// One launch of the program with the document open last; false when it did not report.
bool launch(const QProcessEnvironment &environment, const char *program, const QString &documentID,
            QList<double> &figures)
{
    QProcessEnvironment launchEnvironment = environment;
    launchEnvironment.insert(QLatin1String(kLaunchVariable), documentID);
    QProcess child;
    child.setProcessEnvironment(launchEnvironment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(program));
    if (!child.waitForStarted() || !child.waitForFinished(-1) || child.exitCode() != 0)
        return false;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 5 && words.first() == "launch") {
            figures << words.at(1).toDouble() << words.at(2).toDouble() << words.at(3).toDouble()
                    << words.at(4).toDouble();
            return true;
        }
    }
    return false;
}

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (qEnvironmentVariableIsSet(kLaunchVariable))
        return runLaunch(argc, argv, qEnvironmentVariable(kLaunchVariable), sinceStart);
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        const QStringList ids = qEnvironmentVariable(kChildVariable).split(QLatin1Char(','));
        return runProgram(argc, argv, ids);
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QList<int> sizes = sizesOf(argc > 2 ? argv[2] : nullptr, {1000, 10000, 100000, 1000000}, kFanOut);

    const TemporaryHome home;
    QProcessEnvironment environment = home.environment();
    // The dispatcher without GLib reports every wait, which the work clock counts on.
    environment.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LINTAVO_AUTOSAVE_INTERVAL_MS"), QString::number(24 * 3600 * 1000));
    environment.insert(QStringLiteral("LINTAVO_QUIET_SAVE_INTERVAL_MS"), QString::number(24 * 3600 * 1000));
    // The folder's rescan is timed on its own (in use the autosave has copied the rows it copies).
    environment.insert(QStringLiteral("LINTAVO_RESCAN_INTERVAL_MS"), QString::number(24 * 3600 * 1000));
    home.enter();

    QCoreApplication application(argc, argv);
    std::fprintf(stderr, "writing the documents\n");
    const QStringList ids = makeDocuments(sizes);
    environment.insert(QLatin1String(kExpandedVariable), makeExpandedDocuments(sizes).join(QLatin1Char(',')));
    // Where the store above wrote them.
    const QString documentsFolder = QDir(KSFileManager::libraryFolder()).filePath(QStringLiteral("AppDocuments"));
    environment.insert(QLatin1String(kChildVariable), ids.join(QLatin1Char(',')));
    // Every run starts from the settings as they are now: the document a run opened last is not
    // opened at the next one's launch.
    const QString settings = home.path("config");
    const QString pristine = home.path("config-pristine");
    copyFolder(settings, pristine);

    // A third argument runs a part alone: "opens" (the opens, without the commands and the saves),
    // "search" (the search and the expanded open), "expansion" (expand all and collapse all with
    // their undo and redo), "saves" (the opens from the list and the saves).
    const auto alone = [&](const char *part, const char *variable) {
        const bool only = argc > 3 && QByteArray(argv[3]) == part;
        if (only)
            environment.insert(QLatin1String(variable), QStringLiteral("1"));
        return only;
    };
    const bool opensOnly = alone("opens", kOpensOnlyVariable);
    const bool searchOnly = alone("search", kSearchOnlyVariable);
    const bool expansionOnly = alone("expansion", kExpansionOnlyVariable);
    const bool savesOnly = alone("saves", kSavesOnlyVariable);
    const bool launching = !searchOnly && !expansionOnly && !savesOnly;

    Runs figures;
    SearchRuns searchFigures;
    for (int run = 0; run < runs; ++run) {
        std::fprintf(stderr, "run %d\n", run + 1);
        QList<QList<double>> launches;
        for (qsizetype document = 0; document < sizes.size() && launching; ++document) {
            const QString id = ids.at(document + 1);
            const QString path = QDir(documentsFolder).filePath(id);
            QList<double> sizeFigures;
            for (const bool another : {false, true}) {
                std::fprintf(stderr, "launch with %s rows, %s\n", qPrintable(sizeName(sizes.at(document))),
                             another ? "another computer's file" : "this program's file");
                if (another)
                    replaceWithCopy(path);
                QDir(settings).removeRecursively();
                copyFolder(pristine, settings);
                const double floor = bareExpatPassMs(path);
                QList<double> launched;
                if (!launch(environment, argv[0], id, launched)) {
                    std::fprintf(stderr, "the program did not launch to its end\n");
                    return 1;
                }
                std::fprintf(stderr,
                             "  rows painted %.0f ms, longest stall %.1f ms, floor %.0f ms, check %.0f ms, "
                             "resident after it %.0f MB\n",
                             launched.at(0), launched.at(1), floor, launched.at(2), launched.at(3));
                sizeFigures << launched.at(0) << launched.at(1) << floor << launched.at(2) << launched.at(3);
                if (another) {
                    const double checkFloor = bareBasePassMs(path);
                    std::fprintf(stderr, "  the check's floor %.0f ms\n", checkFloor);
                    sizeFigures << checkFloor;
                }
            }
            launches << sizeFigures;
        }
        figures.launches << launches;
        QDir(settings).removeRecursively();
        copyFolder(pristine, settings);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromLocal8Bit(argv[0]));
        const QByteArray output = program.waitForStarted() && program.waitForFinished(-1) && program.exitCode() == 0
                                      ? program.readAllStandardOutput()
                                      : QByteArray();
        if (output.isEmpty()
            || !readRun(output, sizes.size(), figures, opensOnly || searchOnly || savesOnly, expansionOnly)) {
            std::fprintf(stderr, "the program did not run to its end\n");
            return 1;
        }
        readSearchRun(output, sizes.size(), searchFigures);
    }
    if (!searchOnly) {
        Report report(figures, sizes);
        report.m_opensOnly = opensOnly;
        report.m_expansionOnly = expansionOnly;
        report.m_savesOnly = savesOnly;
        report.print();
    }
    if (!opensOnly && !expansionOnly && !savesOnly)
        printSearch(searchFigures, sizes);
    return 0;
}
