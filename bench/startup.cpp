// Start-up benchmark: the time from starting `lintavo` until its main window is first exposed
// (the program reports it when LINTAVO_REPORT_FIRST_EXPOSE is set), with an empty library and with
// a library of 1,000 documents. Each launch is paired with a launch of a bare QMainWindow program
// (this benchmark started with --bare), measured the same way in the same run; the figures are
// the medians of the times and the median of the per-pair ratios. Goals: at most 2x with the empty
// library, at most 4x with 1,000 documents. Every launch after the first of a library finds the
// folders made (a warm start, as a user's is); the first is not counted.
//
// Then, with the last document open of 10,000 and of 100,000 rows, the time until the editor has
// painted that document's rows, paired with the bare window's first expose and with the load of
// the same document alone (a fresh process that reads the folder and opens the document through
// the store, this benchmark started with --load). Goal: the rows painted within twice the bare
// window's expose plus the load alone (the ratio to that sum at most 1).
// Build it optimised (a Release build directory).
#include "FileThreadWait.h"
#include "SyntheticOutline.h"
#include "TemporaryHome.h"

#include "app/delegate/LNFirstExposeReporter.h"
#include "model/document/DMDocument.h"
#include "model/document/DMSettingsForDevice.h"
#include "platform/KSUserDefaults.h"
#include "foundation/collections/KSIndexPath.h"
#include "model/document/DMDocumentsFactory.h"
#include "store/KSDocumentManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRuns = 7;
constexpr int kDocuments = 1000;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.value(values.size() / 2);
}

// The bare program: a QMainWindow of the program's size, reporting its first expose.
int runBare(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1000, 700);
    new LNFirstExposeReporter(&window, clock);
    window.show();
    return QApplication::exec();
}

// A home for one library; the programs started in it report their first expose.
struct Home : TemporaryHome
{
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = TemporaryHome::environment();
        environment.insert(QStringLiteral("LINTAVO_REPORT_FIRST_EXPOSE"), QStringLiteral("1"));
        return environment;
    }
};

// A store on the documents folder of the home this process runs in, its first load done.
struct LoadedStore
{
    KSDocumentManager store{KSDocumentManager::Timing{std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1)}};

    LoadedStore()
    {
        store.setDocumentFactory(std::make_shared<DMDocumentsFactory>());
        store.scanDocumentsFolder();
        if (!QTest::qWaitFor([&] { return !store.isLoading(); }, 600000))
            std::fprintf(stderr, "the documents folder did not load\n");
    }
};

// In the home given by the environment, as the program would have made them: `documents` empty
// documents, or, with `rows`, one outline of that many rows, left as the open document.
int runFill(int argc, char **argv, int documents, int rows)
{
    QCoreApplication application(argc, argv);
    LoadedStore loaded;
    KSDocumentManager &store = loaded.store;
    for (int index = 0; index < documents; ++index)
        store.createDocAtPath(false, QStringLiteral("Document %1").arg(index), KSIndexPath{0});
    if (rows > 0) {
        auto doc = std::dynamic_pointer_cast<DMDocument>(store.createDocAtPath(
            false, QStringLiteral("Outline of %1 rows").arg(rows), KSIndexPath{0}));
        int rowsLeft = rows;
        SyntheticOutline::addRows(doc->context(), rowsLeft);
        doc->setModified(true);
        DMSettingsForDevice::setOpenedDocumentID(doc->ID());
        KSUserDefaults::standardUserDefaults().synchronize();
    }
    store.saveModifiedDocs();
    FileThreadWait::drain();
    return 0;
}

// In the home given by the environment: the open document loaded alone, through the store; prints
// "load <ms>".
int runLoad(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication application(argc, argv);
    LoadedStore loaded;
    const auto doc = std::dynamic_pointer_cast<DMDocument>(loaded.store.docByID(DMSettingsForDevice::openedDocumentID()));
    if (!doc || !doc->loadContent())
        return 1;
    std::printf("load %lld\n", static_cast<long long>(clock.elapsed()));
    return 0;
}

