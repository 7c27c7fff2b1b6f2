// Kills a process that edits and saves a documents folder at random moments, and checks after
// every kill that every file of the folder parses and that a new store loads every document that
// had been saved, with the content of its last finished save (or of the save under way, when
// that one had reached the disk).
#include "support/FileThreadMark.h"
#include "support/TestSeed.h"
#include "StoreNewsRecorder.h"
#include "model/document/DMDocument.h"
#include "model/archive/KSAtomicFile.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/xml/EZDocument.h"
#include "store/KSDocumentManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// The test aims at 50 kills; on a loaded machine (CI, parallel tests) it settles for fewer once its
// time is up, but never for fewer than kMinimumKills.
constexpr int kKills = 50;
constexpr int kMinimumKills = 15;
constexpr qint64 kBudgetMilliseconds = 45000;

// What the child said before it died.
struct ChildRun
{
    QStringList docs;        // documents added (saved once a later "saved" came)
    qint64 lastSaving = -1;
    qint64 lastSaved = -1;
    QStringList docsSaved;   // documents that a finished save pass wrote
};

// Kills the child lifeMilliseconds after it is ready, or, with untilSaved, not before its first
// finished save (a slow machine may need longer than the random life for one).
ChildRun runAndKill(qint64 firstValue, int lifeMilliseconds, bool untilSaved)
{
    QProcess child;
    child.setProgram(QStringLiteral(LINTAVO_STORE_CRASH_CHILD));
    child.setArguments({QString::number(firstValue)});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    EXPECT_TRUE(child.waitForStarted(5000));

    ChildRun run;
    QStringList pendingDocs;
    bool ready = false;
    QElapsedTimer life;
    const auto readLines = [&] {
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (line == u"ready"_s) {
                ready = true;
                life.start();
            } else if (line.startsWith(u"doc "_s)) {
                pendingDocs << line.mid(4);
            } else if (line.startsWith(u"saving "_s)) {
                run.lastSaving = line.mid(7).toLongLong();
            } else if (line.startsWith(u"saved "_s)) {
                run.lastSaved = line.mid(6).toLongLong();
                run.docsSaved << std::exchange(pendingDocs, {});
            }
        }
    };
    while (!ready || life.elapsed() < lifeMilliseconds || (untilSaved && run.docsSaved.isEmpty())) {
        child.waitForReadyRead(5);
        readLines();
        if (child.state() != QProcess::Running)
            break;
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(5000);
    readLines();
    return run;
}

bool isTemporaryFile(const QString &name)
{
    return !KSAtomicFile::temporaryFileTarget(name).isEmpty();
}

// The temporary file of a write that was killed may hold anything; every other file parses.
void expectEveryFileParses(const QString &folder)
{
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (isTemporaryFile(file.fileName()))
            continue;
        QFile in(file.filePath());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const EZDocument document = EZDocument::documentWithXMLData(in.readAll());
        EXPECT_FALSE(document.hasParseError()) << file.fileName().toStdString();
        EXPECT_NE(document.rootElement(), nullptr) << file.fileName().toStdString();
    }
}

}  // namespace

TEST(StoreCrashTest, EverySavedDocumentSurvivesKillsAtRandomMoments)
{
    const quint32 seed = TestSeed::seed();
    SCOPED_TRACE(TestSeed::trace(seed));
    QRandomGenerator random(seed);
    QElapsedTimer budget;
    budget.start();
    QStringList savedDocs;
    QHash<QString, qint64> lowestValue;  // per document: the oldest content still acceptable
    qint64 firstValue = 1;
    qint64 highestWritten = -1;  // no file can hold a value that was never being saved
    int kills = 0;
    for (; kills < kKills && (kills < kMinimumKills || budget.elapsed() < kBudgetMilliseconds); ++kills) {
        const ChildRun run =
            runAndKill(firstValue, random.bounded(5, 80), savedDocs.isEmpty());
        savedDocs << run.docsSaved;
        firstValue = std::max(run.lastSaving, firstValue) + 1;
        highestWritten = std::max(highestWritten, run.lastSaving);

        const auto store = std::make_unique<KSDocumentManager>();
        expectEveryFileParses(store->documentsFolder());
        StoreNewsRecorder delegate;
        delegate.listenTo(*store);
        store->setDocumentFactory(std::make_shared<DMDocumentsFactory>());
        store->scanDocumentsFolder();
        ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"end"_s) == 1; }, 5000));
        // The load has removed what killed saves left; nothing of this store's is under way.
        ASSERT_TRUE(drainFileThread());
        for (const QString &name : QDir(store->documentsFolder()).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(isTemporaryFile(name)) << "left after kill " << kills << ": " << name.toStdString();
        for (const QString &id : std::as_const(savedDocs)) {
            const auto doc = std::dynamic_pointer_cast<DMDocument>(store->rawData()->itemByID(id));
            ASSERT_TRUE(doc) << "lost after kill " << kills << ": " << id.toStdString();
            ASSERT_TRUE(doc->loadContent()) << id.toStdString();
            const KSTreeItemList rows = doc->context()->childItems();
            ASSERT_FALSE(rows.isEmpty()) << id.toStdString();
            const qint64 value = std::static_pointer_cast<KSTreeItemWithTitle>(rows.first())->title().toLongLong();
            // The last finished save, or the one under way when it reached the disk; never older
            // than what an earlier run had finished.
            EXPECT_GE(value, std::max(run.lastSaved, lowestValue.value(id, -1))) << id.toStdString();
            EXPECT_LE(value, highestWritten) << id.toStdString();
            lowestValue[id] = value;
        }
    }
    EXPECT_GE(kills, kMinimumKills);
    EXPECT_FALSE(savedDocs.isEmpty());
}
