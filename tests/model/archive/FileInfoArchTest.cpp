#include "model/archive/FileInfoArch.h"
#include "model/archive/KSAtomicFile.h"
#include "model/archive/KSBaseVersionsContainer.h"
#include "model/document/KSDocumentInfo.h"
#include "model/archive/KSDocumentInfoXML.h"
#include "model/document/DMDocument.h"

#include "sync/KSSynchronizedItems.h"

#include "foundation/system/KSLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "FileHeldElsewhere.h"
#include "support/FileThreadMark.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The node part of a KSDocumentInfo titled `title`, as written at `depth` tabs.
QByteArray nodePart(int depth, qint64 version, const char *title, const char *modified = "1")
{
    const QByteArray tabs(depth, '\t');
    return tabs + "<VersionNumber>" + QByteArray::number(version) + "</VersionNumber>\n"
         + tabs + "<Modified>" + modified + "</Modified>\n"
         + tabs + "<Ext>(null)</Ext>\n"
         + tabs + "<Properties className=\"KSDocumentInfo\">\n"
         + tabs + "\t<isExpanded className=\"NSNumber\">1</isExpanded>\n"
         + tabs + "\t<isGroup className=\"NSNumber\">0</isGroup>\n"
         + tabs + "\t<title className=\"NSString\">" + title + "</title>\n"
         + tabs + "\t<ID>D1</ID>\n"
         + tabs + "\t<ChildItems />\n"
         + tabs + "</Properties>\n";
}

class FileInfoArchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KSSynchronizedItems::instance();  // the base-version marks live there
        KSLog::setSink([this](const QString &line) { log << line; });
        node = KSTreeItem::create<KSDocumentInfo>();
        node->setID(u"D1"_s);
        node->setTitle(u"Plan"_s);
        node->setModified(true);
        node->setNeedsReloading(false);
    }
    void TearDown() override { KSLog::setSink(nullptr); }

    bool save(KSSerializationProtocol *base = nullptr) { return arch.saveObjectWithBaseToFile(&xml(), base, path); }
    KSDocumentInfoXML &xml()
    {
        if (!m_xml || m_xml->node() != node)
            m_xml = std::make_unique<KSDocumentInfoXML>(node);
        return *m_xml;
    }
    // Edits the node's title as a user would: the node becomes modified.
    void edit(const QString &title)
    {
        node->setTitle(title);
        node->setModified(true);
    }

    QTemporaryDir folder;
    QString path = folder.filePath(u"D1"_s);
    FileInfoArch arch;
    KSDocumentInfoPtr node;
    QStringList log;

private:
    std::unique_ptr<KSDocumentInfoXML> m_xml;
};

const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Document version=\"2.0\">\n";

// A document file: the node part at the top, the base's node part in "BaseVersion".
QByteArray documentFile(const QByteArray &node, const QByteArray &base)
{
    return kHeader + node + "\t<BaseVersion>\n" + base + "\t</BaseVersion>\n</Document>\n";
}

// Until the file-processing thread has done what was queued on it so far.
// Until the file-processing thread has done what was queued so far, and then its checks of base
// versions, which wait for it to be idle.
void waitForFileThread()
{
    const FileThreadMark mark;
    ASSERT_TRUE(QTest::qWaitFor([&mark] { return mark.isReached() && !KSArch::hasPendingBaseChecks(); }, 10000));
}

}  // namespace

