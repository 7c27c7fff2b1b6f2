// Document store benchmark: for outlines of 10,000, 100,000 and 400,000 rows (or the row counts
// given as arguments) it makes a documents folder holding the outline and measures two cases.
//
// The real case: the document was written by another process, as every document a user opens
// was written by an earlier run. A child process writes it; then each pair runs in a fresh child
// process (this program started with --open), which
//   - loads the document through the store (scan of the folder, then opening the document),
//     paired with expat fed the same file in 64 KiB slices from disk in the same process,
//   - edits one row and saves at once (the first save after opening, while the check of the
//     file's base version waits to run), then, once that check is done, edits and saves again (a
//     later save), each paired with a temporary file written with the same bytes, fsync'd and
//     renamed into place,
//   - measures the main thread's longest stall during each save (the copy of the changed rows and
//     taking the result back), paired with its longest stall while the file thread writes the
//     same bytes without the store,
// so each pair's child opens the file the previous one wrote. Two more children per pair open the
// document: one quits at once, the other waits for the check of the base version, which the quit
// cancels and the save does not wait for: the quit and the save's stall, each against the check.
//
// In one process: the same store loads, edits and saves the document again and again, its
// heap warm from the previous pair.
//
// Each prints the median of the per-pair ratios, the medians of the times, the time per row, the
// part of the save done on the main thread and the resident memory per loaded row.
// Build it optimised (a Release build directory) for meaningful figures.
#include "FileThreadWait.h"
#include "SyntheticOutline.h"

#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "store/KSDocumentManager.h"
#include "model/archive/KSArch.h"
#include "model/threads/KSWorkerThread.h"
#include "model/tree/KSTreeSnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <expat.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <cstdio>
#include <optional>

namespace {

struct Store
{
    int loads = 0;
    std::unique_ptr<KSDocumentManager> store;

    Store()
        : store(std::make_unique<KSDocumentManager>(
            KSDocumentManager::Timing{std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1)}))
    {
        QObject::connect(store.get(), &KSDocumentManager::reloadingEnded, [this] { ++loads; });
        store->setDocumentFactory(std::make_shared<DMDocumentsFactory>());
    }

    void load()
    {
        const int before = loads;
        store->scanDocumentsFolder();
        if (!QTest::qWaitFor([&] { return loads > before; }, 600000))
            std::fprintf(stderr, "the load did not end\n");
    }
    // One pass, and every pass queued before it, written and reported.
    void save()
    {
        store->saveModifiedDocs();
        FileThreadWait::drain();
    }
};

// Runs the main thread's event loop until done() and returns the longest time between two turns
// of it: the longest the main thread was held meanwhile. A timer of no interval marks each turn.
double longestStallUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QElapsedTimer sinceTurn;
    double longest = 0;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, &loop, [&] {
        longest = std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
        if (done())
            loop.quit();
    });
    sinceTurn.start();
    turn.start();
    loop.exec();
    return longest;
}

// The work queued on the file-processing thread so far done and reported back: the main thread's
// longest stall meanwhile.
double drainMeasuringStall()
{
    std::atomic_bool done = false;
    KSFileProcessingThread::instance().performBlock(
        [&done] { ThreadPlus::performBlockOnMainThread([&done] { done = true; }); });
    return longestStallUntil([&done] { return done.load(); });
}

// Until the file-processing thread has nothing left to do, the checks that give way included.
void waitUntilIdle()
{
    do {
        std::atomic_bool done = false;
        KSFileProcessingThread::instance().queueBlockWhenIdle(
            [&done] { ThreadPlus::performBlockOnMainThread([&done] { done = true; }); });
        longestStallUntil([&done] { return done.load(); });
    } while (KSArch::hasPendingBaseChecks());
}

// Freed memory is handed back first, so that what remains is what is in use.
long residentKilobytes()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The load's floor: the file read from disk in 64 KiB slices, each fed to expat.
double expatPass(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetElementHandler(
        parser, [](void *, const XML_Char *, const XML_Char **) {}, [](void *, const XML_Char *) {});
    XML_SetCharacterDataHandler(parser, [](void *, const XML_Char *, int) {});
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0;
    while (ok) {
        void *buffer = XML_GetBuffer(parser, 1 << 16);
        const ssize_t length = buffer ? ::read(fd, buffer, 1 << 16) : -1;
        ok = length >= 0 && XML_ParseBuffer(parser, int(length), length == 0) == XML_STATUS_OK;
        if (length == 0)
            break;
    }
    if (!ok)
        std::fprintf(stderr, "expat failed on %s\n", qPrintable(path));
    if (fd >= 0)
        ::close(fd);
    XML_ParserFree(parser);
    return milliseconds(timer);
}

