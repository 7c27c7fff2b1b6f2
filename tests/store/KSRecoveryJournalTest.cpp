// The recovery journal through the store: what a crash leaves in it comes back at the next start,
// exactly onto the file it was journaled against and as far as it can onto a file another computer
// changed since; a torn tail is dropped; a whole-file save drops what it holds and keeps what was
// recorded after it started; and the autosave leaves a journaled document's whole-file write for
// later by what that write costs.
#include "StoreNewsRecorder.h"
#include "support/FileThreadMark.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/threads/KSJournalThread.h"
#include "platform/KSScheduler.h"
#include "store/KSDocInfoArch.h"
#include "store/KSDocumentManager.h"
#include "store/journal/KSJournalRecord.h"
#include "store/journal/KSJournalRecovery.h"
#include "store/journal/KSJournalWriter.h"
#include "store/journal/KSRecoveryJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace JournalTests {

using DocumentPtr = std::shared_ptr<DMDocument>;
using RowPtr = std::shared_ptr<DMDocumentInnerObject>;
using HeldStamps = QHash<QString, KSRecoveryJournal::TypedStamps>;

// What the window answers for a row open for editing, its fields whole.
KSRecoveryJournal::TypedText typedWhole(const KSTreeItemPtr &row, const std::optional<QString> &title,
                                        const std::optional<QString> &notes)
{
    const auto field = [](const std::optional<QString> &text) {
        return text ? std::optional(KSRecoveryJournal::TypedField{0, text, std::nullopt}) : std::nullopt;
    };
    return {row, field(title), field(notes)};
}

class RecoveryJournalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    }
    void TearDown() override
    {
        journalWritten();  // before the folder goes
        qputenv("XDG_DATA_HOME", m_previousData);
    }

    QString journalFolder() const { return m_data.path() + u"/journal"_s; }

    // A store as the program makes it (with a journal), on the test's folders, loaded.
    std::unique_ptr<KSDocumentManager> start(bool journal = true)
    {
        auto store = std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{1h, 1h, 1h});
        store->setDocumentFactory(m_factory);
        m_delegate.listenTo(*store);
        if (journal)
            store->enableRecoveryJournal(journalFolder());
        const qsizetype ends = m_delegate.count(u"end"_s);
        store->scanDocumentsFolder();
        // Under the sanitizers the replay of a journal of 100,000 changes takes more than ten seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_delegate.count(u"end"_s) > ends; }, 60000));
        return store;
    }
    static void drain() { ASSERT_TRUE(drainFileThread(60000)); }
    // Everything sent to the journal thread so far is on disk.
    static void journalWritten()
    {
        QSemaphore done;
        KSJournalThread::instance().performBlock([&done] { done.release(); });
        ASSERT_TRUE(done.tryAcquire(1, 10000));
    }

    // A saved document of rows with these titles (a note on each), as after an earlier run.
    QString savedDocument(const QStringList &titles)
    {
        auto store = start(false);
        auto doc = std::dynamic_pointer_cast<DMDocument>(m_factory->createDocument());
        doc->setTitle(u"Groceries"_s);
        for (const QString &title : titles) {
            auto row = KSTreeItem::create<DMDocumentInnerObject>();
            row->setTitle(title);
            row->setNotes(title + u" note"_s);
            doc->context()->addChild(row);
        }
        doc->setModified(true);
        store->rawData()->addChild(doc);
        store->rawData()->setModified(true);
        store->saveModifiedDocs();
        drain();
        return doc->ID();
    }

    static DocumentPtr document(KSDocumentManager &store, const QString &id)
    {
        auto doc = std::dynamic_pointer_cast<DMDocument>(store.docByID(id));
        EXPECT_TRUE(doc && doc->loadContent());
        return doc;
    }
    static RowPtr row(const DocumentPtr &doc, const QString &title)
    {
        for (const KSTreeItemPtr &item : doc->context()->allElementsArrayWithRoot(false)) {
            auto found = std::dynamic_pointer_cast<DMDocumentInnerObject>(item);
            if (found && found->title() == title)
                return found;
        }
        ADD_FAILURE() << "no row " << title.toStdString();
        return nullptr;
    }
    // The outline as text: two spaces a level, the title, the note after a bar.
    static QStringList outline(const DocumentPtr &doc)
    {
        QStringList lines;
        for (const KSTreeItemPtr &item : doc->context()->allElementsArrayWithRoot(false)) {
            const auto row = std::static_pointer_cast<DMDocumentInnerObject>(item);
            lines << QString(2 * (row->level() - 1), u' ') + row->title() + u" | "_s + row->notes();
        }
        return lines;
    }
    // The outline of the document's file on disk.
    QStringList fileOutline(KSDocumentManager &store, const QString &id)
    {
        const auto node = std::dynamic_pointer_cast<KSDocumentInfo>(store.docByID(id));
        auto onDisk = node ? std::dynamic_pointer_cast<DMDocument>(store.loadDocumentFile(
                                 QUrl::fromLocalFile(node->path()), {}, false))
                           : nullptr;
        return onDisk ? outline(onDisk) : QStringList{u"unreadable"_s};
    }

    QString journalPath(const QString &id) const { return KSJournalWriter::pathFor(journalFolder(), id); }

    std::shared_ptr<DMDocumentsFactory> m_factory = std::make_shared<DMDocumentsFactory>();
    StoreNewsRecorder m_delegate;
    QTemporaryDir m_data{TestEnvironment::rootPath() + u"/journal-XXXXXX"_s};
    QByteArray m_previousData;
};