TEST_F(FileInfoArchTest, TheFirstSaveWritesTheNodeAsItsOwnBaseVersion)
{
    ASSERT_TRUE(save());
    EXPECT_EQ(TestFiles::contents(path), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                         "<Document version=\"2.0\">\n"
                                         "\t<VersionNumber>-1</VersionNumber>\n"
                                         "\t<Modified>1</Modified>\n"
                                         "\t<Ext>(null)</Ext>\n"
                                         "\t<Properties className=\"KSDocumentInfo\">\n"
                                         "\t\t<isExpanded className=\"NSNumber\">1</isExpanded>\n"
                                         "\t\t<isGroup className=\"NSNumber\">0</isGroup>\n"
                                         "\t\t<title className=\"NSString\">Plan</title>\n"
                                         "\t\t<ID>D1</ID>\n"
                                         "\t\t<ChildItems />\n"
                                         "\t</Properties>\n"
                                         "\t<BaseVersion>\n"
                                         "\t\t<VersionNumber>-1</VersionNumber>\n"
                                         "\t\t<Modified>1</Modified>\n"
                                         "\t\t<Ext>(null)</Ext>\n"
                                         "\t\t<Properties className=\"KSDocumentInfo\">\n"
                                         "\t\t\t<isExpanded className=\"NSNumber\">1</isExpanded>\n"
                                         "\t\t\t<isGroup className=\"NSNumber\">0</isGroup>\n"
                                         "\t\t\t<title className=\"NSString\">Plan</title>\n"
                                         "\t\t\t<ID>D1</ID>\n"
                                         "\t\t\t<ChildItems />\n"
                                         "\t\t</Properties>\n"
                                         "\t</BaseVersion>\n"
                                         "</Document>\n");
    EXPECT_FALSE(node->modified());
    EXPECT_EQ(node->size(), quint64(QFileInfo(path).size()));
    EXPECT_EQ(node->modificationDate(), QFileInfo(path).lastModified());
}

TEST_F(FileInfoArchTest, ASaveOverAFileKeepsTheFilesBaseVersion)
{
    ASSERT_TRUE(save());
    edit(u"Plan B"_s);
    ASSERT_TRUE(save());
    EXPECT_EQ(TestFiles::contents(path), documentFile(nodePart(1, -1, "Plan B"), nodePart(2, -1, "Plan")));
}

// The base version comes from the file a save replaces, also when this process wrote that file
// and knows its bytes: a file another writer put in its place is read, and a base this process
// wrote is copied with its text whole (a carriage return among it).
TEST_F(FileInfoArchTest, TheBaseVersionIsTheOneTheReplacedFileGives)
{
    ASSERT_TRUE(save());
    TestFiles::write(path, documentFile(nodePart(1, -1, "Theirs"), nodePart(2, -1, "Elsewhere")));
    edit(u"Mine"_s);
    ASSERT_TRUE(save());
    EXPECT_EQ(TestFiles::contents(path), documentFile(nodePart(1, -1, "Mine"), nodePart(2, -1, "Elsewhere")));
    edit(u"Again"_s);
    ASSERT_TRUE(save());
    EXPECT_EQ(TestFiles::contents(path), documentFile(nodePart(1, -1, "Again"), nodePart(2, -1, "Elsewhere")));

    QFile::remove(path);
    edit(u"one\r\ntwo"_s);
    ASSERT_TRUE(save());
    edit(u"Later"_s);
    ASSERT_TRUE(save());
    EXPECT_EQ(TestFiles::contents(path), documentFile(nodePart(1, -1, "Later"), nodePart(2, -1, "one&#13;\ntwo")));
}