// The save's floor: a temporary file with the same bytes, fsync'd and renamed into place.
double plainWrite(const QString &folder, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        std::fprintf(stderr, "nothing to write\n");
    const QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.floor.tmp"));
    const QByteArray target = QFile::encodeName(folder + QStringLiteral("/floor"));
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0
        || ::rename(temporary.constData(), target.constData()) != 0)
        std::fprintf(stderr, "plain write failed\n");
    ::close(fd);
    return milliseconds(timer);
}

// The stall's floor: the main thread's longest stall while the file thread writes the bytes.
double plainWriteStall(const QString &folder, const QByteArray &bytes)
{
    KSFileProcessingThread::instance().performBlock([folder, bytes] { plainWrite(folder, bytes); });
    return drainMeasuringStall();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes a document of the given number of rows in the documents folder; its ID and path.
std::pair<QString, QString> makeDocument(int rows)
{
    Store setup;
    setup.load();
    auto doc = std::dynamic_pointer_cast<DMDocument>(setup.store->documentFactory()->createDocument());
    doc->setTitle(QStringLiteral("Outline of %1 rows").arg(rows));
    int rowsLeft = rows;
    SyntheticOutline::addRows(doc->context(), rowsLeft);
    doc->setModified(true);
    setup.store->rawData()->addChild(doc);
    setup.store->rawData()->setModified(true);
    setup.save();
    return {doc->ID(), doc->path()};
}

// The figures of one pair of each kind.
struct Pair
{
    double load = 0;           // through the store
    double check = 0;          // the check of the base version after opening, left to run whole
    double parse = 0;          // expat in slices
    double firstSave = 0;      // the first save after opening, from its start until written
    double firstWrite = 0;     // its floor
    double firstMain = 0;      // its part on the main thread
    double laterSave = 0;
    double laterWrite = 0;
    double laterMain = 0;
    double firstStall = 0;     // the main thread's longest stall during the first save
    double laterStall = 0;
    double firstStallFloor = 0;  // during a plain write of the same bytes
    double laterStallFloor = 0;
    double resident = 0;       // bytes per loaded row
    double quit = 0;           // stopping the workers right after opening

    // Its figures in one line of text, for the child process to hand them over.
    auto fields()
    {
        return std::array{&load,       &check,           &parse,           &firstSave,  &firstWrite,
                          &firstMain,  &laterSave,       &laterWrite,      &laterMain,  &firstStall,
                          &laterStall, &firstStallFloor, &laterStallFloor, &resident,   &quit};
    }
    QByteArray line()
    {
        QByteArray text("pair");
        for (const double *value : fields())
            text += ' ' + QByteArray::number(*value);
        return text;
    }
    static std::optional<Pair> fromLine(const QByteArray &line)
    {
        const QList<QByteArray> words = line.trimmed().split(' ');
        Pair pair;
        if (words.size() != qsizetype(pair.fields().size()) + 1 || words.first() != "pair")
            return std::nullopt;
        for (size_t i = 0; i < pair.fields().size(); ++i)
            *pair.fields()[i] = words.at(qsizetype(i) + 1).toDouble();
        return pair;
    }
};

// Opens the document through a new store, edits it and saves it twice, each step beside its
// floor. `tag` makes each edit's title new.
std::optional<Pair> openEditSave(int rows, const QString &docID, const QString &docPath, const QString &tag)
{
    const QString folder = QFileInfo(docPath).absolutePath();
    Pair pair;
    // Storage kept from the last run's snapshots would be counted out of the loaded rows.
    KSTreeSnapshot::releaseSpareStorage();
    const long before = residentKilobytes();
    pair.parse = expatPass(docPath);
    Store cold;
    QElapsedTimer timer;
    timer.start();
    cold.load();
    const auto doc = std::dynamic_pointer_cast<DMDocument>(cold.store->rawData()->itemByID(docID));
    if (!doc || !doc->loadContent()) {
        std::fprintf(stderr, "the document did not load\n");
        return std::nullopt;
    }
    pair.load = milliseconds(timer);

    // One edit, then a save: the milliseconds it held the main thread in the call, its longest
    // stall of the main thread until written and taken back, and its whole time.
    const auto editAndSave = [&](const QString &title, double &main, double &stall, double &save,
                                 double &write, double &stallFloor) {
        std::static_pointer_cast<DMDocumentInnerObject>(doc->context()->childAtIndex(0))->setTitle(title);
        timer.restart();
        cold.store->saveModifiedDocs();
        main = milliseconds(timer);
        stall = std::max(main, drainMeasuringStall());
        save = milliseconds(timer);
        const QByteArray bytes = fileBytes(docPath);
        write = plainWrite(folder, bytes);
        stallFloor = plainWriteStall(folder, bytes);
    };
    // Right after opening: the save does not wait for the check of the base version.
    editAndSave(QStringLiteral("Edited %1").arg(tag), pair.firstMain, pair.firstStall, pair.firstSave,
                pair.firstWrite, pair.firstStallFloor);
    // The check, which gave way to the save, has nothing left to do once the file is written.
    waitUntilIdle();
    pair.resident = double(residentKilobytes() - before) * 1024.0 / rows;
    editAndSave(QStringLiteral("Edited again %1").arg(tag), pair.laterMain, pair.laterStall, pair.laterSave,
                pair.laterWrite, pair.laterStallFloor);
    return pair;
}

// Opens the document through a new store and then quits at once, which cancels the check of the
// file's base version (how long stopping the workers takes), or waits for that check to end (how
// long it runs).
std::optional<double> openAndQuitOrCheck(const QString &docID, bool quit)
{
    Store cold;
    cold.load();
    const auto doc = std::dynamic_pointer_cast<DMDocument>(cold.store->rawData()->itemByID(docID));
    if (!doc || !doc->loadContent()) {
        std::fprintf(stderr, "the document did not load\n");
        return std::nullopt;
    }
    QElapsedTimer timer;
    timer.start();
    if (quit)
        KSWorkerThread::stopAll();
    else
        waitUntilIdle();
    return milliseconds(timer);
}

void report(const QList<Pair> &pairs, int rows)
{
    QList<double> loads, checks, parses, loadRatios, firstSaves, firstWrites, firstRatios, firstMains, laterSaves,
        laterWrites, laterRatios, laterMains, residents, firstStalls, laterStalls, firstStallFloors, laterStallFloors,
        firstStallRatios, laterStallRatios, firstSaveToChecks, quits, quitRatios;
    for (const Pair &pair : pairs) {
        loads << pair.load;
        parses << pair.parse;
        loadRatios << pair.load / pair.parse;
        firstSaves << pair.firstSave;
        firstWrites << pair.firstWrite;
        firstRatios << pair.firstSave / pair.firstWrite;
        firstMains << pair.firstMain;
        laterSaves << pair.laterSave;
        laterWrites << pair.laterWrite;
        laterRatios << pair.laterSave / pair.laterWrite;
        laterMains << pair.laterMain;
        residents << pair.resident;
        firstStalls << pair.firstStall;
        laterStalls << pair.laterStall;
        firstStallFloors << pair.firstStallFloor;
        laterStallFloors << pair.laterStallFloor;
        firstStallRatios << pair.firstStall / std::max(pair.firstStallFloor, 0.001);
        laterStallRatios << pair.laterStall / std::max(pair.laterStallFloor, 0.001);
        if (pair.check > 0) {
            checks << pair.check;
            firstSaveToChecks << pair.firstStall / pair.check;
            quits << pair.quit;
            quitRatios << pair.quit / pair.check;
        }
    }
    const double perRow = 1e3 / rows;  // milliseconds to microseconds per row
    std::printf("    load through the store  %9.1f ms (%5.2f us a row)   expat in 64 KiB slices %8.1f ms   "
                "ratio %5.2f (goal 3)\n",
                median(loads), median(loads) * perRow, median(parses), median(loadRatios));
    if (!checks.isEmpty())
        std::printf("    the check of the base version after opening, run whole: %.1f ms; the main thread's longest "
                    "stall during a save right after opening is %.3f of it\n",
                    median(checks), median(firstSaveToChecks));
    std::printf("    first save after opening %8.1f ms (%5.2f us a row)   write + fsync + rename %8.1f ms   "
                "ratio %5.2f (goal 3)\n",
                median(firstSaves), median(firstSaves) * perRow, median(firstWrites), median(firstRatios));
    std::printf("    later save               %8.1f ms (%5.2f us a row)   write + fsync + rename %8.1f ms   "
                "ratio %5.2f (goal 3)\n",
                median(laterSaves), median(laterSaves) * perRow, median(laterWrites), median(laterRatios));
    std::printf("    of a save, the part on the main thread: %.1f ms for the first save after opening, %.1f ms for "
                "a later one (goal 50 at 100,000 rows)\n",
                median(firstMains), median(laterMains));
    std::printf("    the main thread's longest stall during a save: %.1f ms for the first save after opening, %.1f ms "
                "for a later one (goal 16 at 100,000 rows, 50 at 1,000,000); during a plain write of the same "
                "bytes %.1f and %.1f ms; ratios %.2f and %.2f\n",
                median(firstStalls), median(laterStalls), median(firstStallFloors), median(laterStallFloors),
                median(firstStallRatios), median(laterStallRatios));
    if (!quits.isEmpty())
        std::printf("    a quit right after opening: %.1f ms, %.3f of the check of the base version it cancels\n",
                    median(quits), median(quitRatios));
    std::printf("    resident memory per loaded row: %.0f bytes (goal 1 KB)\n", median(residents));
}

// Runs this program again with the arguments, in the same home; its standard output.
QByteArray runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        std::fprintf(stderr, "a child process failed: %s\n", qPrintable(arguments.join(u' ')));
    return child.readAllStandardOutput();
}