TEST(RecoveryJournalFrames, ATornOrDamagedTailIsDroppedAndWhatCameBeforeIsKept)
{
    KSJournalRowOp op;
    op.id = u"R1"_s;
    op.isNew = true;
    op.hasPosition = true;
    op.previousID = u"R0"_s;
    op.className = u"DMDocumentInnerObject"_s;
    op.values = {{u"title"_s, u"Milk"_s},
                 {u"isExpanded"_s, true},
                 {u"color"_s, qint64(3)},
                 {u"notes"_s, QVariant::fromValue(KSJournalTextChange::between(u"from the farm"_s, u"from the shop"_s))}};
    op.changedKeys = op.values.keys();
    // A deletion names the rows that went with it; an older journal's does not.
    KSJournalRowOp deletion;
    deletion.kind = KSJournalRowOp::Kind::Delete;
    deletion.id = u"R2"_s;
    KSJournalRowOp namingDeletion = deletion;
    namingDeletion.rowsBelow = QStringList{u"R3"_s, u"R4"_s};
    KSJournalRecord batch;
    batch.generation = 1;
    batch.rows = {op, deletion, namingDeletion};
    batch.documentValues = {{u"fontSize"_s, qint64(18)}};
    const QList<KSJournalRecord> records{KSJournalRecord::begin(1, u"D"_s, u"Groceries"_s, KSFileStamp{1, 2, 3, 4, 5}),
                                         batch, batch};
    QByteArray bytes;
    QList<qsizetype> ends;
    for (const KSJournalRecord &record : records)
        ends << (bytes += record.toFrame()).size();
    EXPECT_EQ(KSJournalFrames::read(bytes).records, records);

    // A crash while the last record was written leaves any part of it.
    for (qsizetype cut = ends[1]; cut < ends[2]; ++cut) {
        const KSJournalFrames::Contents read = KSJournalFrames::read(bytes.left(cut));
        ASSERT_EQ(read.records, records.mid(0, 2)) << "cut at " << cut;
        EXPECT_EQ(read.validBytes, ends[1]);
    }
    // A damaged byte drops its record and everything after it.
    struct Damage
    {
        qsizetype at;
        qsizetype kept;
    };
    for (const Damage damage : {Damage{ends[2] - 1, 2}, Damage{ends[0] + 5, 1}, Damage{ends[0] + 20, 1}, Damage{3, 0}}) {
        QByteArray damaged = bytes;
        damaged[damage.at] = char(damaged[damage.at] ^ 0x5A);
        EXPECT_EQ(KSJournalFrames::read(damaged).records, records.mid(0, damage.kept)) << "damage at " << damage.at;
    }
}

