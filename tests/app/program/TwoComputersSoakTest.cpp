// Two computers editing one outline over a shared cloud folder, for a while: the test program
// starts itself twice as `lintavo`, each with a home and XDG folders of its own, both with the
// same outline open, each making seeded random edits through the window (add, rename, delete,
// move, indent, outdent, check) and pressing Sync now and then; in the kills mode the test also
// kills either program with SIGKILL at random moments and starts it again. Once the edits stop,
// both press Sync until their windows show the same outline.
//
// What counts:
// - every row that reached either side's documents folder (the test looks at the files while the
//   programs run) is on both sides at the end unless a person deleted it, and each row's title is
//   one that a person gave it last on one of the sides (or the one before, when a kill came
//   within a second after the last and before it reached a disk);
// - a deleted row stays deleted, unless the other computer changed it after the deletion or the
//   deleting program was killed before the deletion reached its disk;
// - both computers agree within a deadline after the edits stop, and each window shows the outline
//   its file holds (titles, order, levels, checks).
// The programs write what they did to a ledger (each line with its time) and their log beside
// it; the test prints the figures, and on a failure keeps the folder with the ledgers and logs.
//
// The suite runs a few seeds for a short while each. LINTAVO_SOAK_SEED runs every case with that
// seed instead, LINTAVO_SOAK_SECONDS sets how long the editing goes on (for long runs: start the
// test program itself with --gtest_filter, or raise ctest's time-out).
#include "CloudDriver.h"

#include "foundation/system/KSLog.h"
#include "model/document/DMDocumentsFactory.h"
#include "store/KSDocumentManager.h"
#include "views/editor/LNEditorOutlineView.h"

#include <QDirIterator>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <vector>

using namespace Qt::StringLiterals;
using namespace ProgramDriver;

