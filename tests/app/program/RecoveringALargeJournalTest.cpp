// The start after a crash that left a large recovery journal, through the real program: a journal
// of many small records (a row retitled over and over, as hours of typing leave it) is replayed
// while the window is up and says "Recovering…", a slice of records in memory at a time; the
// outline then shows what the journal held. Files of the journal folder that are no journal of it
// are set aside under names of their own (an earlier one is never overwritten) and named in the
// window with where they lie and why.
#include "ProgramDriver.h"
#include "support/FileThreadMark.h"

#include "app/delegate/LNApplicationMain.h"
#include "app/delegate/LNRecoveryBar.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/document/DMSettingsForDevice.h"
#include "model/files/KSFileManager.h"
#include "store/KSDocumentManager.h"
#include "store/journal/KSJournalRecord.h"
#include "store/journal/KSJournalWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ProgramDriver;

namespace RecoveringALargeJournal {

constexpr char kJournalBytesVariable[] = "LINTAVO_TEST_JOURNAL_BYTES";
constexpr int kRows = 10;
// Instrumented builds replay several times slower and hold memory of their own (shadow memory,
// freed blocks kept aside): there a smaller journal still takes many slices, and the peak says
// nothing of the program's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kInstrumented = true;
#else
constexpr bool kInstrumented = false;
#endif

// ---- inside the programs -----------------------------------------------------------------------

// The kilobytes of memory the process has held at most.
qint64 peakKilobytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// What a crash leaves: the outline "Groceries" of rows "Row 0" to "Row 9", saved, open when the
// program ended, and its journal: a row retitled in one record after another, up to the size asked
// for. The last title of each row is "Row <n> typed <record>".
int writeJournalChild(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    KSDocumentManager store({std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1)});
    store.setDocumentFactory(std::make_shared<DMDocumentsFactory>());
    store.scanDocumentsFolder();
    if (!QTest::qWaitFor([&store] { return !store.isLoading(); }, kStepTimeoutMs))
        return 2;
    auto doc = std::dynamic_pointer_cast<DMDocument>(store.documentFactory()->createDocument());
    doc->setTitle(u"Groceries"_s);
    QStringList ids;
    for (int row = 0; row < kRows; ++row) {
        auto item = KSTreeItem::create<DMDocumentInnerObject>();
        item->setTitle(u"Row %1"_s.arg(row));
        doc->context()->addChild(item);
        ids << item->ID();
    }
    doc->setModified(true);
    store.rawData()->addChild(doc);
    store.rawData()->setModified(true);
    store.saveModifiedDocs();
    if (!drainFileThread(kStepTimeoutMs))
        return 3;
    DMSettingsForDevice::setOpenedDocumentID(doc->ID());

    const QString folder = KSFileManager::libraryFolder() + u"/Recovery"_s;
    QDir().mkpath(folder);
    QFile journal(KSJournalWriter::pathFor(folder, doc->ID()));
    if (!journal.open(QIODevice::WriteOnly))
        return 4;
    journal.write(KSJournalRecord::begin(1, doc->ID(), doc->title(), KSFileStamp::ofPath(doc->path())).toFrame());
    const qint64 bytes = qgetenv(kJournalBytesVariable).toLongLong();
    QByteArray frames;
    qint64 record = 0;
    for (; journal.size() + frames.size() < bytes; ++record) {
        KSJournalRecord batch;
        batch.kind = KSJournalRecord::Kind::Batch;
        batch.generation = 1;
        KSJournalRowOp op;
        op.id = ids.at(int(record % kRows));
        op.className = u"DMDocumentInnerObject"_s;
        op.changedKeys = {u"title"_s};
        op.values.insert(u"title"_s, u"Row %1 typed %2"_s.arg(record % kRows).arg(record));
        batch.rows << op;
        frames += batch.toFrame();
        if (frames.size() > (1 << 20)) {
            journal.write(frames);
            frames.clear();
        }
    }
    journal.write(frames);
    printLine(u"records: %1"_s.arg(record));
    // A file that names another document's journal, and one set aside from an earlier start.
    QFile other(folder + u"/Other.journal"_s);
    if (!other.open(QIODevice::WriteOnly))
        return 5;
    other.write(KSJournalRecord::begin(1, doc->ID(), doc->title(), std::nullopt).toFrame());
    QFile earlier(folder + u"/Other.journal.aside"_s);
    if (!earlier.open(QIODevice::WriteOnly))
        return 6;
    earlier.write("set aside before");
    return 0;
}

// The start: what the window showed while the journal was replayed (its first show included),
// then the outline, the bar's text and the most memory the process held.
int programChild(int argc, char **argv)
{
    return LNApplicationMain(argc, argv, [](LNProgramParts &launched) {
        auto *script = new Script(launched);
        LNProgramParts &parts = script->parts();
        LNRecoveryBar *bar = parts.delegate.recoveryBar();
        auto recovering = std::make_shared<QString>();
        script->then("the window says that it recovers", [&parts, bar, recovering] {
            if (!parts.window.isVisible() || !bar->isVisible() || !bar->message().contains(u"Recovering"_s))
                return false;
            *recovering = bar->message().replace(u'\n', u'|');
            return true;
        }, [recovering] { printLine(u"while recovering: "_s + *recovering); });
        script->then("the outline is open", [&parts] { return editorRows(parts).size() == kRows; }, [&parts, bar] {
            printLine(u"rows: "_s + editorRows(parts).join(u'|'));
            printLine(u"bar: "_s + bar->message().replace(u'\n', u'|'));
            printLine(u"peak: %1 kB"_s.arg(peakKilobytes()));
        });
        quitByKeys(*script, parts);
        script->start();
    });
}