// The checksums written are the standard crc32 (files of earlier versions stay readable), and the
// one kept of a long text as it changes is the one read from the text whole.
TEST(RecoveryJournalFrames, ChecksumsAreTheStandardOnesAndFollowATextAsItChanges)
{
    EXPECT_EQ(KSJournalFrames::crc32(QByteArrayView("123456789")), 0xCBF43926u);
    EXPECT_EQ(KSJournalFrames::crc32(QByteArrayView("")), 0u);
    const QByteArray first = "The quick brown fox ";
    const QByteArray second = "jumps over the lazy dog, seventeen times.";
    EXPECT_EQ(KSJournalFrames::crc32Combine(KSJournalFrames::crc32(first), KSJournalFrames::crc32(second),
                                            second.size()),
              KSJournalFrames::crc32(first + second));

    const auto crcOf = [](const QString &text) {
        return KSJournalFrames::crc32(
            QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t))));
    };
    QString text;
    KSTextChecksum checksum;
    checksum.reset(text);
    EXPECT_EQ(checksum.value(), 0u);
    struct Edit
    {
        qsizetype start;
        qsizetype removed;
        QString inserted;
    };
    const QList<Edit> edits{
        {0, 0, QString(300'000, u'a')},        // into nothing, several pieces
        {150'000, 0, u"b"_s},                  // in the middle of a piece
        {65'536, 0, u"c"_s},                   // where two pieces meet
        {0, 0, u"d"_s},                        // at the start
        {300'003, 0, u"e"_s},                  // at the end
        {300'003, 1, {}},                      // taken back
        {10, 200'000, u"fg"_s},                // across pieces
        {0, 100'005, {}},                      // everything
    };
    for (const Edit &edit : edits) {
        ASSERT_LE(edit.start + edit.removed, text.size());
        text.replace(edit.start, edit.removed, edit.inserted);
        checksum.replace(text, edit.start, edit.removed, edit.inserted.size());
        EXPECT_EQ(checksum.value(), crcOf(text)) << "at " << edit.start << " length " << text.size();
    }
    EXPECT_TRUE(text.isEmpty());
}

// The user types into a row, adds rows with a child, moves one, deletes one, leaves a note open,
// and the program ends without a save: the next start shows all of it, and its first save takes
// it to the documents folder and drops the journal.
TEST_F(RecoveryJournalTest, WhatACrashKeptFromTheSaveComesBackAtTheNextStart)
{
    const QString id = savedDocument({u"Milk"_s, u"Bread"_s, u"Eggs"_s, u"Tea"_s});
    QStringList expected;
    {
        auto store = start();
        const DocumentPtr doc = document(*store, id);
        row(doc, u"Milk"_s)->setTitle(u"Milk and honey"_s);
        auto butter = KSTreeItem::create<DMDocumentInnerObject>();
        butter->setTitle(u"Butter"_s);
        auto salted = KSTreeItem::create<DMDocumentInnerObject>();
        salted->setTitle(u"salted"_s);
        butter->addChild(salted);
        doc->context()->addChildAtIndex(butter, 1);
        row(doc, u"Eggs"_s)->moveDownUseShouldDisplayItemMethod(false);  // under Bread
        row(doc, u"Tea"_s)->deleteFromParent();
        // The note of Bread is open, with its text typed so far.
        const RowPtr bread = row(doc, u"Bread"_s);
        store->recoveryJournal()->setTypedTextSource([bread](const HeldStamps &) -> std::optional<KSRecoveryJournal::TypedText> {
            return typedWhole(bread, std::nullopt, u"Bread note, rye"_s);
        });
        store->noteTypingActivity();
        expected = outline(doc);
        expected.replace(expected.indexOf(u"Bread | Bread note"_s), u"Bread | Bread note, rye"_s);
        store->recoveryJournal()->recordNow();
        journalWritten();
        EXPECT_TRUE(QFileInfo::exists(journalPath(id)));
        EXPECT_EQ(fileOutline(*store, id).size(), 4);  // nothing saved whole
    }
    auto store = start();
    const DocumentPtr doc = document(*store, id);
    EXPECT_EQ(outline(doc), expected);
    EXPECT_TRUE(doc->modified());
    ASSERT_EQ(store->recoveries().size(), 1);
    EXPECT_EQ(store->recoveries().first().title, u"Groceries"_s);
    store->saveModifiedDocs();
    drain();
    journalWritten();
    EXPECT_EQ(fileOutline(*store, id), expected);
    EXPECT_FALSE(QFileInfo::exists(journalPath(id)));
}

// A crash while a record was written leaves part of it: what came before it comes back, the
// saved file loses nothing (the torn record's deletion does not happen), and the next run's
// journal starts afresh rather than after the torn bytes, so that it is read whole in turn.
TEST_F(RecoveryJournalTest, ATornRecordLosesNothingSavedAndWhatCameBeforeItComesBack)
{
    struct Case
    {
        const char *name;
        int recordsWhole;  // of the two batches, before the torn one
        QStringList shown;
    };
    const Case cases[] = {
        {"torn second batch", 1, {u"Milk and honey | Milk note"_s, u"Bread | Bread note"_s, u"Eggs | Eggs note"_s}},
        {"torn first batch", 0, {u"Milk | Milk note"_s, u"Bread | Bread note"_s, u"Eggs | Eggs note"_s}},
    };
    for (const Case &test : cases) {
        const QString id = savedDocument({u"Milk"_s, u"Bread"_s, u"Eggs"_s});
        {
            auto store = start();
            const DocumentPtr doc = document(*store, id);
            QList<qint64> ends;
            row(doc, u"Milk"_s)->setTitle(u"Milk and honey"_s);
            store->recoveryJournal()->recordNow();
            journalWritten();
            ends << QFileInfo(journalPath(id)).size();
            auto butter = KSTreeItem::create<DMDocumentInnerObject>();
            butter->setTitle(u"Butter"_s);
            doc->context()->addChild(butter);
            row(doc, u"Eggs"_s)->deleteFromParent();
            store->recoveryJournal()->recordNow();
            journalWritten();
            ends << QFileInfo(journalPath(id)).size();
            // The Begin and the first batch are one write: a tear there leaves the Begin alone.
            const qint64 tornAt = test.recordsWhole == 0 ? ends[0] - 7 : (ends[0] + ends[1]) / 2;
            ASSERT_TRUE(QFile::resize(journalPath(id), tornAt));
        }
        {
            auto store = start();
            const DocumentPtr doc = document(*store, id);
            EXPECT_EQ(outline(doc), test.shown) << test.name;
            EXPECT_EQ(store->recoveries().size(), qsizetype(test.recordsWhole)) << test.name;
            row(doc, u"Bread"_s)->setTitle(u"Rye bread"_s);
            store->recoveryJournal()->recordNow();
            journalWritten();
        }
        auto store = start();
        QStringList shown = test.shown;
        shown[1] = u"Rye bread | Bread note"_s;
        EXPECT_EQ(outline(document(*store, id)), shown) << test.name;
        store->saveModifiedDocs();
        drain();
        journalWritten();
        EXPECT_EQ(fileOutline(*store, id), shown) << test.name;
    }
}

// Another computer changed the file since it was journaled against: its changes stay, and the
// journal's apply where they can.
TEST_F(RecoveryJournalTest, AJournalOfAFileChangedElsewhereKeepsTheOtherChangesAndAppliesWhatItCan)
{
    const QString id = savedDocument({u"Milk"_s, u"Bread"_s, u"Eggs"_s});
    {
        auto store = start();
        const DocumentPtr doc = document(*store, id);
        row(doc, u"Milk"_s)->setTitle(u"Oat milk"_s);  // the other computer changes its note
        auto rye = KSTreeItem::create<DMDocumentInnerObject>();
        rye->setTitle(u"rye"_s);
        row(doc, u"Bread"_s)->addChild(rye);  // the other computer deletes Bread
        row(doc, u"Eggs"_s)->setTitle(u"Six eggs"_s);  // the other computer deletes Eggs
        store->recoveryJournal()->recordNow();
        journalWritten();

        // The other computer's file.
        auto other = std::dynamic_pointer_cast<DMDocument>(
            store->loadDocumentFile(QUrl::fromLocalFile(doc->path()), {}, false));
        ASSERT_TRUE(other);
        row(other, u"Milk"_s)->setNotes(u"from the shop"_s);
        row(other, u"Bread"_s)->deleteFromParent();
        row(other, u"Eggs"_s)->deleteFromParent();
        auto tea = KSTreeItem::create<DMDocumentInnerObject>();
        tea->setTitle(u"Tea"_s);
        other->context()->addChild(tea);
        other->setModified(true);
        ASSERT_EQ(KSDocInfoArch().save(other, nullptr, false).size(), 1);
    }
    auto store = start();
    const DocumentPtr doc = document(*store, id);
    // The row edited here that the other computer deleted is kept, as a merge keeps it, with what the
    // journal holds of it.
    EXPECT_EQ(outline(doc), (QStringList{u"Oat milk | from the shop"_s, u"Tea | "_s, u"rye | "_s, u"Six eggs | "_s}));
    EXPECT_EQ(store->recoveries().size(), 1);
}

// Another computer's changes merged into a document with unsaved changes leave it to a whole-file
// save that waits for a pause or the autosave; an edit made meanwhile is journaled all the same,
// and a crash before that save keeps it (it once waited for the save, and a rename typed seconds
// before the crash came back with its older title).
TEST_F(RecoveryJournalTest, AnEditAfterAMergeOfAnotherComputersChangesIsJournaledToo)
{
    const QString id = savedDocument({u"Milk"_s, u"Bread"_s, u"Eggs"_s});
    {
        auto store = start();
        row(document(*store, id), u"Milk"_s)->setTitle(u"Oat milk"_s);
        store->recoveryJournal()->recordNow();
        journalWritten();

        // The other computer's file comes in, and the store takes it in with its next scan.
        const auto node = std::dynamic_pointer_cast<KSDocumentInfo>(store->docByID(id));
        auto other = std::dynamic_pointer_cast<DMDocument>(
            store->loadDocumentFile(QUrl::fromLocalFile(node->path()), {}, false));
        ASSERT_TRUE(other);
        row(other, u"Eggs"_s)->setNotes(u"free range"_s);
        auto tea = KSTreeItem::create<DMDocumentInnerObject>();
        tea->setTitle(u"Tea"_s);
        other->context()->addChild(tea);
        other->setModified(true);
        ASSERT_EQ(KSDocInfoArch().save(other, nullptr, false).size(), 1);
        const qsizetype ends = m_delegate.count(u"end"_s);
        store->scanDocumentsFolder();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_delegate.count(u"end"_s) > ends; }, 10000));
        const DocumentPtr doc = document(*store, id);
        ASSERT_EQ(outline(doc), (QStringList{u"Oat milk | Milk note"_s, u"Bread | Bread note"_s,
                                             u"Eggs | free range"_s, u"Tea | "_s}));
        EXPECT_FALSE(store->recoveryJournal()->covers(*doc));  // its next pass writes it whole

        row(doc, u"Bread"_s)->setTitle(u"Rye bread"_s);
        store->recoveryJournal()->recordNow();
        journalWritten();
    }
    auto store = start();
    EXPECT_EQ(outline(document(*store, id)), (QStringList{u"Oat milk | Milk note"_s, u"Rye bread | Bread note"_s,
                                                          u"Eggs | free range"_s, u"Tea | "_s}));
}

// A deletion replayed onto a file another computer changed since takes the rows that went with it,
// wherever they are now, and nothing else: a row the other computer moved below the deleted one
// stays, where the deleted row stood (as the merge keeps it).
TEST_F(RecoveryJournalTest, AReplayedDeletionKeepsTheRowsAnotherComputerMovedBelowTheDeletedRow)
{
    const QString id = savedDocument({u"Milk"_s, u"Bread"_s, u"Eggs"_s, u"Tea"_s});
    {
        auto store = start();
        const DocumentPtr doc = document(*store, id);
        auto rye = KSTreeItem::create<DMDocumentInnerObject>();
        rye->setTitle(u"rye"_s);
        row(doc, u"Bread"_s)->addChild(rye);
        store->saveModifiedDocs();
        drain();
        row(doc, u"Bread"_s)->deleteFromParent();  // with rye
        store->recoveryJournal()->recordNow();
        journalWritten();

        // The other computer moves rye out of Bread, Eggs below Bread and Tea below Eggs.
        auto other = std::dynamic_pointer_cast<DMDocument>(
            store->loadDocumentFile(QUrl::fromLocalFile(doc->path()), {}, false));
        ASSERT_TRUE(other);
        const RowPtr otherRye = row(other, u"rye"_s);
        const RowPtr eggs = row(other, u"Eggs"_s);
        const RowPtr tea = row(other, u"Tea"_s);
        for (const RowPtr &moved : {otherRye, eggs, tea})
            moved->deleteFromParent();
        other->context()->addChild(otherRye);
        row(other, u"Bread"_s)->addChild(eggs);
        eggs->addChild(tea);
        other->setModified(true);
        ASSERT_EQ(KSDocInfoArch().save(other, nullptr, false).size(), 1);
    }
    auto store = start();
    const DocumentPtr doc = document(*store, id);
    EXPECT_EQ(outline(doc), (QStringList{u"Milk | Milk note"_s, u"Eggs | Eggs note"_s, u"  Tea | Tea note"_s}));
}

// A row moved here under a row that another computer deleted since was deleted by nobody: the
// replay keeps it where the other computer's file has it (as the merge keeps a row whose new parent
// is gone), and a row added below it here comes with it.
TEST_F(RecoveryJournalTest, AReplayedMoveUnderARowAnotherComputerDeletedKeepsTheRow)
{
    const QString id = savedDocument({u"Milk"_s, u"Bread"_s, u"Eggs"_s, u"Tea"_s});
    {
        auto store = start();
        const DocumentPtr doc = document(*store, id);
        const RowPtr eggs = row(doc, u"Eggs"_s);
        eggs->deleteFromParent();
        row(doc, u"Bread"_s)->addChild(eggs);
        auto jam = KSTreeItem::create<DMDocumentInnerObject>();
        jam->setTitle(u"Jam"_s);
        eggs->addChild(jam);
        store->recoveryJournal()->recordNow();
        journalWritten();

        auto other = std::dynamic_pointer_cast<DMDocument>(
            store->loadDocumentFile(QUrl::fromLocalFile(doc->path()), {}, false));
        ASSERT_TRUE(other);
        row(other, u"Bread"_s)->deleteFromParent();
        other->setModified(true);
        ASSERT_EQ(KSDocInfoArch().save(other, nullptr, false).size(), 1);
    }
    auto store = start();
    EXPECT_EQ(outline(document(*store, id)),
              (QStringList{u"Milk | Milk note"_s, u"Eggs | Eggs note"_s, u"  Jam | "_s, u"Tea | Tea note"_s}));
}

// A whole-file save drops what it holds once it has landed; what was recorded after it started
// (here: a row typed while it was written) stays, and comes back onto the file the save made.
TEST_F(RecoveryJournalTest, ASaveDropsWhatItHoldsAndKeepsWhatCameAfterItStarted)
{
    const QString id = savedDocument({u"Milk"_s, u"Bread"_s});
    {
        auto store = start();
        const DocumentPtr doc = document(*store, id);
        row(doc, u"Milk"_s)->setTitle(u"Milk and honey"_s);
        store->recoveryJournal()->recordNow();
        store->saveModifiedDocs();
        row(doc, u"Bread"_s)->setTitle(u"Bread and butter"_s);
        store->recoveryJournal()->recordNow();
        drain();
        journalWritten();
        const QList<KSJournalRecord> kept = KSJournalWriter::readFile(journalPath(id));
        ASSERT_EQ(kept.size(), 2);
        EXPECT_EQ(kept[0].base, KSFileStamp::ofPath(doc->path()));
        ASSERT_EQ(kept[1].rows.size(), 1);
        EXPECT_EQ(kept[1].rows[0].values.value(u"title"_s), u"Bread and butter"_s);
        EXPECT_EQ(fileOutline(*store, id), (QStringList{u"Milk and honey | Milk note"_s, u"Bread | Bread note"_s}));

        // Once a save holds that too, the journal goes.
        store->saveModifiedDocs();
        drain();
        journalWritten();
        EXPECT_FALSE(QFileInfo::exists(journalPath(id)));
        row(doc, u"Milk and honey"_s)->setTitle(u"Milk"_s);
        store->recoveryJournal()->recordNow();
        journalWritten();
    }
    auto store = start();
    EXPECT_EQ(outline(document(*store, id)), (QStringList{u"Milk | Milk note"_s, u"Bread and butter | Bread note"_s}));
}

// A crash while a save's new file is in place but the journal has not caught up (its thread is
// slow: the record of the last change and the rewrite are still to come). The next start must
// show at least what the file holds: the journal's older records of the row must not take back
// the change the file has (a check set again by Redo once came back unset this way).
// A save whose file the journal cannot note (its thread stalls past the save's wait) keeps the old
// file: in place unnoted, the new file would have the journal's older records laid over it at the
// next start after a crash. The save fails, says why, and succeeds once the journal answers again.
TEST_F(RecoveryJournalTest, ASaveTheJournalCannotNoteLeavesTheOldFileAndSucceedsLater)
{
    const QString id = savedDocument({u"Milk"_s, u"Bread"_s});
    const QString crashed = m_data.path() + u"-crashed"_s;
    {
        auto store = start();
        const DocumentPtr doc = document(*store, id);
        const RowPtr milk = row(doc, u"Milk"_s);
        for (const QString &notes : {u"one"_s, u"two"_s}) {
            milk->setNotes(notes);
            store->recoveryJournal()->recordNow();
            journalWritten();
        }
        milk->setNotes(u"three"_s);  // not recorded yet

        QSemaphore gate;
        KSJournalThread::instance().performBlock([&gate] { gate.acquire(); });
        const std::optional<KSFileStamp> before = KSFileStamp::ofPath(doc->path());
        store->saveModifiedDocs();
        const bool failed = QTest::qWaitFor([&] { return store->saveFailure().has_value(); }, 60000);
        if (!failed)
            gate.release();
        ASSERT_TRUE(failed) << "the save reports that it could not put its file in place";
        EXPECT_EQ(store->saveFailure()->errorNumber, ETIMEDOUT);
        EXPECT_EQ(KSFileStamp::ofPath(doc->path()), before) << "the old file stays";
        // The crash: what is on disk now is what the next start finds.
        ASSERT_EQ(QProcess::execute(u"cp"_s, {u"-a"_s, m_data.path(), crashed}), 0);
        gate.release();
        journalWritten();

        // The journal answers again: the next save puts the file in place.
        store->saveModifiedDocs();
        ASSERT_TRUE(QTest::qWaitFor([&] { return KSFileStamp::ofPath(doc->path()) != before; }, 60000));
        drain();
        QFile file(doc->path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains(">three<"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !store->saveFailure().has_value(); }, 10000)) << "the bar goes";
    }
    // After the crash: the old file with what the journal holds, the last state that was safe.
    ASSERT_TRUE(QDir(m_data.path()).removeRecursively());
    ASSERT_TRUE(QDir().rename(crashed, m_data.path()));
    auto store = start();
    EXPECT_EQ(row(document(*store, id), u"Milk"_s)->notes(), u"two"_s);
}

// An edit that ends where it began reports nothing: the text typed meanwhile is taken back.
TEST_F(RecoveryJournalTest, TypedTextThatWasTakenBackIsNotRecovered)
{
    const QString id = savedDocument({u"Milk"_s});
    {
        auto store = start();
        const DocumentPtr doc = document(*store, id);
        const RowPtr milk = row(doc, u"Milk"_s);
        QString typed = u"Milky"_s;
        std::optional<QString> open = typed;
        store->recoveryJournal()->setTypedTextSource([milk, &open](const HeldStamps &) -> std::optional<KSRecoveryJournal::TypedText> {
            if (!open)
                return std::nullopt;
            return typedWhole(milk, open, std::nullopt);
        });
        store->recoveryJournal()->recordNow();
        open.reset();  // Backspace, then Escape: the title is Milk again
        store->recoveryJournal()->recordNow();
        journalWritten();
        store->recoveryJournal()->setTypedTextSource({});
    }
    auto store = start();
    EXPECT_EQ(outline(document(*store, id)), QStringList{u"Milk | Milk note"_s});
    EXPECT_TRUE(store->recoveries().isEmpty());
}

// The journal of a document that is gone (another computer deleted it) keeps its rows in an
// outline of their own.
TEST_F(RecoveryJournalTest, RowsOfADocumentThatIsGoneGoToANewOutline)
{
    const QString id = savedDocument({u"Milk"_s, u"Bread"_s});
    {
        auto store = start();
        const DocumentPtr doc = document(*store, id);
        auto butter = KSTreeItem::create<DMDocumentInnerObject>();
        butter->setTitle(u"Butter"_s);
        row(doc, u"Bread"_s)->addChild(butter);
        row(doc, u"Milk"_s)->setTitle(u"Milk and honey"_s);
        store->recoveryJournal()->recordNow();
        journalWritten();
        store->rawData()->deleteChild(doc);
        store->rawData()->setModified(true);
        store->saveModifiedDocs();  // "struct" without it
        drain();
    }
    auto store = start();
    ASSERT_EQ(store->recoveries().size(), 1);
    EXPECT_EQ(store->recoveries().first().newOutlineTitle, u"Groceries (recovered)"_s);
    const auto recovered = std::dynamic_pointer_cast<DMDocument>(store->rawData()->childItems().last());
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->title(), u"Groceries (recovered)"_s);
    // Both at the top level: Butter's parent is not among the rows the journal holds. A changed
    // row comes with what changed and its title, not with the values it already had.
    EXPECT_EQ(outline(recovered), (QStringList{u"Butter | "_s, u"Milk and honey | "_s}));
}

// Which passes write a journaled document whole: none sooner than nine times its last write
// after it; a document dear to write only once per autosave period by a save after a pause; any
// pass asked for otherwise (a sync, a quit) at once.
TEST_F(RecoveryJournalTest, TheAutosaveLeavesAJournaledDocumentsWholeFileWriteForLaterByItsCost)
{
    const QString id = savedDocument({u"Milk"_s});
    struct Case
    {
        const char *name;
        std::chrono::milliseconds cost;  // of the last whole-file write
        std::chrono::milliseconds since; // it ended, when the pass comes
        bool afterPause;                 // else the autosave
        bool written;
    };
    const Case cases[] = {
        {"cheap, after a pause", 50ms, 500ms, true, true},
        {"cheap, too soon", 50ms, 400ms, true, false},
        {"dear, after a pause within the period", 2s, 20s, true, false},
        {"dear, after a pause past the period", 2s, 31s, true, true},
        {"dear, by the autosave", 2s, 18s, false, true},
        {"dear, too soon for the autosave", 2s, 17s, false, false},
        {"a tenth of the time at a million rows", 12s, 100s, false, false},
    };
    constexpr auto kPause = 100ms;
    auto store = std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{30s, 1h, kPause});
    store->setDocumentFactory(m_factory);
    store->enableRecoveryJournal(journalFolder());
    store->scanDocumentsFolder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->rawData() && !store->isLoading(); }, 10000));
    const DocumentPtr doc = document(*store, id);
    const RowPtr first = std::static_pointer_cast<DMDocumentInnerObject>(doc->context()->childAtIndex(0));
    for (const Case &test : cases) {
        const QString title = QString::fromLatin1(test.name);
        // What the last case left to the real clock (a save after its changes) is done first.
        QTest::qWait(int(3 * kPause.count()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isSaving(); }, 10000));
        {
            KSManualClock clock;
            store->setWriteCostForTesting(id, test.cost);
            clock.advance(int((test.since - (test.afterPause ? kPause : 0ms)).count()));
            first->setTitle(title);
            if (test.afterPause)
                clock.advance(int(kPause.count()));
            else
                store->autosave();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isSaving(); }, 10000));
            drain();
        }
        EXPECT_EQ(fileOutline(*store, id).value(0).startsWith(title), test.written) << test.name;
        store->saveModifiedDocs();  // a sync or a quit: written whatever the cost
        drain();
        EXPECT_TRUE(fileOutline(*store, id).value(0).startsWith(title)) << test.name;
    }
}