namespace TwoComputersSoak {

constexpr char kComputerVariable[] = "LINTAVO_SOAK_COMPUTER";
constexpr char kCloudVariable[] = "LINTAVO_SOAK_CLOUD";
constexpr char kMarkersVariable[] = "LINTAVO_SOAK_MARKERS";
constexpr char kSeedVariable[] = "LINTAVO_SOAK_SEED";
constexpr char kRunVariable[] = "LINTAVO_SOAK_RUN";

const QString kOutline = u"Soak"_s;
// The outline stays small enough to show whole: past this many rows deletions win.
constexpr int kMostRows = 24;

// ---- inside the program ------------------------------------------------------------------------

QString environmentPath(const char *variable)
{
    return QString::fromLocal8Bit(qgetenv(variable));
}

QString markerPath(const QString &name)
{
    return environmentPath(kMarkersVariable) + u'/' + name;
}

bool marked(const QString &name)
{
    return QFileInfo::exists(markerPath(name));
}

void writeMarker(const QString &name, const QByteArray &contents = {})
{
    QSaveFile file(markerPath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        std::fprintf(stderr, "soak: cannot write the marker %s\n", qPrintable(name));
}

QByteArray markerContents(const QString &name)
{
    QFile file(markerPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One line a deed, with its time in milliseconds since 1970, flushed at once: a kill loses
// nothing that was done before it.
void ledger(const QString &computer, const QString &line)
{
    QFile file(markerPath(u"ledger-"_s + computer));
    if (file.open(QIODevice::Append)) {
        file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + line.toUtf8() + '\n');
        file.flush();
    }
}

// The program's log beside the ledger, each line with its time.
void keepLog(const QString &computer)
{
    static QMutex mutex;
    static QFile file(markerPath(u"log-"_s + computer));
    file.open(QIODevice::Append | QIODevice::Unbuffered);
    KSLog::setSink([](const QString &line) {
        QMutexLocker locker(&mutex);
        file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + line.toUtf8() + '\n');
    });
}

bool outlineOpen(LNProgramParts &parts)
{
    return isOpen(parts, kOutline);
}

// The rows of the open outline as the editor holds them, with their IDs.
struct Row
{
    QString id;
    QString title;
    bool operator==(const Row &) const = default;
};

QList<Row> shownRows(LNProgramParts &parts)
{
    QList<Row> rows;
    KSOutlineViewModel *model = editorModel(parts);
    for (qsizetype index = 0; index < model->totalItemsCount(); ++index) {
        const KSTreeItemPtr item = model->itemAtIndex(index);
        if (const auto *row = dynamic_cast<const DMDocumentInnerObject *>(item.get()))
            rows.append({item->ID(), row->title()});
    }
    return rows;
}

// An outline as one line a row, in order, every row shown or inside a closed row: its level as
// indentation, its check, its ID and its title. The window's and the file's are compared as these.
QByteArray outlineText(const std::shared_ptr<DMDocument> &document)
{
    QStringList lines;
    const std::function<void(const KSTreeItem &, int)> add = [&](const KSTreeItem &parent, int level) {
        for (const KSTreeItemPtr &child : parent.childItems()) {
            const auto *row = dynamic_cast<const DMDocumentInnerObject *>(child.get());
            if (!row)
                continue;
            const bool checked = row->completionState() == DMCompletionStateChecked;
            lines << QString(level * 2, u' ') + (checked ? u"[x] "_s : u"[ ] "_s) + child->ID() + u' ' + row->title();
            add(*child, level + 1);
        }
    };
    if (document && document->context())
        add(*document->context(), 0);
    return lines.join(u'\n').toUtf8();
}

QByteArray rowsState(LNProgramParts &parts)
{
    return outlineText(parts.controller.selectedDocument());
}

// The deeds of one run of one computer: a step at a time, each waiting for what it expects to see
// for a bounded while (another computer's rows may come in between; then the deed is dropped).
class Editor : public QObject
{
public:
    Editor(LNProgramParts &parts, QString computer, quint64 seed, int run)
        : m_parts(parts)
        , m_computer(std::move(computer))
        , m_random(seed)
        , m_run(run)
    {
        setParent(&parts.window);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start() { m_timer.start(kUserPaceMs); }

private:
    enum class Deed { Add, Rename, Delete, MoveUp, MoveDown, Indent, Outdent, Check, Sync };

    KSTableView *table() const
    {
        return m_parts.controller.editorViewController()->editorOutlineViewController()->view()->tableView();
    }

    QWidget *editor() const { return m_parts.controller.editorViewController(); }

    bool ready() const
    {
        return noDialog() && QApplication::activeWindow() == &m_parts.window && outlineOpen(m_parts);
    }

    QString newTitle() { return u"%1%2-%3"_s.arg(m_computer.at(0).toUpper()).arg(m_run).arg(++m_count); }

    void tick()
    {
        if (m_waiting) {
            if (m_waiting())
                finish();
            else if (m_deadline.hasExpired())
                abandon();
            return;
        }
        // Until both computers have the outline, this one waits.
        if (!marked(u"set-up-first"_s) || !marked(u"set-up-second"_s))
            return;
        if (marked(u"stop"_s)) {
            converge();
            return;
        }
        if (!ready()) {
            if (noDialog() && !outlineOpen(m_parts) && documentTitled(m_parts, kOutline))
                clickOutline(m_parts, kOutline);
            return;
        }
        act();
    }

    void expect(std::function<bool()> done, std::function<void()> record)
    {
        m_waiting = std::move(done);
        m_record = std::move(record);
        m_deadline = QDeadlineTimer(5000);
    }

    // The deed's ledger line goes in at once when the window shows the deed already (a delete
    // does, in the key's own turn), else once it shows. Not a tick later: a kill in between would
    // leave out of the ledger a deed whose change the program had already journaled, and its row
    // would count as lost (or its title as wrong) when the restart replays it.
    void recordWhenShown(std::function<bool()> shown, std::function<void()> record)
    {
        if (shown())
            record();
        else
            expect(std::move(shown), std::move(record));
    }

    // The record may expect the next part of the same deed.
    void finish()
    {
        const std::function<void()> record = std::exchange(m_record, {});
        m_waiting = {};
        if (record)
            record();
    }

    // The deed did not show as expected (a merge came in, or a row moved away): whatever it left,
    // the editing ends before the next one.
    void abandon()
    {
        if (editingIn(editor()))
            QTest::keyClick(keyTarget(m_parts), Qt::Key_Escape);
        m_waiting = {};
        m_record = {};
    }

    // Clicks a row unless it is the only one selected already; true once it is selected.
    bool select(const Row &row)
    {
        auto *rows = static_cast<KSOutlineItemModel *>(table()->model());
        const QModelIndex index = rows->indexForID(row.id);
        if (!index.isValid())
            return false;
        const KSTreeItemList selected = editorModel(m_parts)->selectedItemsArray();
        if (selected.size() == 1 && selected.first()->ID() == row.id)
            return true;
        table()->scrollTo(index);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, table()->visualRect(index).topLeft() + QPoint(60, 6));
        return false;
    }

    QString selectedID() const
    {
        const KSTreeItemList selected = editorModel(m_parts)->selectedItemsArray();
        return selected.size() == 1 ? selected.first()->ID() : QString();
    }

    Deed pickDeed(qsizetype rows)
    {
        if (rows == 0)
            return Deed::Add;
        if (rows > kMostRows)
            return Deed::Delete;
        static constexpr std::pair<Deed, int> weights[] = {
            {Deed::Add, 30}, {Deed::Rename, 20}, {Deed::Delete, 12}, {Deed::MoveUp, 6}, {Deed::MoveDown, 6},
            {Deed::Indent, 6}, {Deed::Outdent, 6}, {Deed::Check, 6}, {Deed::Sync, 8},
        };
        int total = 0;
        for (const auto &[deed, weight] : weights)
            total += weight;
        int pick = int(m_random.bounded(total));
        for (const auto &[deed, weight] : weights) {
            if (pick < weight)
                return deed;
            pick -= weight;
        }
        return Deed::Sync;
    }

    void act()
    {
        if (editingIn(editor())) {
            QTest::keyClick(keyTarget(m_parts), Qt::Key_Escape);
            return;
        }
        const QList<Row> rows = shownRows(m_parts);
        if (!m_target) {
            m_deed = pickDeed(rows.size());
            if (m_deed == Deed::Sync) {
                pressShortcutOf(m_parts, u"Sync"_s);
                ledger(m_computer, u"sync"_s);
                return;
            }
            if (!rows.isEmpty())
                m_target = rows.at(m_random.bounded(rows.size()));
            else
                m_target = Row{};
        }
        const Row target = *m_target;
        if (!target.id.isEmpty()) {
            if (!rows.contains(target)) {
                m_target.reset();  // gone or renamed by a merge meanwhile
                return;
            }
            if (!select(target))
                return;  // the click is on its way
        }
        m_target.reset();
        const QString title = newTitle();
        switch (m_deed) {
        case Deed::Add:
            if (target.id.isEmpty())
                QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, QPoint(60, 6));
            pressShortcutOf(m_parts, LNShortcutTypeAddNewRow);
            expect([this] { return editingIn(editor()); },
                   [this, title] {
                       QTest::keyClicks(keyTarget(m_parts), title);
                       QTest::keyClick(keyTarget(m_parts), Qt::Key_Escape);
                       recordWhenShown(
                           [this, title] { return !editingIn(editor()) && rowTitled(title); },
                           [this, title] { ledger(m_computer, u"add %1 %2"_s.arg(rowTitled(title)->id, title)); });
                   });
            break;
        case Deed::Rename:
            pressShortcutOf(m_parts, LNShortcutTypeBeginEndRowEditing);
            expect([this] { return editingIn(editor()); },
                   [this, title, id = target.id] {
                       QTest::keyClick(keyTarget(m_parts), Qt::Key_End);
                       QTest::keyClick(keyTarget(m_parts), Qt::Key_Home, Qt::ShiftModifier);
                       QTest::keyClicks(keyTarget(m_parts), title);
                       QTest::keyClick(keyTarget(m_parts), Qt::Key_Escape);
                       recordWhenShown([this, title, id] {
                           const std::optional<Row> row = rowTitled(title);
                           return !editingIn(editor()) && row && row->id == id;
                       }, [this, title, id] { ledger(m_computer, u"rename %1 %2"_s.arg(id, title)); });
                   });
            break;
        case Deed::Delete: {
            // The row goes with everything below it.
            QStringList gone;
            const KSTreeItemPtr item = editorModel(m_parts)->itemById(target.id);
            if (item) {
                for (const KSTreeItemPtr &below : item->allElementsArray())
                    gone << below->ID();
            }
            pressShortcutOf(m_parts, LNShortcutTypeDelete);
            recordWhenShown([this, id = target.id] { return !editorModel(m_parts)->itemById(id); },
                   [this, gone] {
                       for (const QString &id : gone)
                           ledger(m_computer, u"delete "_s + id);
                   });
            break;
        }
        case Deed::MoveUp:
        case Deed::MoveDown:
        case Deed::Indent:
        case Deed::Outdent:
        case Deed::Check: {
            const LNShortcutType command = m_deed == Deed::MoveUp     ? LNShortcutTypeMoveUp
                                           : m_deed == Deed::MoveDown ? LNShortcutTypeMoveDown
                                           : m_deed == Deed::Indent   ? LNShortcutTypeIncreaseIndent
                                           : m_deed == Deed::Outdent  ? LNShortcutTypeDecreaseIndent
                                                                      : LNShortcutTypeCheckUncheckSelectedRows;
            pressShortcutOf(m_parts, command);
            ledger(m_computer, u"change "_s + target.id);
            break;
        }
        case Deed::Sync:
            break;
        }
    }

    std::optional<Row> rowTitled(const QString &title) const
    {
        for (const Row &row : shownRows(m_parts)) {
            if (row.title == title)
                return row;
        }
        return std::nullopt;
    }

    QString otherComputer() const { return m_computer == u"first"_s ? u"second"_s : u"first"_s; }

    // Sync until both computers show the same rows for a few seconds, then quit. Each computer
    // leaves what it shows in a marker for the other.
    void converge()
    {
        if (m_converged) {
            if (marked(u"done-"_s + otherComputer()) && noDialog() && QApplication::activeWindow() == &m_parts.window) {
                m_timer.stop();
                pressShortcutOf(m_parts, u"Quit Lintavo"_s);
            }
            return;
        }
        if (m_lastPress.isValid() && m_lastPress.elapsed() < 1000)
            return;
        m_lastPress.start();
        if (editingIn(editor()))
            QTest::keyClick(keyTarget(m_parts), Qt::Key_Escape);
        else if (noDialog() && QApplication::activeWindow() == &m_parts.window)
            pressShortcutOf(m_parts, u"Sync"_s);
        const QByteArray mine = rowsState(m_parts);
        writeMarker(u"state-"_s + m_computer, mine);
        const bool same = !KSDocumentManager::instance().needToSave() && markerContents(u"state-"_s + otherComputer()) == mine;
        m_steady = same ? m_steady + 1 : 0;
        if (m_steady < 4)
            return;
        writeMarker(u"done-"_s + m_computer);
        m_converged = true;
    }

    LNProgramParts &m_parts;
    const QString m_computer;
    QRandomGenerator m_random;
    const int m_run;
    int m_count = 0;
    QTimer m_timer;
    Deed m_deed = Deed::Add;
    std::optional<Row> m_target;
    std::function<bool()> m_waiting;
    std::function<void()> m_record;
    QDeadlineTimer m_deadline;
    QElapsedTimer m_lastPress;
    int m_steady = 0;
    bool m_converged = false;
};

// The first computer writes the outline and switches the sync on; the second switches it on once
// the outline is in the cloud folder and opens it there.
void setUp(Script &script, LNProgramParts &parts, const QString &computer)
{
    if (computer == u"first"_s) {
        QWidget *manager = parts.controller.managerViewController();
        QWidget *editor = parts.controller.editorViewController();
        script.then("New Outline from the menu", noDialog,
                    [&parts] { menuItem(parts.window.menuBar(), u"New Outline"_s)->trigger(); });
        script.then("the outline's title is typed", [manager] { return editingIn(manager); },
                    [&parts] { typeLine(parts, kOutline); });
        script.then("its first row is typed", [editor] { return editingIn(editor); }, [&parts] {
            QTest::keyClicks(keyTarget(parts), u"F0-0"_s);
            QTest::keyClick(keyTarget(parts), Qt::Key_Escape);
        });
        switchOnTheCloudFolder(script, parts, environmentPath(kCloudVariable));
        script.then("the outline is in the cloud folder", [&parts] {
            QDirIterator files(environmentPath(kCloudVariable), QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                if (QFileInfo(files.next()).fileName().size() == 36)
                    return true;
            }
            if (noDialog() && QApplication::activeWindow() == &parts.window)
                pressShortcutOf(parts, u"Sync"_s);
            return false;
        }, [] { writeMarker(u"set-up-first"_s); });
    } else {
        switchOnTheCloudFolder(script, parts, environmentPath(kCloudVariable));
        script.then("the outline arrives", [&parts] {
            if (documentTitled(parts, kOutline))
                return true;
            if (noDialog() && QApplication::activeWindow() == &parts.window)
                pressShortcutOf(parts, u"Sync"_s);
            return false;
        }, [&parts] { clickOutline(parts, kOutline); });
        script.then("the outline is open", [&parts] { return outlineOpen(parts); },
                    [] { writeMarker(u"set-up-second"_s); });
    }
}

int soakChild(int argc, char **argv)
{
    const QString computer = QString::fromLocal8Bit(qgetenv(kComputerVariable));
    const quint64 seed = qgetenv(kSeedVariable).toULongLong();
    const int run = qgetenv(kRunVariable).toInt();
    keepLog(computer);
    return LNApplicationMain(argc, argv, [computer, seed, run](LNProgramParts &launched) {
        auto *script = new Script(launched);
        LNProgramParts &parts = script->parts();
        dismissLaunchOffer(*script);
        if (run == 0)
            setUp(*script, parts, computer);
        script->then("the editing starts", [&parts, computer, seed, run] {
            const quint64 own = seed * 7919 + (computer == u"first"_s ? 1 : 2) + quint64(run) * 104729;
            (new Editor(parts, computer, own, run))->start();
        });
        script->start();
    });
}

const bool s_soakChildRegistered = TestEnvironment::registerChild("soak", &soakChild);

// ---- the test's side ---------------------------------------------------------------------------

// What a documents folder holds of the outline: every row's ID and title.
using Rows = std::map<QString, QString>;

// How long both computers have, once the edits stop, to show the same outline.
constexpr int kAgreeSeconds = 60;

struct SoakCase
{
    quint64 seed;
    bool kills;
    int seconds;  // of editing
};

void PrintTo(const SoakCase &soak, std::ostream *out)
{
    *out << "seed " << soak.seed << (soak.kills ? " with kills, " : ", ") << soak.seconds << " s";
}

// One deed of a ledger: when, on which computer, what and on which row.
struct LedgerLine
{
    qint64 time = 0;
    QString computer;
    QString kind;
    QString id;
    QString title;
};

class TwoComputersSoakTest : public ::testing::TestWithParam<SoakCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_soakChildRegistered);
        ASSERT_TRUE(m_root.isValid());
        QDir().mkpath(cloud());
        QDir().mkpath(markers());
        m_files.setDocumentFactory(std::make_shared<DMDocumentsFactory>());
        bool valid = false;
        const int seconds = qEnvironmentVariableIntValue("LINTAVO_SOAK_SECONDS", &valid);
        m_seconds = valid && seconds > 0 ? seconds : GetParam().seconds;
        const quint64 seed = qgetenv("LINTAVO_SOAK_SEED").toULongLong(&valid);
        m_seed = valid ? seed : GetParam().seed;
    }

    void TearDown() override
    {
        // What the programs did and logged stays for a look at a failure.
        if (HasFailure()) {
            m_root.setAutoRemove(false);
            std::printf("soak (seed %llu): the ledgers and logs are kept in %s\n",
                        static_cast<unsigned long long>(m_seed), qPrintable(markers()));
            std::fflush(stdout);
        }
    }

    QString cloud() const { return m_root.path() + u"/Cloud"_s; }
    QString markers() const { return m_root.path() + u"/markers"_s; }
    QString home(const QString &computer) const { return m_root.path() + u'/' + computer; }
    QString documentsFolder(const QString &computer) const { return home(computer) + u"/data/Lintavo/AppDocuments"_s; }

    void start(QProcess &program, const QString &computer, int run)
    {
        QProcessEnvironment environment = childEnvironment(home(computer), "soak");
        environment.insert(QLatin1String(kComputerVariable), computer);
        environment.insert(QLatin1String(kCloudVariable), cloud());
        environment.insert(QLatin1String(kMarkersVariable), markers());
        environment.insert(QLatin1String(kSeedVariable), QString::number(m_seed));
        environment.insert(QLatin1String(kRunVariable), QString::number(run));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.setStandardErrorFile(m_root.path() + u"/errors-"_s + computer, QIODevice::Append);
        program.start(QCoreApplication::applicationFilePath(), {TestEnvironment::childArgument("soak")});
        ASSERT_TRUE(program.waitForStarted());
    }

    // The end of what a program wrote to its error output, for a failure's message.
    std::string errorsOf(const QString &computer) const
    {
        QFile file(m_root.path() + u"/errors-"_s + computer);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> lines = file.readAll().split('\n');
        return lines.mid(std::max<qsizetype>(0, lines.size() - 40)).join('\n').toStdString();
    }

    // Every outline document in a documents folder (conflict copies count as well), by file name.
    std::map<QString, std::shared_ptr<DMDocument>> documentsIn(const QString &computer)
    {
        std::map<QString, std::shared_ptr<DMDocument>> documents;
        for (const QString &name : QDir(documentsFolder(computer)).entryList(QDir::Files)) {
            if (name.size() != 36 || name.contains(u'.'))
                continue;
            const auto document = std::dynamic_pointer_cast<DMDocument>(m_files.loadDocumentFile(
                QUrl::fromLocalFile(documentsFolder(computer) + u'/' + name), {}, false));
            if (document && document->context())
                documents[name] = document;
        }
        return documents;
    }

    static Rows rowsOf(const std::map<QString, std::shared_ptr<DMDocument>> &documents)
    {
        Rows rows;
        for (const auto &[name, document] : documents) {
            for (const KSTreeItemPtr &item : document->context()->allElementsArray()) {
                const auto *row = dynamic_cast<const DMDocumentInnerObject *>(item.get());
                if (row && item != document->context())
                    rows[item->ID()] = row->title();
            }
        }
        return rows;
    }

    Rows rowsIn(const QString &computer) { return rowsOf(documentsIn(computer)); }

    // The outline of the document's file as the window shows it (see outlineText).
    QByteArray outlineIn(const QString &computer)
    {
        const auto documents = documentsIn(computer);
        return documents.size() == 1 ? outlineText(documents.begin()->second) : QByteArray();
    }

    // Every title each row had on a disk, and when each computer's file changed which rows it holds.
    void lookAtTheFiles()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const QString &computer : {u"first"_s, u"second"_s}) {
            const auto documents = documentsIn(computer);
            if (documents.empty())
                continue;
            std::set<QString> ids;
            for (const auto &[id, title] : rowsOf(documents)) {
                m_onDisk[id].insert(title);
                ids.insert(id);
            }
            auto &states = m_diskStates[computer];
            if (states.empty() || states.back().second != ids)
                states.emplace_back(now, std::move(ids));
        }
    }

    bool bothEnded(const std::map<QString, std::unique_ptr<QProcess>> &programs) const
    {
        return std::all_of(programs.cbegin(), programs.cend(),
                           [](const auto &program) { return program.second->state() == QProcess::NotRunning; });
    }

    // Runs both programs, killing one now and then when asked, until they agree or the deadline
    // after the edits passes.
    void run(bool kills)
    {
        QRandomGenerator random(m_seed);
        std::map<QString, std::unique_ptr<QProcess>> programs;
        std::map<QString, int> runs;
        // The second computer starts once the first has put the outline into the cloud folder.
        for (const QString &computer : {u"first"_s, u"second"_s}) {
            programs[computer] = std::make_unique<QProcess>();
            runs[computer] = 0;
            start(*programs[computer], computer, 0);
            static_cast<void>(QTest::qWaitFor([&] {
                return QFileInfo::exists(markers() + u"/set-up-"_s + computer)
                    || programs[computer]->state() != QProcess::Running;
            }, 120000));
            ASSERT_EQ(programs[computer]->state(), QProcess::Running)
                << computer.toStdString() << " ended while setting up:\n" << errorsOf(computer);
            ASSERT_TRUE(QFileInfo::exists(markers() + u"/set-up-"_s + computer))
                << computer.toStdString() << " was not set up";
        }
        QDeadlineTimer editing(m_seconds * 1000);
        QDeadlineTimer nextKill(kills ? 4000 + random.bounded(8000) : -1);
        while (!editing.hasExpired()) {
            lookAtTheFiles();
            for (auto &[computer, program] : programs) {
                ASSERT_EQ(program->state(), QProcess::Running)
                    << computer.toStdString() << " ended by itself:\n" << errorsOf(computer);
            }
            if (kills && nextKill.hasExpired()) {
                const QString computer = random.bounded(2) ? u"first"_s : u"second"_s;
                QProcess &program = *programs[computer];
                ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
                program.waitForFinished();
                m_kills[computer].push_back(QDateTime::currentMSecsSinceEpoch());
                start(program, computer, ++runs[computer]);
                nextKill = QDeadlineTimer(4000 + random.bounded(8000));
            }
            QTest::qWait(150);
        }

        // Each program quits a few seconds after both show the same outline.
        QFile(markers() + u"/stop"_s).open(QIODevice::WriteOnly);
        QElapsedTimer sinceStop;
        sinceStop.start();
        const QDeadlineTimer agreeing(kAgreeSeconds * 1000);
        while (!bothEnded(programs) && !agreeing.hasExpired()) {
            if (m_agreedAfterMs < 0 && QFileInfo::exists(markers() + u"/done-first"_s)
                && QFileInfo::exists(markers() + u"/done-second"_s))
                m_agreedAfterMs = sinceStop.elapsed();
            lookAtTheFiles();
            QTest::qWait(150);
        }
        m_agreed = bothEnded(programs);
        for (auto &[computer, program] : programs) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished();
                continue;
            }
            EXPECT_EQ(program->exitStatus(), QProcess::NormalExit)
                << computer.toStdString() << " crashed:\n" << errorsOf(computer);
            EXPECT_EQ(program->exitCode(), 0) << computer.toStdString() << " failed:\n" << errorsOf(computer);
        }
        lookAtTheFiles();
    }

    QList<LedgerLine> ledgerOf(const QString &computer) const
    {
        QList<LedgerLine> deeds;
        QFile file(markers() + u"/ledger-"_s + computer);
        if (!file.open(QIODevice::ReadOnly))
            return deeds;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList words = line.split(u' ');
            deeds.append({words.value(0).toLongLong(), computer, words.value(1), words.value(2), words.value(3)});
        }
        return deeds;
    }

    // Whether the deleting computer's file lost the row after the deletion, before a kill of that
    // computer: otherwise the deletion was never saved, and the program that made it was killed.
    bool deletionReachedItsDisk(const LedgerLine &deletion) const
    {
        qint64 killed = std::numeric_limits<qint64>::max();
        if (const auto kills = m_kills.find(deletion.computer); kills != m_kills.end()) {
            for (qint64 time : kills->second) {
                if (time > deletion.time) {
                    killed = time;
                    break;
                }
            }
        }
        if (killed == std::numeric_limits<qint64>::max())
            return true;  // the program kept running: whatever happened, it had its chance to save
        const auto states = m_diskStates.find(deletion.computer);
        if (states == m_diskStates.end())
            return false;
        for (const auto &[time, ids] : states->second) {
            if (time >= deletion.time && time < killed && !ids.count(deletion.id))
                return true;
        }
        return false;
    }

    // Whether the deed's computer was killed within a second after it.
    bool killedWithinASecond(const LedgerLine &deed) const
    {
        const auto kills = m_kills.find(deed.computer);
        return kills != m_kills.end() && std::any_of(kills->second.cbegin(), kills->second.cend(), [&](qint64 time) {
            return time > deed.time && time <= deed.time + 1000;
        });
    }

    // Lines in one outline that the other lacks, for a failure's message.
    static std::string difference(const QByteArray &one, const QByteArray &other)
    {
        const QList<QByteArray> theirs = other.split('\n');
        QByteArrayList only;
        for (const QByteArray &line : one.split('\n')) {
            if (!theirs.contains(line))
                only << line;
        }
        return only.join('\n').toStdString();
    }

    // Checks the end state against the ledgers and prints the figures.
    void judge(const char *mode)
    {
        SCOPED_TRACE(("seed " + QString::number(m_seed) + " (LINTAVO_SOAK_SEED repeats it)").toStdString());
        const Rows first = rowsIn(u"first"_s);
        const Rows second = rowsIn(u"second"_s);
        EXPECT_EQ(first, second) << "the two computers ended with different rows";

        QList<LedgerLine> deeds = ledgerOf(u"first"_s) + ledgerOf(u"second"_s);
        std::sort(deeds.begin(), deeds.end(), [](const LedgerLine &a, const LedgerLine &b) { return a.time < b.time; });
        std::map<QString, int> counts;
        std::map<QString, QList<LedgerLine>> deletions;
        // Per row and computer, the titles given to it there, in order.
        std::map<QString, std::map<QString, QList<LedgerLine>>> titlesGiven;
        for (const LedgerLine &deed : std::as_const(deeds)) {
            ++counts[deed.kind];
            if (deed.kind == u"delete"_s)
                deletions[deed.id] << deed;
            else if (deed.kind == u"add"_s || deed.kind == u"rename"_s)
                titlesGiven[deed.id][deed.computer] << deed;
        }
        int rowsOnDisk = 0;
        QStringList lostRows;
        QStringList lostTitles;
        for (const auto &[id, titles] : m_onDisk) {
            if (deletions.count(id))
                continue;
            ++rowsOnDisk;
            const auto kept = first.find(id);
            if (kept == first.end()) {
                lostRows << id + u' ' + *titles.begin();
                continue;
            }
            // The title a person gave last on either side must win, when it reached a disk. A
            // rename that a kill ended within a second, before it reached a disk, may be lost (the
            // journal keeps the last second but one): the title before it on that side counts.
            const auto given = titlesGiven.find(id);
            if (given == titlesGiven.end())
                continue;
            bool fine = false;
            bool anyOnDisk = false;
            for (const auto &[computer, named] : given->second) {
                for (qsizetype i = named.size() - 1; i >= 0; --i) {
                    const LedgerLine &deed = named.at(i);
                    anyOnDisk = anyOnDisk || titles.count(deed.title);
                    fine = fine || kept->second == deed.title;
                    if (titles.count(deed.title) || !killedWithinASecond(deed))
                        break;
                }
            }
            if (anyOnDisk && !fine)
                lostTitles << id + u' ' + kept->second;
        }

        // A deleted row that is back must have been changed on the other computer after its
        // deletion (a row changed before it was there when the deletion was made, and a merge
        // drops it), or its deletion went with a kill before it was saved.
        int back = 0;
        int backChanged = 0;
        int backKilled = 0;
        QStringList unexplained;
        for (const auto &[id, rowDeletions] : deletions) {
            const auto kept = first.find(id);
            if (kept == first.end())
                continue;
            ++back;
            bool changedLater = false;
            bool killed = false;
            QStringList unsettled;
            for (const LedgerLine &deletion : rowDeletions) {
                const bool changed = std::any_of(deeds.cbegin(), deeds.cend(), [&](const LedgerLine &deed) {
                    return deed.id == id && deed.computer != deletion.computer && deed.time > deletion.time
                        && deed.kind != u"delete"_s;
                });
                const bool unsaved = !deletionReachedItsDisk(deletion);
                changedLater = changedLater || changed;
                killed = killed || unsaved;
                if (!changed && !unsaved)
                    unsettled << u"deleted on %1 at %2"_s.arg(deletion.computer).arg(deletion.time);
            }
            if (!unsettled.isEmpty())
                unexplained << id + u' ' + kept->second + u" ("_s + unsettled.join(u", "_s) + u')';
            else if (changedLater)
                ++backChanged;
            else if (killed)
                ++backKilled;
        }

        qint64 kills = 0;
        for (const auto &[computer, times] : m_kills)
            kills += qint64(times.size());
        const QString agreed = m_agreedAfterMs < 0
            ? u"never"_s
            : u"%1 s after the edits stopped"_s.arg(double(m_agreedAfterMs) / 1000, 0, 'f', 1);
        const int made = counts[u"add"_s] + counts[u"rename"_s] + counts[u"delete"_s] + counts[u"change"_s];
        std::printf("soak (%s, seed %llu, %d s): edits made %d (add %d, rename %d, delete %d, move/indent/check %d), "
                    "syncs pressed %d, kills %lld, rows that reached a disk %d, rows lost %lld, titles lost %lld, "
                    "deleted rows %zu, back %d (changed later on the other computer %d, deletion killed before it was "
                    "saved %d, unexplained %lld), rows at the end %zu, agreed %s\n",
                    mode, static_cast<unsigned long long>(m_seed), m_seconds, made, counts[u"add"_s],
                    counts[u"rename"_s], counts[u"delete"_s], counts[u"change"_s], counts[u"sync"_s],
                    static_cast<long long>(kills), rowsOnDisk, static_cast<long long>(lostRows.size()),
                    static_cast<long long>(lostTitles.size()), deletions.size(), back, backChanged, backKilled,
                    static_cast<long long>(unexplained.size()), first.size(), qPrintable(agreed));
        std::fflush(stdout);
        EXPECT_TRUE(lostRows.isEmpty()) << "rows lost: " << lostRows.join(u", "_s).toStdString();
        EXPECT_TRUE(lostTitles.isEmpty()) << "titles lost: " << lostTitles.join(u", "_s).toStdString();
        EXPECT_TRUE(unexplained.isEmpty()) << "deleted rows back: " << unexplained.join(u", "_s).toStdString();
        EXPECT_GT(counts[u"add"_s], 0);

        // What each window showed last, against the other's and against its own file.
        const QByteArray shownFirst = markerContents(u"state-first"_s);
        const QByteArray shownSecond = markerContents(u"state-second"_s);
        EXPECT_TRUE(m_agreed) << "the two computers did not agree within " << kAgreeSeconds
                              << " s after the edits stopped; only the first showed:\n"
                              << difference(shownFirst, shownSecond) << "\nonly the second showed:\n"
                              << difference(shownSecond, shownFirst);
        if (!m_agreed)
            return;
        for (const QString &computer : {u"first"_s, u"second"_s}) {
            const QByteArray shown = computer == u"first"_s ? shownFirst : shownSecond;
            const QByteArray inFile = outlineIn(computer);
            EXPECT_EQ(shown, inFile) << "the " << computer.toStdString()
                                     << " window showed what its file did not hold:\n" << difference(shown, inFile)
                                     << "\nthe file held:\n" << difference(inFile, shown);
        }
    }

    QByteArray markerContents(const QString &name) const
    {
        QFile file(markers() + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_root;
    KSDocumentManager m_files{KSDocumentManager::Timing{std::chrono::hours(1), std::chrono::hours(1)}};
    // Every title each row had on either disk.
    std::map<QString, std::set<QString>> m_onDisk;
    // Per computer, from when on its file held which rows.
    std::map<QString, std::vector<std::pair<qint64, std::set<QString>>>> m_diskStates;
    // Per computer, when it was killed.
    std::map<QString, std::vector<qint64>> m_kills;
    int m_seconds = 20;
    quint64 m_seed = 0;
    bool m_agreed = false;
    qint64 m_agreedAfterMs = -1;
};

}  // namespace TwoComputersSoak

using TwoComputersSoak::SoakCase;
using TwoComputersSoak::TwoComputersSoakTest;

TEST_P(TwoComputersSoakTest, BothComputersAgreeKeepEveryRowThatReachedADiskAndLeaveDeletedRowsDeleted)
{
    ASSERT_NO_FATAL_FAILURE(run(GetParam().kills));
    judge(GetParam().kills ? "kills" : "no kills");
}

// 20261215 brought deleted rows back (the first after some 25 s of editing), 7 ended with windows
// that did not agree, 8 brought back a row that one computer deleted and the other renamed.
INSTANTIATE_TEST_SUITE_P(Seeds, TwoComputersSoakTest,
                         ::testing::Values(SoakCase{20261215, false, 30}, SoakCase{7, false, 20},
                                           SoakCase{8, false, 20}, SoakCase{20261215, true, 20}),
                         [](const ::testing::TestParamInfo<SoakCase> &info) {
                             return (info.param.kills ? "KillsSeed" : "Seed") + std::to_string(info.param.seed);
                         });