// A file that another writer (an earlier run of the program) left is read once, by its load.
// When its base version reads back into its own bytes, the first save copies those bytes as a
// later save does; otherwise that save reads the base and writes it as it reads back, as before.
// Either way the file written is the one a reading of the base would give.
TEST_F(FileInfoArchTest, TheFirstSaveOverAnotherWritersFileCopiesABaseThatReadsBackIntoItself)
{
    const QByteArray canonical = nodePart(2, 2, "Base");
    QByteArray newerKey = canonical;
    newerKey.replace("\t\t\t<ID>", "\t\t\t<pinned className=\"NSNumber\">1</pinned>\n\t\t\t<ID>");
    QByteArray otherClassName = canonical;
    otherClassName.replace("\"NSString\"", "\"__NSCFString\"");
    QByteArray otherQuotes = canonical;
    otherQuotes.replace("className=\"NSString\"", "className='NSString'");
    struct Case
    {
        const char *name;
        QByteArray base;
        QByteArray written;
        bool copied;
    };
    const Case cases[] = {
        {"written as the program writes it", canonical, canonical, true},
        {"with a carriage return", nodePart(2, 2, "one\r\ntwo"), nodePart(2, 2, "one\ntwo"), false},
        {"with a key of a newer version", newerKey, canonical, false},
        {"with another installation's class name", otherClassName, canonical, false},
        {"with other quotes", otherQuotes, canonical, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        TestFiles::write(path, documentFile(nodePart(1, 3, "Theirs"), test.base));
        node->setNeedsReloading(true);
        ASSERT_TRUE(arch.loadObjectFromFile(&xml(), path));
        waitForFileThread();
        EXPECT_EQ(KSArch::copiesBaseVersionOf(path), test.copied);
        edit(u"Mine"_s);
        ASSERT_TRUE(save());
        EXPECT_EQ(TestFiles::contents(path), documentFile(nodePart(1, 3, "Mine"), test.written));
    }

    // A file replaced after the check is read again.
    TestFiles::write(path, documentFile(nodePart(1, 3, "Theirs"), canonical));
    node->setNeedsReloading(true);
    ASSERT_TRUE(arch.loadObjectFromFile(&xml(), path));
    waitForFileThread();
    ASSERT_TRUE(KSArch::copiesBaseVersionOf(path));
    TestFiles::write(path, documentFile(nodePart(1, 3, "Replaced"), nodePart(2, 3, "Their new base")));
    EXPECT_FALSE(KSArch::copiesBaseVersionOf(path));
    edit(u"Mine"_s);
    ASSERT_TRUE(save());
    EXPECT_EQ(TestFiles::contents(path), documentFile(nodePart(1, 3, "Mine"), nodePart(2, 3, "Their new base")));
}

// The next run of the program finds the files this one wrote: their records are kept in the
// caches folder, so that the first save after a start copies the base version as a later save
// does, with neither a reading of the file nor a check after its load. A file changed since, or
// records that cannot be read, leave the file to be read as another writer's.
TEST_F(FileInfoArchTest, AFileAnEarlierRunWroteIsCopiedFromWithoutACheck)
{
    ASSERT_TRUE(save());
    waitForFileThread();
    // The records name the documents' files: only the user reads them, as the documents.
    constexpr QFile::Permissions othersMay = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                             | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & othersMay, QFile::Permissions());
    EXPECT_EQ(QFile::permissions(KSArch::keptFileRecordsPath()), QFile::permissions(path));
    KSArch::forgetFileRecordsForTesting();  // a new run
    EXPECT_TRUE(KSArch::copiesBaseVersionOf(path));
    node->setNeedsReloading(true);
    ASSERT_TRUE(arch.loadObjectFromFile(&xml(), path));
    EXPECT_FALSE(KSArch::hasPendingBaseChecks());
    edit(u"Mine"_s);
    ASSERT_TRUE(save());
    EXPECT_EQ(TestFiles::contents(path), documentFile(nodePart(1, -1, "Mine"), nodePart(2, -1, "Plan")));

    // Another writer's file in its place since.
    TestFiles::write(path, documentFile(nodePart(1, 3, "Theirs"), nodePart(2, 3, "Their base")));
    KSArch::forgetFileRecordsForTesting();
    EXPECT_FALSE(KSArch::copiesBaseVersionOf(path));

    node->setNeedsReloading(true);
    ASSERT_TRUE(arch.loadObjectFromFile(&xml(), path));
    waitForFileThread();

    // Damaged records: none is taken, and the files are read.
    edit(u"Mine again"_s);
    ASSERT_TRUE(save());
    EXPECT_EQ(TestFiles::contents(path), documentFile(nodePart(1, 3, "Mine again"), nodePart(2, 3, "Their base")));
    QByteArray kept = TestFiles::contents(KSArch::keptFileRecordsPath());
    ASSERT_GT(kept.size(), 16);
    kept.chop(5);
    TestFiles::write(KSArch::keptFileRecordsPath(), kept);
    KSArch::forgetFileRecordsForTesting();
    EXPECT_FALSE(KSArch::copiesBaseVersionOf(path));
    edit(u"Mine once more"_s);
    ASSERT_TRUE(save());
    EXPECT_EQ(TestFiles::contents(path),
              documentFile(nodePart(1, 3, "Mine once more"), nodePart(2, 3, "Their base")));
}

