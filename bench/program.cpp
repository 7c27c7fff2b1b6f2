// Program benchmark: the commands of the editor on outlines of 1,000, 10,000 and 100,000 rows, in
// the program itself. The benchmark writes three documents through the store into a temporary
// home (rows ten to a parent, three levels and more, titles and notes of mixed length, every row
// collapsed), then starts itself again as the program (the same entry as `lintavo`, offscreen)
// with a script that opens each document in turn and runs each command through its menu item or
// key, as a user would:
//   expand all, begin row editing, type a character, end row editing, add a row, indent, outdent,
//   move up, check, delete a row, select all, paste 1,000 lines, collapse all,
// and after each that changes the outline its Undo and its Redo (a last Undo, not timed, leaves
// the outline as it was for the next command).
//
// A command's time is the processor time of the program's main thread from the command until its
// event loop has been idle for 0.8 s: the command, the deferred steps it starts (a title is edited
// 0.2 s after Begin Row Editing, for instance), the layout and the painting, but not the waits in
// between, nor the time the thread waited for a processor on a busy machine. The store's autosave
// is put off beyond the run: its cost is the store benchmark's to measure.
//
// Each run times every command at every size; the ratios are medians of the runs' own ratios.
// Goals: commands on one row grow at most 2 times from 1,000 to 100,000 rows and stay under 50 ms
// at 100,000; expand all, collapse all, select all and the paste grow at most 12 times from 10,000
// to 100,000 rows, and expand all of 100,000 rows stays under 0.5 s.
// Build it optimised (a Release build directory). Arguments: the number of runs (3).
#include "BenchRows.h"
#include "FileThreadWait.h"
#include "TemporaryHome.h"

#include "app/delegate/LNApplicationMain.h"
#include "app/delegate/LNWindow.h"
#include "app/window/LNSplitView.h"
#include "editing/editor/LNFIleEditorOutlineViewModel.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/store/KSDocumentManager.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/editor/LNEditorOutlineView.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/LNShortcutType.h"
#include "views/kit/LNShortcutsManager.h"
#include "views/kit/ShortcutMenuItem.h"
#include "views/panes/LNEditorViewController.h"
#include "views/table/KSNSTableView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <time.h>

