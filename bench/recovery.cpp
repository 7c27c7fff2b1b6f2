// Recovery benchmark: the start of `lintavo` after a crash that left a recovery journal of 250 MB
// (just under the largest a journal may be) of small records: a row of a ten-row outline retitled
// in one record after another. Each launch is paired with a launch of the same library without the
// journal, measured the same way in the same run: the time until the main window is first exposed
// (the program reports it when LINTAVO_REPORT_FIRST_EXPOSE is set), until the editor has painted
// the outline's rows (with the journal: once it has been replayed), and the most memory the
// process held (VmHWM, read just before it is ended). The figures are the medians of the times and
// of the per-pair differences and ratios. Goals: the window within 2 s; the memory beside the
// journal's size small (its records are never all held).
// Build it optimised (a Release build directory).
#include "FileThreadWait.h"
#include "TemporaryHome.h"

#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/document/DMSettingsForDevice.h"
#include "model/files/KSFileManager.h"
#include "platform/KSUserDefaults.h"
#include "store/KSDocumentManager.h"
#include "store/journal/KSJournalRecord.h"
#include "store/journal/KSJournalWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRuns = 5;
constexpr int kRows = 10;
constexpr qint64 kJournalBytes = 250LL * 1000 * 1000;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.value(values.size() / 2);
}

// In the home given by the environment: the outline, saved and left open, and the journal a crash
// would leave of it, both kept as templates beside the home's folders ("document", "journal"), and
// where they go ("document at", "journal at").
int runFill(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    KSDocumentManager store({std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1)});
    store.setDocumentFactory(std::make_shared<DMDocumentsFactory>());
    store.scanDocumentsFolder();
    if (!QTest::qWaitFor([&] { return !store.isLoading(); }, 600000))
        return 1;
    auto doc = std::dynamic_pointer_cast<DMDocument>(store.documentFactory()->createDocument());
    doc->setTitle(QStringLiteral("Groceries"));
    QStringList ids;
    for (int row = 0; row < kRows; ++row) {
        auto item = KSTreeItem::create<DMDocumentInnerObject>();
        item->setTitle(QStringLiteral("Row %1").arg(row));
        doc->context()->addChild(item);
        ids << item->ID();
    }
    doc->setModified(true);
    store.rawData()->addChild(doc);
    store.rawData()->setModified(true);
    store.saveModifiedDocs();
    FileThreadWait::drain();
    DMSettingsForDevice::setOpenedDocumentID(doc->ID());
    KSUserDefaults::standardUserDefaults().synchronize();

    const QString home = QDir::homePath();
    QFile::copy(doc->path(), home + QStringLiteral("/document"));
    QFile journal(home + QStringLiteral("/journal"));
    if (!journal.open(QIODevice::WriteOnly))
        return 2;
    journal.write(KSJournalRecord::begin(1, doc->ID(), doc->title(), KSFileStamp::ofPath(doc->path())).toFrame());
    QByteArray frames;
    for (qint64 record = 0; journal.size() + frames.size() < kJournalBytes; ++record) {
        KSJournalRecord batch;
        batch.kind = KSJournalRecord::Kind::Batch;
        batch.generation = 1;
        KSJournalRowOp op;
        op.id = ids.at(int(record % kRows));
        op.className = QStringLiteral("DMDocumentInnerObject");
        op.changedKeys = {QStringLiteral("title")};
        op.values.insert(QStringLiteral("title"), QStringLiteral("Row %1 typed %2").arg(record % kRows).arg(record));
        batch.rows << op;
        frames += batch.toFrame();
        if (frames.size() > (1 << 20)) {
            journal.write(frames);
            frames.clear();
        }
    }
    journal.write(frames);
    const QString folder = KSFileManager::libraryFolder() + QStringLiteral("/Recovery");
    std::printf("document at %s\njournal at %s\n", qPrintable(doc->path()),
                qPrintable(KSJournalWriter::pathFor(folder, doc->ID())));
    return 0;
}