TEST_F(FileInfoArchTest, AVersionRewriteStampsTheFileAndAnOlderCounterCannotOverwriteIt)
{
    ASSERT_TRUE(save());
    qint64 version = -1;
    ASSERT_TRUE(arch.incrementVersionNumber(path, &version));
    EXPECT_EQ(version, 0);
    EXPECT_TRUE(KSArch::copiesBaseVersionOf(path));  // the stamp leaves the base version where it was
    const QByteArray stamped = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                               "<Document version=\"2.0\">\n"
                               "\t<Ext>(null)</Ext>\n"
                               "\t<Properties className=\"KSDocumentInfo\">\n"
                               "\t\t<isExpanded className=\"NSNumber\">1</isExpanded>\n"
                               "\t\t<isGroup className=\"NSNumber\">0</isGroup>\n"
                               "\t\t<title className=\"NSString\">Plan</title>\n"
                               "\t\t<ID>D1</ID>\n"
                               "\t\t<ChildItems />\n"
                               "\t</Properties>\n"
                               "\t<BaseVersion>\n"
                               + nodePart(2, -1, "Plan") +
                               "\t</BaseVersion>\n"
                               "\t<VersionNumber>0</VersionNumber>\n"
                               "\t<Modified>0</Modified>\n"
                               "</Document>\n";
    EXPECT_EQ(TestFiles::contents(path), stamped);

    edit(u"Local edit"_s);  // the node still says -1
    EXPECT_FALSE(save());
    EXPECT_EQ(TestFiles::contents(path), stamped);
    EXPECT_TRUE(node->modified());
    EXPECT_TRUE(log.contains("WARNING::!!!Saving canceled because file version is greater then saving object version: "
                             + path));

    node->setVersionNumber(0);
    ASSERT_TRUE(save());
    EXPECT_EQ(TestFiles::contents(path), documentFile(nodePart(1, 0, "Local edit"), nodePart(2, -1, "Plan")));
}

TEST_F(FileInfoArchTest, AValidBaseCopyIsTheBaseVersionOnceAndIsThenDropped)
{
    KSBaseVersionsContainer &versions = KSBaseVersionsContainer::instance();
    ASSERT_TRUE(save());
    edit(u"Uploaded"_s);
    ASSERT_TRUE(save());
    versions.addVersion(path);  // handed to a sync service
    versions.updateVersionFor(path);  // the upload finished
    edit(u"After upload"_s);
    ASSERT_TRUE(save());
    EXPECT_EQ(TestFiles::contents(path), documentFile(nodePart(1, -1, "After upload"), nodePart(2, -1, "Uploaded")));
    EXPECT_TRUE(log.contains(u"SAVE::Base version updated to -1 version for file (-1): D1"_s));
    EXPECT_TRUE(versions.versionFor(path).isNull());
    EXPECT_FALSE(QFile::exists(versions.pathForBaseVersion(path)));

    edit(u"Later"_s);  // from now on the file's own base version carries over
    ASSERT_TRUE(save());
    EXPECT_EQ(TestFiles::contents(path), documentFile(nodePart(1, -1, "Later"), nodePart(2, -1, "Uploaded")));
}

// The base copy kept for an upload is a whole document: the save after the upload writes it
// as it reads back without building its rows, in the bytes that reading it would give (the sent
// node part one level down, for texts that read back as they stand).
TEST_F(FileInfoArchTest, ABaseCopyIsWrittenAsItReadsBackWithoutBuildingItsRows)
{
    constexpr quint64 kRows = 40;
    KSBaseVersionsContainer &versions = KSBaseVersionsContainer::instance();
    const QString copy = versions.pathForBaseVersion(path);
    const auto baseOf = [](const QByteArray &file) {
        const qsizetype from = file.indexOf("\t<BaseVersion>\n");
        return from < 0 ? QByteArray() : file.mid(from, file.indexOf("\t</BaseVersion>\n") + 16 - from);
    };
    for (const QString &notes : {u"a note"_s, u"one\r\ntwo\n\tthree & <four>"_s}) {
        SCOPED_TRACE(notes.toStdString());
        auto document = KSTreeItem::create<DMDocument>();
        document->setID(u"D1"_s);
        auto root = DMDocumentInnerObject::rootInnerObject();
        for (quint64 i = 0; i < kRows; ++i) {
            auto row = KSTreeItem::create<DMDocumentInnerObject>();
            row->setID(u"R%1"_s.arg(i));
            row->setNotes(notes);
            root->addChild(row);
        }
        document->setContext(root);
        document->setNeedsReloading(false);
        document->setModified(true);
        KSDocumentInfoXML xml(document);
        ASSERT_TRUE(arch.saveObjectWithBaseToFile(&xml, nullptr, path));
        versions.addVersion(path);  // sent, and then its upload confirmed
        const QByteArray sent = TestFiles::contents(copy);
        std::dynamic_pointer_cast<DMDocumentInnerObject>(root->childWithId(u"R0"_s))->setNotes(u"edited"_s);

        // The save after the upload, then the same save with the copy read into rows.
        QByteArray written[2];
        quint64 itemsMade[2] = {};
        for (int reads : {0, 1}) {
            TestFiles::write(copy, sent);
            versions.updateVersionFor(path);
            KSArch::setQuickBaseChecksForTesting(reads == 0);
            document->setModified(true);
            const quint64 before = KSTreeItem::itemsMadeOnThisThread();
            EXPECT_TRUE(arch.saveObjectWithBaseToFile(&xml, nullptr, path));
            itemsMade[reads] = KSTreeItem::itemsMadeOnThisThread() - before;
            written[reads] = TestFiles::contents(path);
        }
        KSArch::setQuickBaseChecksForTesting(true);
        EXPECT_EQ(written[0], written[1]);
        EXPECT_LT(itemsMade[0], kRows);
        EXPECT_GE(itemsMade[1], kRows);
        if (!notes.contains(u'\n')) {
            QByteArray sentNodePart;
            const QList<QByteArray> lines = sent.split('\n');
            for (qsizetype i = 2; i < lines.size() && lines[i] != "\t<BaseVersion>"; ++i)
                sentNodePart += '\t' + lines[i] + '\n';
            EXPECT_EQ(baseOf(written[0]), "\t<BaseVersion>\n" + sentNodePart + "\t</BaseVersion>\n");
        }
    }
}