// The disk fills up for a moment while a note is typed: the record that cannot be written (its
// frame cut short in the file) is kept, the window is told, and the next record, once there is
// room, writes the journal whole again; a crash after it keeps the open text.
TEST_F(RecoveryJournalTest, AWriteThatFailsIsWrittenWithTheNextRecordAndTheProblemIsToldMeanwhile)
{
    const QString id = savedDocument({u"Milk"_s, u"Bread"_s});
    {
        auto store = start();
        KSRecoveryJournal &journal = *store->recoveryJournal();
        int told = 0;
        journal.addProblemObserver([&told] { ++told; });
        const DocumentPtr doc = document(*store, id);
        row(doc, u"Milk"_s)->setTitle(u"Milk and honey"_s);
        journal.recordNow();
        journalWritten();

        // Room for a few bytes more: the next record is torn.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit full{rlim_t(QFileInfo(journalPath(id)).size() + 20), limit.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
        const RowPtr bread = row(doc, u"Bread"_s);
        QString note = u"rye"_s;
        journal.setTypedTextSource([bread, &note](const HeldStamps &) -> std::optional<KSRecoveryJournal::TypedText> {
            return typedWhole(bread, std::nullopt, note);
        });
        journal.recordNow();
        journalWritten();
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ASSERT_TRUE(QTest::qWaitFor([&] { return journal.problem().has_value(); }, 5000));
        EXPECT_EQ(journal.problem()->errorNumber, EFBIG);
        EXPECT_EQ(journal.problem()->folder, journalFolder());
        EXPECT_FALSE(journal.covers(*doc));  // its save may not wait meanwhile

        note = u"rye, sliced"_s;
        journal.recordNow();
        journalWritten();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !journal.problem(); }, 5000));
        EXPECT_EQ(told, 2);
        journal.setTypedTextSource({});
    }
    auto store = start();
    EXPECT_EQ(outline(document(*store, id)), (QStringList{u"Milk and honey | Milk note"_s, u"Bread | rye, sliced"_s}));
}

