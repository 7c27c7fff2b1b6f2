// Start-up benchmark: the time from starting `lintavo` until its main window is first exposed
// (the program reports it when LINTAVO_REPORT_FIRST_EXPOSE is set), with an empty library and with
// a library of 1,000 documents. Each launch is paired with a launch of a bare QMainWindow program
// (this benchmark started with --bare), measured the same way in the same run; the figures are
// the medians of the times and the median of the per-pair ratios. Goals: at most 2x with the empty
// library, at most 4x with 1,000 documents. Every launch after the first of a library finds the
// folders made (a warm start, as a user's is); the first is not counted.
// Build it optimised (a Release build directory).
#include "app/delegate/LNFirstExposeReporter.h"
#include "foundation/collections/KSIndexPath.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/store/KSDocumentManager.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/ThreadPlus.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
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

// A home folder with the XDG folders under it, for one library.
struct Home
{
    QTemporaryDir root;

    QString path(const char *name) const { return root.filePath(QString::fromLatin1(name)); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), root.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), path("state"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LINTAVO_REPORT_FIRST_EXPOSE"), QStringLiteral("1"));
        return environment;
    }

    Home()
    {
        for (const char *name : {"data", "config", "cache", "state", "runtime"})
            QDir().mkpath(path(name));
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

// Fills the home's documents folder through the store, as the program would have.
void makeDocuments(const Home &home, int count)
{
    const QProcessEnvironment environment = home.environment();
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QLatin1String("XDG_")) || name == QLatin1String("HOME"))
            qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
    }
    KSDocumentManager store(KSDocumentManager::Timing{std::chrono::hours(1), std::chrono::hours(1)});
    store.setDocumentFactory(std::make_shared<DMDocumentsFactory>());
    store.scanDocumentsFolder();
    if (!QTest::qWaitFor([&] { return !store.isLoading(); }, 60000))
        std::fprintf(stderr, "the empty documents folder did not load\n");
    for (int index = 0; index < count; ++index)
        store.createNewDocWithTitleAtPath(false, QStringLiteral("Document %1").arg(index), KSIndexPath{0});
    store.saveModifiedDocs();
    bool done = false;
    KSFileProcessingThread::instance().performBlock(
        [&done] { ThreadPlus::performBlockOnMainThread([&done] { done = true; }); });
    if (!QTest::qWaitFor([&done] { return done; }, 600000))
        std::fprintf(stderr, "the documents were not written\n");
}

// Milliseconds from the start of the program until it reports its first expose; -1 on failure.
double launch(const QString &program, const QStringList &arguments, const Home &home)
{
    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    double elapsed = -1;
    QByteArray output;
    while (clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(5);
        output += process.readAllStandardOutput();
        if (output.contains("first-expose")) {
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

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0)
        return runBare(argc, argv);

    QApplication application(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("Launch to first expose of the main window, medians of %d runs (ratio: per-pair median)\n", kRuns);
    {
        Home empty;
        measure("empty library", empty, self);
    }
    {
        Home library;
        makeDocuments(library, kDocuments);
        measure("1,000 documents", library, self);
    }
    return 0;
}