TEST_F(FileInfoArchTest, AnUnreadableBaseCopyLeavesTheFilesBaseVersionAndStays)
{
    KSBaseVersionsContainer &versions = KSBaseVersionsContainer::instance();
    ASSERT_TRUE(save());
    versions.addVersion(path);
    versions.updateVersionFor(path);
    TestFiles::write(versions.pathForBaseVersion(path), "damaged");
    edit(u"Plan B"_s);
    ASSERT_TRUE(save());
    EXPECT_EQ(TestFiles::contents(path), documentFile(nodePart(1, -1, "Plan B"), nodePart(2, -1, "Plan")));
    EXPECT_EQ(versions.versionFor(path), versions.pathForBaseVersion(path));
}

TEST_F(FileInfoArchTest, AGivenBaseWinsOverEverythingElse)
{
    ASSERT_TRUE(save());
    auto base = std::dynamic_pointer_cast<KSDocumentInfo>(node->copy());
    base->setTitle(u"Agreed"_s);
    KSDocumentInfoXML baseXML(base);
    edit(u"Mine"_s);
    ASSERT_TRUE(save(&baseXML));
    EXPECT_EQ(TestFiles::contents(path), documentFile(nodePart(1, -1, "Mine"), nodePart(2, -1, "Agreed")));
}

TEST_F(FileInfoArchTest, AFailedWriteLeavesTheOldFileAndTheNodeModified)
{
    ASSERT_TRUE(save());
    const QByteArray saved = TestFiles::contents(path);
    for (KSAtomicFile::Step step : {KSAtomicFile::Step::TemporaryFile, KSAtomicFile::Step::Write,
                                    KSAtomicFile::Step::Flush, KSAtomicFile::Step::Rename}) {
        edit(u"Unsaved"_s);
        KSAtomicFile::setFailingStepForTesting(step);
        EXPECT_FALSE(save()) << int(step);
        EXPECT_EQ(TestFiles::contents(path), saved) << int(step);
        EXPECT_TRUE(node->modified()) << int(step);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"D1"}) << int(step);
    }
    KSAtomicFile::setFailingStepForTesting(std::nullopt);
    EXPECT_TRUE(save());
    EXPECT_FALSE(node->modified());
}

