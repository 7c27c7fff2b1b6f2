// Document store benchmark: for outlines of 10,000, 100,000 and 400,000 rows (or the row counts
// given as arguments) it makes a documents folder holding the outline, then, in one loop, pairs
//   - a cold load through the store (scan of the folder, then opening the document) with its
//     floor, expat fed the same file in 64 KiB slices from disk, and
//   - a save of the document after one edit with its floor, a temporary file written with the
//     same bytes, fsync'd and renamed into place,
// and prints the median of the per-pair ratios, the medians of the times, the time per row, the
// part of the save done on the main thread (for the first save after opening and for a later one)
// and the resident memory per loaded row.
// Build it optimised (a Release build directory) for meaningful figures.
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/store/KSDocumentManager.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/ThreadPlus.h"
#include "model/tree/KSTreeSnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <expat.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFanOut = 10;
constexpr int kMaxLevel = 5;

class Waiter : public KSDocumentManagerDelegate
{
public:
    int loads = 0;

    void dmEndDocsReloading() override { ++loads; }
};

struct Store
{
    Waiter waiter;
    std::unique_ptr<KSDocumentManager> store;

    Store()
        : store(std::make_unique<KSDocumentManager>(
            KSDocumentManager::Timing{std::chrono::hours(1), std::chrono::hours(1)}))
    {
        store->setDelegate(&waiter);
        store->setDocumentFactory(std::make_shared<DMDocumentsFactory>());
    }
    ~Store() { store->setDelegate(nullptr); }

    void load()
    {
        const int loads = waiter.loads;
        store->scanDocumentsFolder();
        if (!QTest::qWaitFor([&] { return waiter.loads > loads; }, 600000))
            std::fprintf(stderr, "the load did not end\n");
    }
    // One pass, and every pass queued before it, written and reported.
    void save()
    {
        store->saveModifiedDocs();
        drain();
    }
    // Until the file-processing thread has done its queued work and its reports have arrived.
    static void drain()
    {
        bool done = false;
        KSFileProcessingThread::instance().performBlock(
            [&done] { ThreadPlus::performBlockOnMainThread([&done] { done = true; }); });
        if (!QTest::qWaitFor([&done] { return done; }, 600000))
            std::fprintf(stderr, "the file-processing thread did not finish\n");
    }
};

void addRows(const KSTreeItemPtr &parent, int level, int &rowsLeft)
{
    QList<KSTreeItemPtr> added;
    for (int i = 0; i < kFanOut && rowsLeft > 0; ++i, --rowsLeft) {
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setTitle(QStringLiteral("Row %1 of the synthetic outline & <friends>").arg(rowsLeft));
        if (rowsLeft % 10 == 0)
            row->setNotes(QStringLiteral("A note on row %1,\nwith a second line.").arg(rowsLeft));
        parent->addChild(row);
        added << row;
    }
    for (const KSTreeItemPtr &row : std::as_const(added)) {
        if (rowsLeft > 0 && level < kMaxLevel)
            addRows(row, level + 1, rowsLeft);
    }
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
    addRows(doc->context(), 0, rowsLeft);
    doc->setModified(true);
    setup.store->rawData()->addChild(doc);
    setup.store->rawData()->setModified(true);
    setup.save();
    return {doc->ID(), doc->path()};
}

void measure(int rows, int runs)
{
    const auto [docID, docPath] = makeDocument(rows);
    const QString folder = QFileInfo(docPath).absolutePath();
    std::printf("\n%d rows, a file of %.1f MB, %d pairs\n", rows, double(QFileInfo(docPath).size()) / 1e6, runs);

    QList<double> loads, parses, loadRatios, saves, writes, saveRatios, copies, laterCopies, residents;
    for (int run = 0; run < runs; ++run) {
        // Storage kept from the last run's snapshots would be counted out of the loaded rows.
        KSTreeSnapshot::releaseSpareStorage();
        const long before = residentKilobytes();
        Store cold;
        QElapsedTimer timer;
        timer.start();
        cold.load();
        const auto doc = std::dynamic_pointer_cast<DMDocument>(cold.store->rawData()->itemByID(docID));
        if (!doc || !doc->loadContent()) {
            std::fprintf(stderr, "the document did not load\n");
            return;
        }
        loads << milliseconds(timer);
        // With the storage readied for the first save, which the loaded document holds too.
        Store::drain();
        residents << double(residentKilobytes() - before) * 1024.0 / rows;
        parses << expatPass(docPath);
        loadRatios << loads.last() / parses.last();

        // One edit, then the start of a save: the milliseconds it held the main thread.
        const auto editAndStartSaving = [&](const QString &title) {
            std::static_pointer_cast<DMDocumentInnerObject>(doc->context()->childAtIndex(0))->setTitle(title);
            timer.restart();
            cold.store->saveModifiedDocs();
            return milliseconds(timer);
        };
        copies << editAndStartSaving(QStringLiteral("Edited %1").arg(run));
        Store::drain();
        saves << milliseconds(timer);
        writes << plainWrite(folder, fileBytes(docPath));
        saveRatios << saves.last() / writes.last();
        // A later save, which finds the storage the first one left too.
        laterCopies << editAndStartSaving(QStringLiteral("Edited again %1").arg(run));
        Store::drain();
    }
    const double perRow = 1e3 / rows;  // milliseconds to microseconds per row
    std::printf("  load through the store  %9.1f ms (%5.2f us a row)   expat in 64 KiB slices %8.1f ms   "
                "ratio %5.2f (goal 3)\n",
                median(loads), median(loads) * perRow, median(parses), median(loadRatios));
    std::printf("  save after one edit     %9.1f ms (%5.2f us a row)   write + fsync + rename %8.1f ms   "
                "ratio %5.2f (goal 3)\n",
                median(saves), median(saves) * perRow, median(writes), median(saveRatios));
    std::printf("  of the save, the part on the main thread: %.1f ms for the first save after opening, %.1f ms for a "
                "later one (goal 50 at 100,000 rows)\n",
                median(copies), median(laterCopies));
    std::printf("  resident memory per loaded row: %.0f bytes (goal 1 KB)\n", median(residents));
}

}  // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);

    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000, 400000};
    for (const int rows : std::as_const(sizes))
        measure(rows, rows <= 10000 ? 9 : rows <= 100000 ? 5 : 3);
    return 0;
}