void measure(int rows, int runs)
{
    // The real case: written by one process, each pair opened by a fresh one.
    const QList<QByteArray> written = runChild({QStringLiteral("--write"), QString::number(rows)}).trimmed().split(' ');
    if (written.size() != 2) {
        std::fprintf(stderr, "the document was not written\n");
        return;
    }
    const QString docID = QString::fromUtf8(written.at(0));
    const QString docPath = QString::fromUtf8(written.at(1));
    std::printf("\n%d rows, a file of %.1f MB, %d pairs\n", rows, double(QFileInfo(docPath).size()) / 1e6, runs);
    QList<Pair> pairs;
    for (int run = 0; run < runs; ++run) {
        const QByteArray output = runChild({QStringLiteral("--open"), QString::number(rows), docID, docPath,
                                            QString::number(run)});
        std::optional<Pair> pair;
        for (const QByteArray &line : output.split('\n')) {
            if (!pair)
                pair = Pair::fromLine(line);
        }
        if (!pair)
            continue;
        pair->quit = runChild({QStringLiteral("--quit"), docID}).trimmed().toDouble();
        pair->check = runChild({QStringLiteral("--check"), docID}).trimmed().toDouble();
        pairs << *pair;
    }
    std::printf("  written by another process, each pair opened by a fresh one:\n");
    report(pairs, rows);

    // In one process, its heap warm from the pair before.
    pairs.clear();
    for (int run = 0; run < runs; ++run) {
        if (const std::optional<Pair> pair = openEditSave(rows, docID, docPath, QStringLiteral("in process %1").arg(run)))
            pairs << *pair;
    }
    std::printf("  in one process:\n");
    report(pairs, rows);
}

}  // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    // The children work in the home of the run that started them.
    std::unique_ptr<QTemporaryDir> home;
    if (mode != "--write" && mode != "--open" && mode != "--quit" && mode != "--check") {
        home = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", QFile::encodeName(home->path()));
    }
    QCoreApplication app(argc, argv);

    if (mode == "--write" && argc == 3) {
        const auto [docID, docPath] = makeDocument(QByteArray(argv[2]).toInt());
        std::printf("%s %s\n", qPrintable(docID), qPrintable(docPath));
        return 0;
    }
    if (mode == "--open" && argc == 6) {
        std::optional<Pair> pair = openEditSave(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]),
                                                      QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
        if (!pair)
            return 1;
        std::printf("%s\n", pair->line().constData());
        return 0;
    }

    if ((mode == "--quit" || mode == "--check") && argc == 3) {
        const std::optional<double> time = openAndQuitOrCheck(QString::fromLocal8Bit(argv[2]), mode == "--quit");
        if (!time)
            return 1;
        std::printf("%f\n", *time);
        return 0;
    }

    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000, 400000};
    for (const int rows : std::as_const(sizes))
        measure(rows, rows <= 10000 ? 9 : rows <= 100000 ? 5 : 3);
    return 0;
}