// A row's text comes back from its file as it was, whatever its characters. What XML cannot carry
// at all is refused when the row is edited, with a warning, so that no save loses it unseen.
TEST_F(FileInfoArchTest, RowTextsComeBackFromTheFileAsTheyWere)
{
    const QString bom(QChar(0xFEFF));
    const QString pair = u"\U0001F600"_s;
    struct Case
    {
        const char *name;
        QString text;
        QString held;  // what the row takes; null: the text itself
    };
    const Case cases[] = {
        {"a byte-order mark first", bom + u"x"_s, {}},
        {"a byte-order mark first, long text", bom + QString(100, u'a'), {}},
        {"a byte-order mark inside and last", u"a"_s + bom + u"b"_s + bom, {}},
        {"two byte-order marks first", bom + bom + u"\t"_s, {}},
        {"a byte-order mark alone", bom, {}},
        {"carriage returns", u"one\r\ntwo\r"_s, {}},
        {"tabs and line feeds at the edges", u"\t\none\n\t"_s, {}},
        {"a vertical tab", bom + bom + u"\t"_s + QChar(0x0B), bom + bom + u"\t"_s},
        {"other control characters", u"a"_s + QChar(0x01) + QChar(0x1F) + QChar(0) + u"b"_s, u"ab"_s},
        {"non-characters", u"a"_s + QChar(0xFFFE) + QChar(0xFFFF) + u"b"_s, u"ab"_s},
        {"pairs first and last", pair + u"x"_s + pair, {}},
        {"a pair alone", pair, {}},
        {"a lone high surrogate last", u"x"_s + QChar(0xD83D), u"x"_s},
        {"a lone low surrogate first", QChar(0xDE00) + u"x"_s, u"x"_s},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString held = c.held.isNull() ? c.text : c.held;
        auto document = KSTreeItem::create<DMDocument>();
        document->setID(u"D1"_s);
        auto root = DMDocumentInnerObject::rootInnerObject();
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setID(u"R"_s);
        root->addChild(row);
        document->setContext(root);
        document->setNeedsReloading(false);
        log.clear();
        row->setNotes(c.text);
        EXPECT_EQ(row->notes(), held);
        EXPECT_EQ(log.filter(u"WARNING::Removed"_s).size(), c.held.isNull() ? 0 : 1);

        // Written, read, written again: the same row and the same bytes.
        const QString first = folder.filePath(u"first%1"_s.arg(index));
        const QString second = folder.filePath(u"second%1"_s.arg(index++));
        document->setModified(true);
        KSDocumentInfoXML written(document);
        ASSERT_TRUE(arch.saveObjectWithBaseToFile(&written, nullptr, first));
        auto read = KSTreeItem::create<DMDocument>();
        read->setNeedsReloading(true);
        KSDocumentInfoXML readXML(read);
        ASSERT_TRUE(arch.loadObjectFromFile(&readXML, first));
        ASSERT_TRUE(read->context());
        const auto readRow = std::dynamic_pointer_cast<DMDocumentInnerObject>(read->context()->childWithId(u"R"_s));
        ASSERT_TRUE(readRow);
        EXPECT_EQ(readRow->notes(), held);
        read->setModified(true);
        ASSERT_TRUE(arch.saveObjectWithBaseToFile(&readXML, nullptr, second));
        EXPECT_EQ(TestFiles::contents(second), TestFiles::contents(first));
    }
}

TEST_F(FileInfoArchTest, LoadingReadsOnlyANodeThatNeedsIt)
{
    ASSERT_TRUE(save());
    auto loaded = KSTreeItem::create<KSDocumentInfo>();
    KSDocumentInfoXML loadedXML(loaded);
    loaded->setNeedsReloading(false);
    EXPECT_TRUE(arch.loadObjectFromFile(&loadedXML, path));
    EXPECT_NE(loaded->ID(), u"D1"_s);  // not read

    loaded->setNeedsReloading(true);
    EXPECT_TRUE(arch.loadObjectFromFile(&loadedXML, path));
    EXPECT_EQ(loaded->ID(), u"D1"_s);
    EXPECT_EQ(loaded->title(), u"Plan"_s);
    EXPECT_FALSE(loaded->needsReloading());

    auto base = KSTreeItem::create<KSDocumentInfo>();
    KSDocumentInfoXML baseXML(base);
    EXPECT_TRUE(arch.loadBaseObjectFromFile(&baseXML, path));
    EXPECT_EQ(base->title(), u"Plan"_s);
}

