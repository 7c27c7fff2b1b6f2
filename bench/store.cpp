// Document store benchmark: makes a documents folder holding one outline of 100,000 rows, then
// times a cold load of the folder through the store (scan, then opening the document) and a save
// of the document after one edit, next to their floors: a bare expat pass over the document's
// bytes and a plain write + fsync of as many bytes. Also prints the resident memory per row of
// the loaded document. Build it optimised (a Release build directory) for meaningful figures.
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/ThreadPlus.h"
#include "model/store/KSDocumentManager.h"

#include <QCoreApplication>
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

constexpr int kRows = 100000;
constexpr int kFanOut = 10;
constexpr int kRuns = 5;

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
        if (!QTest::qWaitFor([&] { return waiter.loads > loads; }, 60000))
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
        if (!QTest::qWaitFor([&] { return done; }, 60000))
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
        if (rowsLeft > 0 && level < 5)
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
    return values.value(values.size() / 2);
}

double expatPass(const QByteArray &bytes)
{
    QElapsedTimer timer;
    timer.start();
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetElementHandler(
        parser, [](void *, const XML_Char *, const XML_Char **) {}, [](void *, const XML_Char *) {});
    XML_SetCharacterDataHandler(parser, [](void *, const XML_Char *, int) {});
    XML_Parse(parser, bytes.constData(), int(bytes.size()), 1);
    XML_ParserFree(parser);
    return timer.nsecsElapsed() / 1e6;
}

double plainWrite(const QString &path, const QByteArray &bytes)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        std::fprintf(stderr, "plain write failed\n");
    ::close(fd);
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);

    QString docID;
    QString docPath;
    {
        Store setup;
        setup.load();
        auto doc = std::dynamic_pointer_cast<DMDocument>(setup.store->documentFactory()->createDocument());
        doc->setTitle(QStringLiteral("Large outline"));
        int rowsLeft = kRows;
        addRows(doc->context(), 0, rowsLeft);
        doc->setModified(true);
        setup.store->rawData()->addChild(doc);
        setup.store->rawData()->setModified(true);
        setup.save();
        docID = doc->ID();
        docPath = doc->path();
    }
    QFile file(docPath);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    std::printf("document: %d rows, %.1f MB\n", kRows, bytes.size() / 1e6);

    QList<double> loads, scans, saves, copies, parses, writes;
    long rowKilobytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        const long before = residentKilobytes();
        Store cold;
        QElapsedTimer timer;
        timer.start();
        cold.load();
        scans << timer.nsecsElapsed() / 1e6;
        const auto doc = std::dynamic_pointer_cast<DMDocument>(cold.store->rawData()->itemByID(docID));
        if (!doc || !doc->loadContent()) {
            std::fprintf(stderr, "the document did not load\n");
            return 1;
        }
        loads << timer.nsecsElapsed() / 1e6;
        rowKilobytes = residentKilobytes() - before;

        std::static_pointer_cast<DMDocumentInnerObject>(doc->context()->childAtIndex(0))
            ->setTitle(QStringLiteral("Edited %1").arg(run));
        timer.restart();
        cold.store->saveModifiedDocs();
        copies << timer.nsecsElapsed() / 1e6;
        Store::drain();
        saves << timer.nsecsElapsed() / 1e6;

        parses << expatPass(bytes);
        writes << plainWrite(home.filePath(QStringLiteral("plain")), bytes);
    }
    const double load = median(loads), save = median(saves), parse = median(parses), write = median(writes);
    std::printf("cold load through the store: %8.1f ms   bare expat pass: %7.1f ms   ratio %.2f (goal 3)\n", load,
                parse, load / parse);
    std::printf("save of the document:        %8.1f ms   write + fsync:   %7.1f ms   ratio %.2f (goal 2)\n", save,
                write, save / write);
    std::printf("  of the load, the scan of the folder (\"struct\"): %.1f ms; of the save, the copy on the main "
                "thread: %.1f ms\n",
                median(scans), median(copies));
    std::printf("resident memory per row: %.0f bytes\n", rowKilobytes * 1024.0 / kRows);
    return 0;
}
