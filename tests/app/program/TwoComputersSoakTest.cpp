// Two computers editing one outline over a shared cloud folder, for a while: the test program
// starts itself twice as `lintavo`, each with a home and XDG folders of its own, both with the
// same outline open, each making seeded random edits through the window (add, rename, delete,
// move, indent, outdent, check) and pressing Sync now and then; in the second mode the test also
// kills either program with SIGKILL at random moments and starts it again. At the end both sync
// until they show the same rows.
//
// What counts: every row that reached either side's documents folder (the test looks at the files
// while the programs run) is on both sides at the end unless a person deleted it, and each row's
// title is one that a person gave it last on one of the sides. The programs write what they did
// to a ledger; the test prints the figures (edits made, kills, edits lost).
//
// LINTAVO_SOAK_SECONDS sets how long the editing goes on (the suite's runs are short) and
// LINTAVO_SOAK_SEED the seed.
#include "CloudDriver.h"

#include "model/document/DMDocumentsFactory.h"
#include "store/KSDocumentManager.h"
#include "views/editor/LNEditorOutlineView.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>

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

// One line a deed, flushed at once: a kill loses nothing that was done before it.
void ledger(const QString &computer, const QString &line)
{
    QFile file(markerPath(u"ledger-"_s + computer));
    if (file.open(QIODevice::Append)) {
        file.write(line.toUtf8() + '\n');
        file.flush();
    }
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

// Every row of the open outline, shown or inside a closed row, as sorted "ID title" lines.
QByteArray rowsState(LNProgramParts &parts)
{
    QStringList lines;
    const std::shared_ptr<DMDocument> open = parts.controller.selectedDocument();
    if (open && open->context()) {
        for (const KSTreeItemPtr &item : open->context()->allElementsArray()) {
            if (const auto *row = dynamic_cast<const DMDocumentInnerObject *>(item.get()); row && item != open->context())
                lines << item->ID() + u' ' + row->title();
        }
    }
    lines.sort();
    return lines.join(u'\n').toUtf8();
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

    KSNSTableView *table() const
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
                       expect([this, title] { return !editingIn(editor()) && rowTitled(title); },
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
                       expect([this, title, id] {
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
            expect([this, id = target.id] { return !editorModel(m_parts)->itemById(id); },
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
        std::printf("rows:\n%s\n", mine.constData());
        std::fflush(stdout);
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

class TwoComputersSoakTest : public ::testing::Test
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
        m_seconds = valid && seconds > 0 ? seconds : 40;
        const quint64 seed = qgetenv("LINTAVO_SOAK_SEED").toULongLong(&valid);
        m_seed = valid ? seed : 20261215;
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

    // Every outline's rows in a documents folder (conflict copies count as well).
    Rows rowsIn(const QString &computer)
    {
        Rows rows;
        for (const QString &name : QDir(documentsFolder(computer)).entryList(QDir::Files)) {
            if (name.size() != 36 || name.contains(u'.'))
                continue;
            const auto document = std::dynamic_pointer_cast<DMDocument>(m_files.loadDocumentOriginalNameBaseVersion(
                QUrl::fromLocalFile(documentsFolder(computer) + u'/' + name), {}, false));
            if (!document || !document->context())
                continue;
            for (const KSTreeItemPtr &item : document->context()->allElementsArray()) {
                if (const auto *row = dynamic_cast<const DMDocumentInnerObject *>(item.get()); row && item != document->context())
                    rows[item->ID()] = row->title();
            }
        }
        return rows;
    }

    void lookAtTheFiles()
    {
        for (const QString &computer : {u"first"_s, u"second"_s}) {
            for (const auto &[id, title] : rowsIn(computer))
                m_onDisk[id].insert(title);
        }
    }

    // Runs both programs, killing one now and then when asked; what each printed last.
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
                ++m_kills;
                start(program, computer, ++runs[computer]);
                nextKill = QDeadlineTimer(4000 + random.bounded(8000));
            }
            QTest::qWait(150);
        }
        QFile(markers() + u"/stop"_s).open(QIODevice::WriteOnly);
        for (auto &[computer, program] : programs) {
            while (program->state() == QProcess::Running && !program->waitForFinished(200))
                lookAtTheFiles();
            const bool ended = program->state() == QProcess::NotRunning;
            if (!ended)
                program->kill();
            EXPECT_EQ(program->exitCode(), 0) << computer.toStdString() << " failed:\n" << errorsOf(computer);
        }
        lookAtTheFiles();
    }

    QStringList ledgerOf(const QString &computer) const
    {
        QFile file(markers() + u"/ledger-"_s + computer);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

    // Checks the end state against the ledgers and prints the figures.
    void judge(const char *mode)
    {
        const Rows first = rowsIn(u"first"_s);
        const Rows second = rowsIn(u"second"_s);
        EXPECT_EQ(first, second) << "the two computers ended with different rows";

        std::set<QString> deleted;
        // Per row and computer, the last title given to it there.
        std::map<QString, std::map<QString, QString>> lastTitle;
        std::map<QString, int> deeds;
        for (const QString &computer : {u"first"_s, u"second"_s}) {
            for (const QString &line : ledgerOf(computer)) {
                const QStringList words = line.split(u' ');
                ++deeds[words.first()];
                if (words.first() == u"delete"_s)
                    deleted.insert(words.value(1));
                else if (words.first() == u"add"_s || words.first() == u"rename"_s)
                    lastTitle[words.value(1)][computer] = words.value(2);
            }
        }
        int rowsOnDisk = 0;
        QStringList lostRows;
        QStringList lostTitles;
        for (const auto &[id, titles] : m_onDisk) {
            if (deleted.count(id))
                continue;
            ++rowsOnDisk;
            const auto kept = first.find(id);
            if (kept == first.end()) {
                lostRows << id + u' ' + *titles.begin();
                continue;
            }
            // The title a person gave last on either side must win, when it reached a disk.
            const auto given = lastTitle.find(id);
            if (given == lastTitle.end())
                continue;
            bool fine = false;
            bool anyOnDisk = false;
            for (const auto &[computer, title] : given->second) {
                anyOnDisk = anyOnDisk || titles.count(title);
                fine = fine || kept->second == title;
            }
            if (anyOnDisk && !fine)
                lostTitles << id + u' ' + kept->second;
        }
        int resurrected = 0;
        for (const QString &id : deleted)
            resurrected += first.count(id) ? 1 : 0;
        const int made = deeds[u"add"_s] + deeds[u"rename"_s] + deeds[u"delete"_s] + deeds[u"change"_s];
        std::printf("soak (%s, seed %llu, %d s): edits made %d (add %d, rename %d, delete %d, move/indent/check %d), "
                    "syncs pressed %d, kills %d, rows that reached a disk %d, rows lost %lld, titles lost %lld, "
                    "deleted rows back %d, rows at the end %zu\n",
                    mode, static_cast<unsigned long long>(m_seed), m_seconds, made, deeds[u"add"_s], deeds[u"rename"_s],
                    deeds[u"delete"_s], deeds[u"change"_s], deeds[u"sync"_s], m_kills, rowsOnDisk,
                    static_cast<long long>(lostRows.size()), static_cast<long long>(lostTitles.size()), resurrected,
                    first.size());
        std::fflush(stdout);
        EXPECT_TRUE(lostRows.isEmpty()) << "rows lost: " << lostRows.join(u", "_s).toStdString();
        EXPECT_TRUE(lostTitles.isEmpty()) << "titles lost: " << lostTitles.join(u", "_s).toStdString();
        EXPECT_GT(deeds[u"add"_s], 0);
    }

    QTemporaryDir m_root;
    KSDocumentManager m_files{KSDocumentManager::Timing{std::chrono::hours(1), std::chrono::hours(1)}};
    std::map<QString, std::set<QString>> m_onDisk;
    int m_seconds = 40;
    quint64 m_seed = 0;
    int m_kills = 0;
};

}  // namespace TwoComputersSoak

using TwoComputersSoak::TwoComputersSoakTest;

TEST_F(TwoComputersSoakTest, BothComputersKeepEveryRowThatReachedADisk)
{
    ASSERT_NO_FATAL_FAILURE(run(false));
    judge("no kills");
}

TEST_F(TwoComputersSoakTest, KilledAndRestartedComputersKeepEveryRowThatReachedADisk)
{
    ASSERT_NO_FATAL_FAILURE(run(true));
    judge("kills");
}