TEST_F(FileInfoArchTest, LoadingReadsTheNodePartWhateverTheBaseVersionHolds)
{
    QByteArray part = nodePart(1, 4, "Mine");
    part.replace("<Ext>(null)</Ext>", "<Ext>txt</Ext>").replace("Properties", "properties");
    TestFiles::write(path, "<Document version=\"2.0\">\n" + part + "\t<BaseVersion>\n" + nodePart(2, 2, "Base")
                               + "\t</BaseVersion>\n</Document>\n");
    node->setNeedsReloading(true);
    EXPECT_TRUE(arch.loadObjectFromFile(&xml(), path));
    EXPECT_EQ(node->title(), u"Mine"_s);
    EXPECT_EQ(node->versionNumber(), 4);
    EXPECT_EQ(node->extension(), u"txt"_s);

    // The base version is read past, not tokenized: a damage inside it leaves the node part to be
    // read, and the file is written with the node as its base, for no base can be read from it.
    // Cut off inside it, the file is refused as a whole.
    TestFiles::write(path, kHeader + nodePart(1, 4, "Theirs") + "\t<BaseVersion>&bogus;</BaseVersion>\n"
                               + "\t<VersionNumber>5</VersionNumber>\n</Document>\n");
    node->setNeedsReloading(true);
    EXPECT_TRUE(arch.loadObjectFromFile(&xml(), path));
    EXPECT_EQ(node->versionNumber(), 5);
    waitForFileThread();
    EXPECT_FALSE(KSArch::copiesBaseVersionOf(path));
    edit(u"Mine"_s);
    ASSERT_TRUE(save());
    // (With the extension the first file gave the node.)
    EXPECT_EQ(TestFiles::contents(path), documentFile(nodePart(1, 5, "Mine").replace("(null)", "txt"),
                                                      nodePart(2, 5, "Mine").replace("(null)", "txt")));

    TestFiles::write(path, "<Document version=\"2.0\">\n" + part + "\t<BaseVersion>\n" + nodePart(2, 2, "Ba"));
    node->setNeedsReloading(true);
    EXPECT_FALSE(arch.loadObjectFromFile(&xml(), path));
    EXPECT_TRUE(node->needsReloading());
}

TEST_F(FileInfoArchTest, ADamagedFileMarksTheNodeForRewriting)
{
    TestFiles::write(path, "<Document version=\"2.0\"");
    node->setModified(false);
    node->setNeedsReloading(true);
    EXPECT_FALSE(arch.loadObjectFromFile(&xml(), path));
    EXPECT_TRUE(node->modified());
    EXPECT_TRUE(node->needsReloading());

    node->setModified(false);
    EXPECT_FALSE(arch.loadObjectFromFile(&xml(), folder.filePath(u"missing"_s)));
    EXPECT_FALSE(node->modified());
}

TEST_F(FileInfoArchTest, AFileCutOffPartWayLoadsNothingOfIt)
{
    ASSERT_TRUE(save());
    QByteArray bytes = TestFiles::contents(path);
    bytes.truncate(bytes.indexOf("<ID>"));  // the title is there, the rest is gone
    TestFiles::write(path, bytes);

    auto loaded = KSTreeItem::create<KSDocumentInfo>();
    loaded->setTitle(u"Before"_s);
    loaded->setModified(false);
    loaded->setNeedsReloading(true);
    KSDocumentInfoXML loadedXML(loaded);
    EXPECT_FALSE(arch.loadObjectFromFile(&loadedXML, path));
    EXPECT_EQ(loaded->title(), u"Before"_s);
    EXPECT_TRUE(loaded->needsReloading());
    EXPECT_TRUE(loaded->modified());
}

TEST_F(FileInfoArchTest, FoldersEmptyPathsAndFilesHeldElsewhereAreRefused)
{
    auto folderNode = KSTreeItem::create<KSDocumentInfo>();
    folderNode->setIsGroup(true);
    folderNode->setModified(true);
    KSDocumentInfoXML folderXML(folderNode);
    EXPECT_FALSE(arch.saveObjectWithBaseToFile(&folderXML, nullptr, path));
    EXPECT_FALSE(arch.loadObjectFromFile(&folderXML, path));
    EXPECT_FALSE(arch.loadBaseObjectFromFile(&folderXML, path));
    EXPECT_FALSE(arch.saveObjectWithBaseToFile(&xml(), nullptr, QString()));
    EXPECT_FALSE(arch.saveObjectWithBaseToFile(nullptr, nullptr, path));
    EXPECT_FALSE(QFile::exists(path));

    {
        FileHeldElsewhere holder(path);
        EXPECT_FALSE(save());
        EXPECT_TRUE(node->modified());
        EXPECT_FALSE(QFile::exists(path));
    }

    node->setModified(false);  // nothing to write: no file is touched
    EXPECT_TRUE(save());
    EXPECT_FALSE(QFile::exists(path));
}