// A row of megabytes: a check set again and again records its change, not its text, and typing into
// it records what changed since the last record; what was typed comes back whole after a crash.
TEST_F(RecoveryJournalTest, RecordsOfALongTextHoldWhatChangedAndTheTextComesBackWhole)
{
    const QString text(1024 * 1024, u'a');
    const QString id = savedDocument({text});
    QString typed = text;
    {
        auto store = start();
        KSRecoveryJournal &journal = *store->recoveryJournal();
        const DocumentPtr doc = document(*store, id);
        const RowPtr longRow = std::static_pointer_cast<DMDocumentInnerObject>(doc->context()->childAtIndex(0));
        const quint64 before = KSJournalWriter::bytesWritten();
        for (int i = 0; i < 20; ++i) {
            longRow->setCompletionState(i % 2 == 0 ? DMCompletionStateChecked : DMCompletionStateUnchecked);
            journal.recordNow();
        }
        journalWritten();
        EXPECT_LT(KSJournalWriter::bytesWritten() - before, 100'000u) << "checks";

        journal.setTypedTextSource([longRow, &typed](const HeldStamps &) -> std::optional<KSRecoveryJournal::TypedText> {
            return typedWhole(longRow, typed, std::nullopt);
        });
        const quint64 typing = KSJournalWriter::bytesWritten();
        for (int i = 0; i < 20; ++i) {
            typed.insert(typed.size() / 2 + i, QChar(u'A' + i % 26));
            journal.recordNow();
        }
        journalWritten();
        // The first record holds the text whole (2 MB as written), the others what changed.
        EXPECT_LT(KSJournalWriter::bytesWritten() - typing, 2'200'000u) << "typing";
        journal.setTypedTextSource({});
    }
    auto store = start();
    const DocumentPtr doc = document(*store, id);
    const auto recovered = std::static_pointer_cast<DMDocumentInnerObject>(doc->context()->childAtIndex(0));
    EXPECT_TRUE(recovered->title() == typed);
    EXPECT_EQ(recovered->completionState(), DMCompletionStateUnchecked);
}

// A long text being typed comes to the journal as what changed since its last record (the window
// answers so when the journal still holds the text of its last answer): edits in the middle, at
// both ends, a paste and deletions larger than a piece of the text's checksum each reach the
// journal as they were made, and the text replayed after a crash is the text typed (as a title
// keeps it, without the space it ends with). The window's first answer is the text whole, or, while
// it has not answered since it was given the row's title, that title: then the journal copies it
// away from the window and the first key costs the journal file the key, not the title.
TEST_F(RecoveryJournalTest, TypedChangesOfALongTextReplayToTheTypedText)
{
    for (const bool firstWhole : {true, false}) {
        SCOPED_TRACE(firstWhole ? "first answer: the text whole" : "first answer: the title the row was opened with");
        QString typed;
        while (typed.size() < 200'000)
            typed += u"one two three four five six seven eight nine ten "_s;
        typed += u"end"_s;
        const QString id = savedDocument({typed});
        int edits = 0;
        {
            auto store = start();
            KSRecoveryJournal &journal = *store->recoveryJournal();
            const RowPtr longRow = std::static_pointer_cast<DMDocumentInnerObject>(
                document(*store, id)->context()->childAtIndex(0));
            // The window's side: an edit of the text it last answered with, when the journal holds
            // that.
            QString answered;
            quint64 stamp = 0;
            journal.setTypedTextSource([&](const HeldStamps &held) -> std::optional<KSRecoveryJournal::TypedText> {
                KSRecoveryJournal::TypedField field{stamp + 1, std::nullopt, std::nullopt};
                if (stamp != 0 && held.value(longRow->ID()).title == stamp) {
                    const KSJournalTextChange change = KSJournalTextChange::between(answered, typed);
                    field.edit = {stamp, change.start, change.removed, change.inserted};
                    ++edits;
                    answered = typed;
                } else if (!firstWhole && stamp == 0) {
                    // Not looked at since it was given: the text it was given, shared with the row.
                    field.given = longRow->title();
                    answered = longRow->title();
                } else {
                    field.whole = typed;
                    answered = typed;
                }
                stamp = field.stamp;
                return KSRecoveryJournal::TypedText{longRow, field, std::nullopt};
            });
            struct Edit
            {
                const char *name;
                qsizetype start;
                qsizetype removed;
                QString inserted;
            };
            const qsizetype middle = typed.size() / 2;
            const QList<Edit> table{
                // Ending with a space the row's title leaves out; what is typed after it applies to
                // it as typed.
                {"first look", -1, 0, u" "_s},
                {"typing in the middle", middle, 0, u"b"_s},
                {"and on", middle + 1, 0, u"c"_s},
                {"typing at the start", 0, 0, u"d"_s},
                {"typing at the end", -1, 0, u"e"_s},
                {"Backspace at the end", -1, 1, {}},
                {"Delete at the start", 0, 1, {}},
                {"a paste over a selection", 1000, 10, QString(150'000, u'p')},
                {"a deletion across pieces", 70'000, 140'000, {}},
                {"nothing", 0, 0, {}},
                {"a character replaced by another", 5, 1, u"F"_s},
            };
            for (qsizetype i = 0; i < table.size(); ++i) {
                const Edit &edit = table[i];
                SCOPED_TRACE(edit.name);
                const qsizetype start = edit.start < 0 ? typed.size() - edit.removed : edit.start;
                typed.replace(start, edit.removed, edit.inserted);
                journal.recordNow();
                if (i == 0) {
                    // The copy made on the journal thread (of the text recorded whole, or of the
                    // row's title) comes back before the next record, as it does with a pause
                    // between them; the key typed before it is recorded then.
                    journalWritten();
                    QCoreApplication::processEvents();
                    journal.recordNow();
                    journalWritten();
                    if (!firstWhole)
                        EXPECT_LT(QFileInfo(journalPath(id)).size(), 2000) << "the key, not the title";
                }
            }
            journalWritten();
            journal.setTypedTextSource({});
        }
        EXPECT_EQ(edits, 11) << "all but the first look";
        auto store = start();
        const auto recovered =
            std::static_pointer_cast<DMDocumentInnerObject>(document(*store, id)->context()->childAtIndex(0));
        ASSERT_TRUE(typed.endsWith(u' '));
        typed.chop(1);
        EXPECT_EQ(recovered->title().size(), typed.size());
        EXPECT_TRUE(recovered->title() == typed);
    }
}

// Files in the journal folder that are no journal of it (one naming another document, one far
// larger than any journal) are logged and set aside, never read and never deleted, nor put over
// one set aside before (a second takes a name of its own); the store names them with why; the
// start is not held up by them.
TEST_F(RecoveryJournalTest, AJournalNamingAnotherDocumentOrAHugeOneIsSetAside)
{
    const QString id = savedDocument({u"Milk"_s});
    {
        auto store = start();
        row(document(*store, id), u"Milk"_s)->setTitle(u"Oat milk"_s);
        store->recoveryJournal()->recordNow();
        journalWritten();
    }
    const QString foreign = journalFolder() + u"/Other.journal"_s;
    ASSERT_TRUE(QFile::copy(journalPath(id), foreign));
    const QString huge = journalFolder() + u"/Huge.journal"_s;
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(2LL * 1024 * 1024 * 1024));  // sparse: two gigabytes of nothing
    }
    const QString earlier = huge + u".aside"_s;
    {
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("set aside before");
    }
    QElapsedTimer clock;
    clock.start();
    auto store = start();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(outline(document(*store, id)), QStringList{u"Oat milk | Milk note"_s});
    EXPECT_EQ(store->recoveries().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(foreign));
    EXPECT_FALSE(QFileInfo::exists(huge));
    QFile before(earlier);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    EXPECT_EQ(before.readAll(), "set aside before");
    QStringList named;
    for (const KSDocumentManager::SetAsideJournal &file : store->setAsideJournals())
        named << file.path + u": "_s + file.reason;
    named.sort();
    EXPECT_EQ(named, (QStringList{huge + u".2.aside: it is larger than any recovery file Lintavo writes"_s,
                                  foreign + u".aside: it belongs to another outline"_s}));
    EXPECT_EQ(QFileInfo(huge + u".2.aside"_s).size(), 2LL * 1024 * 1024 * 1024);
}

// The start that replays a journal is ended (a quit, a crash) before the replay is over: the
// journal stays as it was, and the next start replays it whole.
TEST_F(RecoveryJournalTest, AJournalWhoseReplayIsCutShortStaysWholeForTheNextStart)
{
    const QString id = savedDocument({u"Milk"_s, u"Bread"_s});
    QStringList rows;
    std::optional<KSFileStamp> stamp;
    {
        auto store = start(false);
        const DocumentPtr doc = document(*store, id);
        for (const KSTreeItemPtr &item : doc->context()->childItems())
            rows << item->ID();
        stamp = KSFileStamp::ofPath(doc->path());
    }
    // What hours of typing leave: the rows retitled in record after record, enough for several
    // slices of the replay.
    QByteArray written = KSJournalRecord::begin(1, id, u"Groceries"_s, stamp).toFrame();
    const int records = 100000;
    for (int record = 0; record < records; ++record) {
        KSJournalRecord batch;
        batch.generation = 1;
        KSJournalRowOp op;
        op.id = rows.at(record % 2);
        op.className = u"DMDocumentInnerObject"_s;
        op.changedKeys = {u"title"_s};
        op.values.insert(u"title"_s, u"%1 %2"_s.arg(QString(200, QChar(u'a' + record % 26))).arg(record));
        batch.rows << op;
        written += batch.toFrame();
    }
    QDir().mkpath(journalFolder());
    {
        QFile file(journalPath(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(written);
    }
    const QStringList expected{QString(200, QChar(u'a' + (records - 2) % 26)) + u" %1 | Milk note"_s.arg(records - 2),
                               QString(200, QChar(u'a' + (records - 1) % 26)) + u" %1 | Bread note"_s.arg(records - 1)};
    ASSERT_GT(written.size(), 4 * KSJournalRecovery::kSliceBytes);
    {
        auto store = std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{1h, 1h, 1h});
        store->setDocumentFactory(m_factory);
        store->enableRecoveryJournal(journalFolder());
        store->scanDocumentsFolder();
        // Part of it applied: what it changed so far would be recorded now, but for the replay.
        ASSERT_TRUE(QTest::qWaitFor([&] { return store->recoveryProgress().value_or(KSDocumentManager::RecoveryProgress{}).percent > 0; }, 10000));
        store->recoveryJournal()->recordNow();
        ASSERT_TRUE(store->recoveryProgress().has_value()) << "the replay is not over yet";
        EXPECT_TRUE(store->isLoading());
        EXPECT_FALSE(store->rawData()) << "the model comes once the journals are in";
    }
    journalWritten();
    EXPECT_EQ(TestFiles::contents(journalPath(id)), written);
    auto store = start();
    EXPECT_EQ(outline(document(*store, id)), expected);
}

}  // namespace JournalTests