const bool s_childrenRegistered = TestEnvironment::registerChild("journal-writer", &writeJournalChild)
    && TestEnvironment::registerChild("recovering-program", &programChild);

// ---- the test's side ---------------------------------------------------------------------------

class RecoveringALargeJournalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_childrenRegistered);
        ASSERT_TRUE(m_home.isValid());
    }

    QProcessEnvironment environment(const char *phase = "") const
    {
        QProcessEnvironment environment = childEnvironment(m_home.path(), phase);
        environment.insert(QLatin1String(kJournalBytesVariable), QString::number(m_journalBytes));
        environment.insert(u"LINTAVO_REPORT_FIRST_EXPOSE"_s, u"1"_s);
        return environment;
    }
    QString recoveryFolder() const { return m_home.path() + u"/data/Lintavo/Recovery"_s; }

    static qint64 figure(const QString &output, const QString &label)
    {
        for (const QString &line : output.split(u'\n')) {
            if (line.startsWith(label))
                return line.mid(label.size()).section(u' ', 0, 0).toLongLong();
        }
        return -1;
    }

    QTemporaryDir m_home;
    qint64 m_journalBytes = (kInstrumented ? 16LL : 96LL) * 1024 * 1024;
};

}  // namespace RecoveringALargeJournal

using RecoveringALargeJournal::RecoveringALargeJournalTest;

// The journal's records are never all in memory: the program holds far less than the journal's
// size more than it does without one. The window is up and says that it recovers while the
// journal is replayed, and the outline has what the journal held.
TEST_F(RecoveringALargeJournalTest, ALargeJournalIsReplayedASliceAtATimeWhileTheWindowSaysItRecovers)
{
    const qint64 records = figure(runChild("journal-writer", environment()), u"records: "_s);
    QDir recovery(recoveryFolder());
    const QStringList journals = recovery.entryList({u"*-*.journal"_s}, QDir::Files);
    ASSERT_EQ(journals.size(), 1);
    const qint64 journalBytes = QFileInfo(recovery.filePath(journals.first())).size();
    ASSERT_GE(journalBytes, m_journalBytes);

    const QString output = runChild("recovering-program", environment(), 600000);
    EXPECT_GE(figure(output, u"first-expose "_s), 0) << output.toStdString();
    EXPECT_TRUE(output.section(u"while recovering: "_s, 1, 1).section(u'\n', 0, 0).contains(u"|Recovering unsaved changes"_s))
        << output.toStdString();
    const QString shown = output.section(u"rows: "_s, 1, 1).section(u'\n', 0, 0);
    const QStringList titles = shown.split(u'|');
    ASSERT_EQ(titles.size(), RecoveringALargeJournal::kRows) << output.toStdString();
    // Each row has its last title of the journal: the numbers of the last ten records, in turn.
    qint64 last = -1;
    for (int row = 0; row < RecoveringALargeJournal::kRows; ++row) {
        const QStringList words = titles.at(row).split(u' ');
        ASSERT_EQ(words.size(), 4) << titles.at(row).toStdString();
        EXPECT_EQ(words.at(1).toInt(), row);
        last = std::max(last, words.at(3).toLongLong());
    }
    for (int row = 0; row < RecoveringALargeJournal::kRows; ++row)
        EXPECT_EQ(titles.at(row).split(u' ').at(3).toLongLong() % RecoveringALargeJournal::kRows, row);
    EXPECT_EQ(last, records - 1) << "the last records were replayed";
    std::printf("journal of %lld kB, %lld records: window shown after %lld ms, peak %lld kB\n",
                static_cast<long long>(journalBytes / 1024), static_cast<long long>(records),
                static_cast<long long>(figure(output, u"first-expose "_s)), static_cast<long long>(figure(output, u"peak: "_s)));
    // The file naming another document's journal is set aside beside the one set aside before,
    // which stays as it was; the window names it.
    const QString setAside = recovery.filePath(u"Other.journal.2.aside"_s);
    EXPECT_TRUE(output.contains(u"bar: A recovery file was set aside unread, as "_s + setAside
                                + u": it belongs to another outline.|Unsaved changes of “Groceries” were recovered.\n"_s))
        << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(setAside));
    QFile earlier(recovery.filePath(u"Other.journal.aside"_s));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "set aside before");
    const qint64 peak = figure(output, u"peak: "_s);
    ASSERT_GT(peak, 0);
    // The program without a journal holds some 100 MB at most here; its records all held would add
    // several times the journal's size.
    if (!RecoveringALargeJournal::kInstrumented) {
        EXPECT_LT(peak * 1024, 160LL * 1024 * 1024 + journalBytes / 8)
            << "peak " << peak << " kB for a journal of " << journalBytes / 1024 << " kB";
    }
    // Saved whole at the quit: the journal is gone.
    EXPECT_FALSE(QFileInfo::exists(recovery.filePath(journals.first())));
}