struct Launch
{
    double exposed = -1;  // ms
    double painted = -1;  // ms
    double peak = -1;     // MB
};

// A start of the program: until its rows are painted, then ended (SIGTERM: a last save, and out).
Launch launch(const TemporaryHome &home)
{
    QProcessEnvironment environment = home.environment();
    environment.insert(QStringLiteral("LINTAVO_REPORT_FIRST_EXPOSE"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(LINTAVO_PROGRAM), {});
    Launch launched;
    QByteArray output;
    while (clock.elapsed() < 600000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(5);
        output += process.readAllStandardOutput();
        if (launched.exposed < 0 && output.contains("first-expose"))
            launched.exposed = double(clock.nsecsElapsed()) / 1e6;
        if (output.contains("document-rows-painted")) {
            launched.painted = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                launched.peak = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        }
    }
    process.terminate();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    return launched;
}

// The outline's file as the fill left it, and the journal when asked for.
void restore(const TemporaryHome &home, const QString &document, const QString &journal, bool withJournal)
{
    QFile::remove(document);
    QFile::copy(home.root.filePath(QStringLiteral("document")), document);
    QFile::remove(journal);
    if (withJournal)
        QFile::copy(home.root.filePath(QStringLiteral("journal")), journal);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--fill") == 0)
        return runFill(argc, argv);

    QCoreApplication application(argc, argv);
    TemporaryHome home;
    QProcess fill;
    fill.setProcessEnvironment(home.environment());
    fill.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fill.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fill")});
    if (!fill.waitForFinished(600000) || fill.exitCode() != 0) {
        std::fprintf(stderr, "the library could not be made\n");
        return 1;
    }
    const QStringList lines = QString::fromLocal8Bit(fill.readAllStandardOutput()).split(u'\n');
    const QString document = lines.value(0).section(QStringLiteral("document at "), 1);
    const QString journal = lines.value(1).section(QStringLiteral("journal at "), 1);
    QDir().mkpath(QFileInfo(journal).absolutePath());
    std::printf("journal of %.1f MB\n", double(QFileInfo(home.root.filePath(QStringLiteral("journal"))).size()) / 1e6);

    restore(home, document, journal, false);
    launch(home);  // the first start: the folders settle
    QList<double> exposed, exposedFloor, exposedRatio, painted, paintedFloor, peak, peakFloor, peakAbove;
    for (int run = 0; run < kRuns; ++run) {
        restore(home, document, journal, false);
        const Launch floor = launch(home);
        restore(home, document, journal, true);
        const Launch recovering = launch(home);
        if (floor.exposed < 0 || recovering.exposed < 0 || floor.painted < 0 || recovering.painted < 0) {
            std::fprintf(stderr, "a launch did not report\n");
            continue;
        }
        std::printf("run %d: window %.0f ms (without the journal %.0f ms), rows %.0f ms (%.0f ms), peak %.0f MB "
                    "(%.0f MB)\n",
                    run + 1, recovering.exposed, floor.exposed, recovering.painted, floor.painted, recovering.peak,
                    floor.peak);
        std::fflush(stdout);
        exposed << recovering.exposed;
        exposedFloor << floor.exposed;
        exposedRatio << recovering.exposed / floor.exposed;
        painted << recovering.painted;
        paintedFloor << floor.painted;
        peak << recovering.peak;
        peakFloor << floor.peak;
        peakAbove << recovering.peak - floor.peak;
    }
    std::printf("window shown:   %7.0f ms with the journal, %7.0f ms without, ratio %.2fx (goal: within 2000 ms)\n",
                median(exposed), median(exposedFloor), median(exposedRatio));
    std::printf("rows painted:   %7.0f ms with the journal (replayed), %7.0f ms without\n", median(painted),
                median(paintedFloor));
    std::printf("memory at most: %7.0f MB with the journal, %7.0f MB without, %.0f MB more\n", median(peak),
                median(peakFloor), median(peakAbove));
    return 0;
}