namespace {

constexpr char kChildVariable[] = "LINTAVO_BENCH_PROGRAM_DOCUMENTS";
constexpr int kSizes[] = {1000, 10000, 100000};
constexpr int kFanOut = 10;
constexpr int kPastedLines = 1000;
constexpr int kQuietMs = 800;         // the event loop idle this long ends a command
// A stretch longer than this is work, not a poll of the wait (a poll on a busy machine can take
// a millisecond or two).
constexpr qint64 kLongSliceNs = 3000000;

// Of the figures that are numbers.
double median(QList<double> values)
{
    values.removeIf([](double value) { return qIsNaN(value); });
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? qQNaN() : values.at(values.size() / 2);
}

// ---- the documents -------------------------------------------------------------------------------

QString documentTitle(int rows)
{
    return QStringLiteral("Outline of %1 rows").arg(rows);
}

// Rows ten to a parent, level by level, every one collapsed: the document opens on its first ten.
void fillRows(const KSTreeItemPtr &root, int rows)
{
    KSTreeItemList level{root};
    int made = 0;
    while (made < rows) {
        KSTreeItemList next;
        for (const KSTreeItemPtr &parent : std::as_const(level)) {
            for (int i = 0; i < kFanOut && made < rows; ++i, ++made) {
                auto row = KSTreeItem::create<DMDocumentInnerObject>();
                row->setTitle(BenchRows::title(made));
                row->setNotes(BenchRows::note(made));
                row->setIsGroup(true);
                row->setIsExpanded(false);
                parent->addChild(row);
                next << row;
            }
        }
        level = next;
    }
}

// Writes the documents through a store of its own into the home's documents folder; their IDs.
QStringList makeDocuments()
{
    KSDocumentManager store(KSDocumentManager::Timing{std::chrono::hours(1), std::chrono::hours(1)});
    store.setDocumentFactory(std::make_shared<DMDocumentsFactory>());
    store.scanDocumentsFolder();
    if (!QTest::qWaitFor([&] { return !store.isLoading(); }, 60000))
        qFatal("the empty documents folder did not load");
    QStringList ids;
    for (const int rows : kSizes) {
        auto document = std::dynamic_pointer_cast<DMDocument>(store.documentFactory()->createDocument());
        document->setTitle(documentTitle(rows));
        document->setShowCheckBox(true);  // Check Selected Rows needs them
        fillRows(document->context(), rows);
        document->setModified(true);
        store.rawData()->addChild(document);
        ids << document->ID();
    }
    store.rawData()->setModified(true);
    store.saveModifiedDocs();
    FileThreadWait::drain();
    return ids;
}

// ---- inside the program: how busy the main thread is ---------------------------------------------

// The main thread's processor time, in nanoseconds.
qint64 threadTime()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The main thread's processor time from a command on, and when its last stretch of work ended.
// Processor time leaves out the waits by itself; the stretches between two waits of the event
// loop tell work from the polls of the wait for quiet.
class BusyClock : public QObject
{
public:
    BusyClock()
    {
        m_clock.start();
        // The dispatcher blocks once per turn of the loop; what the thread ran since the last block
        // (the wake-up's timers and sockets, then the posted events) is one stretch.
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            const qint64 cpu = threadTime();
            if (cpu - m_lastBlock > kLongSliceNs)
                m_lastWork = now();
            m_lastBlock = cpu;
        });
        restart();
    }

    qint64 now() const { return m_clock.nsecsElapsed(); }
    void restart()
    {
        m_start = m_lastBlock = threadTime();
        m_lastWork = now();
    }
    // The thread's processor time since restart: waiting costs none.
    double busyMs() const { return double(threadTime() - m_start) / 1e6; }
    // When the last stretch of real work ended.
    qint64 lastWork() const { return m_lastWork; }

private:
    QElapsedTimer m_clock;
    qint64 m_start = 0;      // processor time
    qint64 m_lastBlock = 0;  // processor time
    qint64 m_lastWork = 0;   // wall time
};

// Runs the event loop, blocking between events (so that the busy clock sees the waits), until the
// condition holds, checking it every `pollMs`; false after the timeout.
bool runUntil(const std::function<bool()> &condition, int timeoutMs = 600000, int pollMs = 20)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer elapsed;
    elapsed.start();
    bool met = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            met = true;
            loop.quit();
        } else if (elapsed.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    poll.start(pollMs);
    loop.exec();
    return met;
}

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// ---- inside the program: the script --------------------------------------------------------------

// The commands, in the order they are run; those marked one-row are on one row.
struct Command
{
    const char *name;
    bool oneRow;
};

const Command kCommands[] = {
    {"expand all", false},      {"  undo", false},          {"  redo", false},
    {"begin editing", true},    {"type a character", true}, {"end editing", true},
    {"  undo", true},           {"  redo", true},           {"add a row", true},
    {"  undo", true},           {"  redo", true},           {"indent", true},
    {"  undo", true},           {"  redo", true},           {"outdent", true},
    {"  undo", true},           {"  redo", true},           {"move up", true},
    {"  undo", true},           {"  redo", true},           {"check", true},
    {"  undo", true},           {"  redo", true},           {"delete a row", true},
    {"  undo", true},           {"  redo", true},           {"select all", false},
    {"paste 1000 lines", false}, {"  undo", false},         {"  redo", false},
    {"collapse all", false},    {"  undo", false},          {"  redo", false},
};
constexpr int kCommandCount = int(std::size(kCommands));

class Bench
{
public:
    Bench(LNProgramParts &parts, const QStringList &documentIDs)
        : m_parts(parts)
        , m_documentIDs(documentIDs)
    {
    }

