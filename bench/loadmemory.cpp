// Memory of an opened document: writes the program benchmark's outline (100,000 rows, or the row
// count given as the argument) through the store, then reads it three times as an open does, each
// time on a thread of its own as the file-processing thread reads it, and prints the heap bytes
// and the allocations that each row took: the heap in use after the reading less the heap in use
// before it, and the calls to malloc, calloc and realloc (of nothing) meanwhile, divided by the
// rows. The first reading is the one with fresh memory; the later ones may reuse what the earlier
// ones gave back. The reading's wall time is printed beside them, as a hint only: the program
// benchmark times opens against their floor.
// Build it optimised (a Release build directory).
#include "BenchProgram.h"
#include "TemporaryHome.h"

#include "model/document/DMDocument.h"
#include "model/document/KSDocumentInfo.h"
#include "model/files/KSFileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <malloc.h>

// glibc's allocator under the program's own malloc, calloc and realloc: they count the calls made
// while a reading runs (every thread's: the reading is the only work meanwhile).
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void count()
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();  // every arena's
    return info.uordblks + info.hblkhd;
}

}  // namespace

extern "C" void *malloc(size_t size)
{
    count();
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t count_, size_t size)
{
    count();
    return __libc_calloc(count_, size);
}

extern "C" void *realloc(void *pointer, size_t size)
{
    if (!pointer)
        count();
    return __libc_realloc(pointer, size);
}

int main(int argc, char **argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: %s [rows]\n", argv[0]);
        return 2;
    }
    TemporaryHome home;
    home.enter();
    QCoreApplication application(argc, argv);
    std::fprintf(stderr, "writing the document\n");
    const QStringList ids = BenchProgram::write({rows}, [](DMDocument &document, int size) {
        document.setShowCheckBox(true);
        BenchProgram::fillRows(document.context(), size);
    });
    const QString path =
        QDir(QDir(KSFileManager::libraryFolder()).filePath(QStringLiteral("AppDocuments"))).filePath(ids.first());
    std::printf("%d rows, a file of %.1f MB\n", rows, double(QFileInfo(path).size()) / (1 << 20));
    for (int reading = 1; reading <= 3; ++reading) {
        std::thread([&] {
            malloc_trim(0);
            const size_t before = heapInUse();
            allocations = 0;
            counting = true;
            QElapsedTimer timer;
            timer.start();
            auto copy = KSTreeItem::create<DMDocument>();
            const bool read = KSDocumentInfo::readContentInto(*copy, path, 1);
            const qint64 ms = timer.elapsed();
            counting = false;
            const double bytes = double(heapInUse()) - double(before);
            if (!read)
                std::printf("reading %d: the document was not read\n", reading);
            else
                std::printf("reading %d: %.0f heap bytes and %.1f allocations per row (%lld ms)\n", reading,
                            bytes / rows, double(allocations) / rows, static_cast<long long>(ms));
            std::fflush(stdout);
        }).join();
    }
    return 0;
}