// Runs this benchmark again in the home; its standard output.
QByteArray runSelf(const QString &self, const QStringList &arguments, const Home &home)
{
    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(self, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        std::fprintf(stderr, "%s failed\n", qPrintable(arguments.join(u' ')));
    return process.readAllStandardOutput();
}

// Milliseconds from the start of the program until it prints the report; -1 on failure.
double launch(const QString &program, const QStringList &arguments, const Home &home,
              const QByteArray &report = "first-expose")
{
    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    double elapsed = -1;
    QByteArray output;
    while (clock.elapsed() < 120000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(5);
        output += process.readAllStandardOutput();
        if (output.contains(report)) {
            elapsed = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    // The program quits on SIGTERM after its last cycle; the bare one ends at once.
    process.terminate();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    return elapsed;
}

void measure(const char *title, const Home &home, const QString &self)
{
    launch(QStringLiteral(LINTAVO_PROGRAM), {}, home);  // the first start makes the folders
    launch(self, {QStringLiteral("--bare")}, home);
    QList<double> program, bare, ratios;
    for (int run = 0; run < kRuns; ++run) {
        const double bareTime = launch(self, {QStringLiteral("--bare")}, home);
        const double programTime = launch(QStringLiteral(LINTAVO_PROGRAM), {}, home);
        if (bareTime <= 0 || programTime <= 0) {
            std::fprintf(stderr, "%s: a launch did not report its window\n", title);
            continue;
        }
        bare << bareTime;
        program << programTime;
        ratios << programTime / bareTime;
    }
    std::printf("%-28s lintavo %7.1f ms   bare window %7.1f ms   ratio %5.2fx\n", title, median(program),
                median(bare), median(ratios));
}

// The last document's rows painted, against the bare window's expose and the load alone.
void measureDocument(int rows, const QString &self)
{
    Home home;
    runSelf(self, {QStringLiteral("--fill"), QStringLiteral("0"), QString::number(rows)}, home);
    launch(QStringLiteral(LINTAVO_PROGRAM), {}, home, "document-rows-painted");  // the first start
    QList<double> painted, bare, loads, ratios;
    for (int run = 0; run < kRuns; ++run) {
        const double bareTime = launch(self, {QStringLiteral("--bare")}, home);
        const double programTime = launch(QStringLiteral(LINTAVO_PROGRAM), {}, home, "document-rows-painted");
        const QByteArray loaded = runSelf(self, {QStringLiteral("--load")}, home).trimmed();
        const double loadTime = loaded.startsWith("load ") ? loaded.mid(5).toDouble() : -1;
        if (bareTime <= 0 || programTime <= 0 || loadTime <= 0) {
            std::fprintf(stderr, "%d rows: a launch did not report\n", rows);
            continue;
        }
        bare << bareTime;
        painted << programTime;
        loads << loadTime;
        ratios << programTime / (2 * bareTime + loadTime);
    }
    std::printf("%7d rows painted         lintavo %7.1f ms   bare window %7.1f ms   load alone %7.1f ms   "
                "ratio to 2 x bare + load %5.2f (goal 1)\n",
                rows, median(painted), median(bare), median(loads), median(ratios));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0)
        return runBare(argc, argv);
    if (argc > 3 && qstrcmp(argv[1], "--fill") == 0)
        return runFill(argc, argv, QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt());
    if (argc > 1 && qstrcmp(argv[1], "--load") == 0)
        return runLoad(argc, argv);

    QApplication application(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("Launch to first expose of the main window, medians of %d runs (ratio: per-pair median)\n", kRuns);
    {
        Home empty;
        measure("empty library", empty, self);
    }
    {
        Home library;
        runSelf(self, {QStringLiteral("--fill"), QString::number(kDocuments), QStringLiteral("0")}, library);
        measure("1,000 documents", library, self);
    }
    for (const int rows : {10000, 100000})
        measureDocument(rows, self);
    return 0;
}