    // Every run, every size, every command: figures[run][size][command] in milliseconds.
    void run(int runs)
    {
        dismissLaunchOffer();
        for (int run = 0; run < runs; ++run) {
            QList<QList<double>> sizes;
            for (qsizetype size = 0; size < m_documentIDs.size(); ++size) {
                std::fprintf(stderr, "run %d, %d rows\n", run + 1, kSizes[size]);
                sizes << runCommands(m_documentIDs.at(size), kSizes[size]);
            }
            m_figures << sizes;
        }
        report();
    }

private:
    LNEditorOutlineViewController *outline() const
    {
        return m_parts.controller.editorViewController()->editorOutlineViewController();
    }
    LNEditorOutlineView *view() const { return m_parts.controller.editorViewController()->editorOutlineView(); }
    KSOutlineViewModel *model() const { return outline()->model(); }

    void dismissLaunchOffer()
    {
        runUntil([] { return QApplication::activeWindow() || QApplication::activeModalWidget(); }, 30000);
        runFor(500);
        while (QWidget *sheet = QApplication::activeModalWidget()) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
            runFor(200);
        }
        m_parts.window.activateWindow();
    }

    // The milliseconds the main thread was busy from the command until the event loop had been
    // idle for a while.
    double timed(const std::function<void()> &command)
    {
        runUntil([this] { return m_clock.now() - m_clock.lastWork() > 300 * 1000000LL; });
        m_clock.restart();
        command();
        runUntil([this] { return m_clock.now() - m_clock.lastWork() > qint64(kQuietMs) * 1000000; }, 600000, 50);
        // The last poll of the wait is no part of the command.
        const double busy = std::max(0.0, m_clock.busyMs() - 0.05);
        std::fprintf(stderr, "  %-18s %9.1f ms\n", kCommands[m_step++ % kCommandCount].name, busy);
        return busy;
    }

    void perform(LNShortcutType type)
    {
        const QString identifier = LNShortcutsManager::identifierForType(type);
        ShortcutMenuItem *item = ShortcutMenuItem::firstInMenu(
            m_parts.window.menuBar(), [&](ShortcutMenuItem *candidate) { return candidate->itemIdentifier() == identifier; });
        if (!item)
            qFatal("no menu item for the command %s", qPrintable(identifier));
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
            if (item->level() >= 3 && item->totalChildsCount() == 0 && parent && parent->totalChildAtIndex(0) != item)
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

    // One command with its Undo and Redo, each timed, and a last Undo that is not.
    void withUndo(QList<double> &figures, const std::function<void()> &command, const std::function<bool()> &done,
                  const std::function<bool()> &undone, const char *name)
    {
        figures << timed(command);
        check(done(), name);
        focusOutline();
        figures << timed([this] { perform(LNShortcutTypeUndo); });
        check(undone(), "undo");
        focusOutline();
        figures << timed([this] { perform(LNShortcutTypeRedo); });
        check(done(), "redo");
        focusOutline();
        perform(LNShortcutTypeUndo);
        runUntil([&] { return undone(); }, 60000);
    }

    QList<double> runCommands(const QString &documentID, int size)
    {
        QList<double> figures;
        m_step = 0;
        m_parts.controller.editorViewControllerProposeToOpenDocumentByID(m_parts.controller.editorViewController(),
                                                                         documentID);
        if (!runUntil([&] { return m_parts.controller.selectedDocument()
                                   && m_parts.controller.selectedDocument()->ID() == documentID; }, 120000))
            qFatal("the document of %d rows did not open", size);
        focusOutline();
        const qsizetype collapsed = rows();

        withUndo(figures, [this] { perform(LNShortcutTypeExpandAll); }, [&] { return rows() == size; },
                 [&] { return rows() == collapsed; }, "expand all");
        perform(LNShortcutTypeRedo);  // the rest works on the whole outline
        runUntil([&] { return rows() == size; }, 60000);

        const QString id = middleRow();
        const auto titleOf = [this, id] {
            const auto row = std::dynamic_pointer_cast<DMDocumentInnerObject>(model()->itemById(id));
            return row ? row->title() : QString();
        };
        const QString title = titleOf();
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
        withUndo(figures, [this] { perform(LNShortcutTypeCollapseAll); }, [&] { return rows() == collapsed; },
                 [&] { return rows() == all; }, "collapse all");
        perform(LNShortcutTypeRedo);  // the next run opens the document as it began
        runUntil([&] { return rows() == collapsed; }, 60000);
        if (figures.size() != kCommandCount)
            qFatal("%lld figures for %d commands", qlonglong(figures.size()), kCommandCount);
        return figures;
    }

    void report() const
    {
        std::printf("Busy milliseconds of the main thread per command, medians of %lld runs\n",
                    qlonglong(m_figures.size()));
        std::printf("%-18s %10s %10s %10s %9s %9s   goal\n", "command", "1k rows", "10k rows", "100k rows",
                    "100k/1k", "100k/10k");
        for (int command = 0; command < kCommandCount; ++command) {
            QList<double> at[3], large, whole;
            for (const QList<QList<double>> &run : m_figures) {
                for (int size = 0; size < 3; ++size)
                    at[size] << run[size][command];
                large << run[2][command] / std::max(run[0][command], 0.01);
                whole << run[2][command] / std::max(run[1][command], 0.01);
            }
            const Command &c = kCommands[command];
            const double ratio = c.oneRow ? median(large) : median(whole);
            const bool met = c.oneRow ? ratio <= 2 && median(at[2]) < 50
                                      : ratio <= 12 && (qstrcmp(c.name, "expand all") != 0 || median(at[2]) < 500);
            std::printf("%-18s %10.1f %10.1f %10.1f %9.2f %9.2f   %s %s\n", c.name, median(at[0]), median(at[1]),
                        median(at[2]), median(large), median(whole),
                        c.oneRow ? "100k/1k <= 2, < 50 ms" : "100k/10k <= 12", met ? "met" : "NOT MET");
        }
        std::fflush(stdout);
    }

    LNProgramParts &m_parts;
    QStringList m_documentIDs;
    BusyClock m_clock;
    QList<QList<QList<double>>> m_figures;
    int m_step = 0;          // the command being timed
};

int runProgram(int argc, char **argv, const QStringList &documentIDs, int runs)
{
    return LNApplicationMain(argc, argv, [documentIDs, runs](LNProgramParts &parts) {
        QTimer::singleShot(0, &parts.window, [&parts, documentIDs, runs] {
            {
                Bench bench(parts, documentIDs);
                bench.run(runs);
            }
            // Unsaved changes stay behind: the home is thrown away.
            std::_Exit(0);
        });
    });
}

}  // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        const QStringList ids = qEnvironmentVariable(kChildVariable).split(QLatin1Char(','));
        return runProgram(argc, argv, ids, runs);
    }

    const TemporaryHome home;
    QProcessEnvironment environment = home.environment();
    // The dispatcher without GLib reports every wait, which the busy clock counts on.
    environment.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LINTAVO_AUTOSAVE_INTERVAL_MS"), QString::number(24 * 3600 * 1000));
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QLatin1String("XDG_")) || name == QLatin1String("HOME"))
            qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
    }

    QCoreApplication application(argc, argv);
    std::fprintf(stderr, "writing the documents\n");
    const QStringList ids = makeDocuments();
    environment.insert(QLatin1String(kChildVariable), ids.join(QLatin1Char(',')));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString::fromLocal8Bit(argv[0]), {QString::number(runs)});
    if (!program.waitForStarted() || !program.waitForFinished(-1) || program.exitCode() != 0) {
        std::fprintf(stderr, "the program did not run to its end\n");
        return 1;
    }
    return 0;
}
