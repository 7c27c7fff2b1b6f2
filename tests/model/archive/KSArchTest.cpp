/*
 * Checks how KSArch reads, rewrites and saves XML files that carry a sync counter (VersionNumber),
 * a Modified flag and an optional BaseVersion subtree. Each test writes bytes to a path in a
 * temporary folder, calls KSArch on it and compares the returned values or the resulting bytes.
 * Quick reads and streamed rewrites are held against the reading or rewriting of the whole element
 * tree, so both ways have to change together. Other tests hold the file from elsewhere to pin down
 * who waits, or give the saving object a lower counter to bring in the delegate.
 */
#include "model/archive/KSArch.h"
#include "model/archive/KSArchDelegate.h"
#include "model/files/KSFileLocker.h"
#include "model/xml/EZDocument.h"
#include "model/xml/KSSerializationProtocol.h"

#include "foundation/system/KSLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QThread>

#include "FileHeldElsewhere.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The smallest object with a version counter: one "Note" element.
class VersionedNote : public KSSerializationProtocol
{
public:
    // Success depends on the element alone: a missing Note clears the text but still counts as
    // loaded, and only a null element fails.
    bool loadSelf(const EZElement *element) override
    {
        const EZElement *note = element ? element->firstChildElementNamed(u"Note"_s) : nullptr;
        text = note ? note->value() : QString();
        return element;
    }
    // Writes the text and leaves the counter out, so a file saved from this object gets no
    // VersionNumber from it.
    void saveSelfRecursive(EZElement *element, bool) const override
    {
        element->addChild(EZElement::elementWithNameAndValue(u"Note"_s, text));
    }
    // Returns a value even for counter 0, which gives saveToXMLFile something to compare with the
    // counter in the file.
    std::optional<qint64> versionNumber() const override { return version; }

    QString text;
    qint64 version = 0;
};

// Notes each path it is asked about and gives the preset answer: true lets the save overwrite the
// file, false cancels it.
class Resolver : public KSArchDelegate
{
public:
    std::optional<bool> resolveConflictBetweenLoadedAndSandbox(KSSerializationProtocol *, const QString &path) override
    {
        asked << path;
        return answer;
    }
    bool answer = true;
    QStringList asked;
};

// Googletest builds a new fixture for each test, so the folder, the archive and the log start
// empty every time.
class KSArchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KSLog::setSink([this](const QString &line) { log << line; });
    }
    // The sink's lambda holds this fixture's address, so it has to be removed before the fixture
    // is destroyed.
    void TearDown() override { KSLog::setSink(nullptr); }

    QTemporaryDir folder;
    // Initialised from folder, which must therefore stay declared above it.
    QString path = folder.filePath(u"doc"_s);
    KSArch arch;
    QStringList log;
};

// The root's counter is 3 and the base's is 2, so a reader that strays into BaseVersion shows
// itself by the wrong number. The notes "local" and "base" tell the two levels apart in the same
// way.
const QByteArray kFileWithBase = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                 "<Document version=\"2.0\">\n"
                                 "\t<VersionNumber>3</VersionNumber>\n"
                                 "\t<Modified>1</Modified>\n"
                                 "\t<Note>local</Note>\n"
                                 "\t<BaseVersion>\n"
                                 "\t\t<VersionNumber>2</VersionNumber>\n"
                                 "\t\t<Modified>1</Modified>\n"
                                 "\t\t<Note>base</Note>\n"
                                 "\t</BaseVersion>\n"
                                 "</Document>\n";

}  // namespace

TEST_F(KSArchTest, FormatVersionIsTheIntegerPartOfTheRootsVersion)
{
    // The part before the dot counts, so "2.0" gives 2; a missing or empty version, or a text
    // without a root, gives -1.
    const std::pair<const char *, int> cases[] = {
        {"<Document version=\"2.0\"/>", 2},
        {"<SyncedItems version=\"3\"><a/></SyncedItems>", 3},
        {"<Document/>", -1},
        {"<Document version=\"\"/>", -1},
        {"not xml at all", -1},
        {"", -1},
    };
    for (const auto &[text, version] : cases)
        EXPECT_EQ(KSArch::formatVersionNumber(QString::fromUtf8(text)), version) << text;
}

TEST_F(KSArchTest, TheVersionReadTakesTheLastRootChildInAnyCase)
{
    struct Case
    {
        const char *text;
        qint64 version;
        bool modified;
    };
    // With repeated elements the last one wins, and "4x" yields its leading 4. An element that is
    // present but empty or "(null)" gives 0, while -1 is kept for no counter at all, as when the
    // sole VersionNumber sits inside BaseVersion.
    const Case cases[] = {
        {"<D><VersionNumber>5</VersionNumber><Modified>1</Modified></D>", 5, true},
        {"<D><versionnumber>7</versionnumber><MODIFIED>0</MODIFIED></D>", 7, false},
        {"<D><VersionNumber>1</VersionNumber><VersionNumber>4x</VersionNumber></D>", 4, false},
        {"<D><VersionNumber>(null)</VersionNumber></D>", 0, false},
        {"<D><VersionNumber></VersionNumber><Modified></Modified></D>", 0, false},
        {"<D><Modified>1</Modified><BaseVersion><VersionNumber>9</VersionNumber></BaseVersion></D>", -1, true},
        {"<D>", -1, false},
        {"", -1, false},
        {"\xff\xfe<D><VersionNumber>5</VersionNumber></D>", -1, false},  // not UTF-8
    };
    for (const Case &c : cases) {
        TestFiles::write(path, c.text);
        // Starts as the opposite of the expected flag, so a call that leaves the variable
        // untouched fails the comparison below.
        bool modified = !c.modified;
        EXPECT_EQ(arch.fileVersionNumberIsModified(path, &modified), c.version) << c.text;
        EXPECT_EQ(modified, c.modified) << c.text;
    }
    bool modified = true;
    EXPECT_EQ(arch.fileVersionNumberIsModified(folder.filePath(u"missing"_s), &modified), -1);
    // The flag was true before the call: a missing file must clear it, not leave the caller's old
    // value.
    EXPECT_FALSE(modified);
}

// The version read builds only the root's sync elements; a damage anywhere in the file, also
// inside an element it passes over, must end it exactly where the full reading ends.
TEST_F(KSArchTest, TheVersionReadStopsWhereTheFullReadingStops)
{
    // These 2100 elements are opened and never closed, so the reading has to end inside
    // BaseVersion and the 9 after it must not be reached.
    const QByteArray deep = QByteArray("<n>").repeated(2100);
    // What was read before the damage still counts: an unknown entity keeps the 5 in front of it,
    // and a text cut off inside the element gives the digits so far, 73. A second root after the
    // first ends the reading too, so 6 stands and 8 is ignored.
    const std::pair<QByteArray, qint64> cases[] = {
        {"<D><VersionNumber>5</VersionNumber><Properties><x>&bogus;</x></Properties>"
         "<VersionNumber>9</VersionNumber></D>", 5},
        {"<D><VersionNumber>5</VersionNumber><BaseVersion>" + deep + "</BaseVersion><VersionNumber>9</VersionNumber>",
         5},
        {"<D><VersionNumber>5</VersionNumber><BaseVersion><a>x</a></BaseVersion><VersionNumber>7</VersionNumber><", 7},
        {"<D><VersionNumber>5</VersionNumber><BaseVersion><a>x</a></BaseVersion><VersionNumber>73", 73},
        {"<D><VersionNumber>6</VersionNumber></D><D><VersionNumber>8</VersionNumber></D>", 6},
        {"<D><Properties><VersionNumber>4</VersionNumber></Properties></D>", -1},
    };
    for (const auto &[text, version] : cases) {
        TestFiles::write(path, text);
        EXPECT_EQ(arch.fileVersionNumberIsModified(path), version) << text.left(120).toStdString();
        // The reading that builds the whole tree agrees.
        const std::unique_ptr<EZElement> root = KSArch::rootElementFromXMLFile(path);
        const QList<EZElement *> versions = root ? root->childElements(u"VersionNumber"_s) : QList<EZElement *>();
        // Mirrors the quick read's rule: the last root child decides, and none at all means -1.
        EXPECT_EQ(versions.isEmpty() ? -1 : versions.last()->value().toLongLong(), version);
    }
}

// The bytes read from a file are those of its decoded text: the decoder drops a leading
// byte-order mark and an unfinished sequence at the very end, and refuses anything else.
TEST_F(KSArchTest, FileBytesAreThoseOfTheDecodedText)
{
    // With 65535 bytes in front, the first byte of the following character is the last one of a 64
    // KiB block and the rest falls into the next. A reader that decodes block by block must carry
    // the split sequence over, and must still refuse the one that is broken by "<".
    const QByteArray slice = QByteArray(65535, 'a');
    const QByteArray cases[] = {
        "<D/>", "\xEF\xBB\xBF<D/>", "\xEF\xBB\xBF", "\xEF\xBB", "<D>\xC3\xA9</D>", "<D/>\xC3", "<D/>\xE2\x82",
        "<D/>\x80", "<D/>\xC3\xA9\x80", "<D>\xC3</D>", "<D/>\xF8", "<D/>\xED\xA0\x80", "<D/>\xC0\xAF",
        slice + "\xC3\xA9<D/>", slice + "\xC3<D/>", slice + "\xF0\x9F\x98\x80", slice + "a\xF0\x9F\x98", "",
    };
    for (const QByteArray &bytes : cases) {
        TestFiles::write(path, bytes);
        // A decoder keeps state and errors between calls, so each case needs its own. The
        // conversion runs when the result is turned into a QString, which is why hasError is asked
        // after that line.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(bytes);
        const QByteArray expected = decoder.hasError() ? QByteArray() : text.toUtf8();
        EXPECT_EQ(KSArch::utf8DataFromFile(path), expected) << bytes.right(16).toHex().toStdString();
    }
    // A null array compares equal to an empty one, so the comparison used above could not tell a
    // missing file from an empty one.
    EXPECT_TRUE(KSArch::utf8DataFromFile(folder.filePath(u"missing"_s)).isNull());
}

TEST_F(KSArchTest, TheFileIDNeedsPropertiesAndIDInExactlyThatCase)
{
    // In the first case "child" lies one level too deep and B, the last direct ID, wins over A. An
    // empty ID element gives an empty string, no ID element a null one.
    const std::pair<const char *, QString> cases[] = {
        {"<D><Properties><ID>A</ID><ChildItems><ID>child</ID></ChildItems><ID>B</ID></Properties></D>", u"B"_s},
        {"<D><Properties><ID></ID></Properties></D>", u""_s},
        {"<D><Properties/><Properties><ID>A</ID></Properties></D>", QString()},  // only the first counts
        {"<D><properties><ID>A</ID></properties></D>", QString()},
        {"<D><Properties><id>A</id></Properties></D>", QString()},
    };
    for (const auto &[text, id] : cases) {
        TestFiles::write(path, text);
        const QString read = arch.fileID(path);
        EXPECT_EQ(read, id) << text;
        // QString treats null and empty as equal, so the line above would pass for either; this
        // one keeps "no ID" apart from "empty ID".
        EXPECT_EQ(read.isNull(), id.isNull()) << text;
    }
}

// The root's two sync elements are taken out and added again at the end, with 3 raised to 4 and
// Modified set to 0. Those inside BaseVersion keep their 2 and 1, since they describe the base and
// not the file.
TEST_F(KSArchTest, AVersionRewriteMovesTheSyncElementsBehindTheBaseVersion)
{
    TestFiles::write(path, kFileWithBase);
    ASSERT_TRUE(arch.incrementVersionNumber(path));
    EXPECT_EQ(TestFiles::contents(path), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                         "<Document version=\"2.0\">\n"
                                         "\t<Note>local</Note>\n"
                                         "\t<BaseVersion>\n"
                                         "\t\t<VersionNumber>2</VersionNumber>\n"
                                         "\t\t<Modified>1</Modified>\n"
                                         "\t\t<Note>base</Note>\n"
                                         "\t</BaseVersion>\n"
                                         "\t<VersionNumber>4</VersionNumber>\n"
                                         "\t<Modified>0</Modified>\n"
                                         "</Document>\n");
    EXPECT_TRUE(log.contains(u"SYNC_EXT::File doc version incremented to: 4"_s));
    bool modified = true;
    EXPECT_EQ(arch.fileVersionNumberIsModified(path, &modified), 4);
    EXPECT_FALSE(modified);
}

// A file laid out as the program writes it is rewritten in one pass over its bytes: the result is
// byte for byte the rewrite of the whole element tree, whatever the file holds around the version
// elements. Files laid out otherwise take the whole rewrite (the cases below).
TEST_F(KSArchTest, TheStreamedRewriteGivesTheBytesOfTheWholeRewrite)
{
    const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    // The second layout holds 7 and later a "versionNumber" with 9; the last one counts, so 10 is
    // written and both old elements go. The third has no counter and gets 0.
    const QByteArray layouts[] = {
        kFileWithBase,
        header + "<Document version=\"2.0\">\n"
                 "\t<Note>a &amp; b &lt;c&gt; &quot;q&quot; \xC3\xA9 \xF0\x9F\x98\x80</Note>\n"
                 "\t<Rows>\n\t\t<Row id=\"1\" title=\"x &amp; y\">\n\t\t\t<Note>n</Note>\n\t\t</Row>\n\t\t<Row id=\"2\" />\n\t</Rows>\n"
                 "\t<VersionNumber>7</VersionNumber>\n"
                 "\t<Empty />\n"
                 "\t<BaseVersion>\n\t\t<Note>base</Note>\n\t</BaseVersion>\n"
                 "\t<Modified>1</Modified>\n"
                 "\t<versionNumber>9</versionNumber>\n"
                 "</Document>\n",
        header + "<Document version=\"2.0\">\n\t<Note>no version yet</Note>\n</Document>\n",
    };
    for (const QByteArray &text : layouts) {
        const QString expectedPath = folder.filePath(u"expected"_s);
        TestFiles::write(path, text);
        EZDocument document = KSArch::docFromXMLFile(path);
        ASSERT_TRUE(document.rootElement()) << text.constData();
        // Starting at -1 makes a file without a counter come out as 0 after the increment.
        qint64 version = -1;
        for (EZElement *child : document.rootElement()->childElements()) {
            // The value is read before the element is removed, and the second condition looks only
            // at the copied name, so nothing touches the child after its removal.
            const QString name = child->name().toLower();
            if (name == u"versionnumber"_s)
                version = child->value().toLongLong();
            if (name == u"versionnumber"_s || name == u"modified"_s)
                document.rootElement()->removeChild(child);
        }
        document.rootElement()->addChild(EZElement::elementWithNameAndValue(u"VersionNumber"_s, QString::number(version + 1)));
        document.rootElement()->addChild(EZElement::elementWithNameAndValue(u"Modified"_s, u"0"_s));
        // The expected bytes go to a second file, which leaves the source as written for the call
        // under test.
        ASSERT_TRUE(KSArch::saveXMLDocToFile(document, expectedPath));

        qint64 written = -1;
        ASSERT_TRUE(arch.incrementVersionNumber(path, &written)) << text.constData();
        EXPECT_EQ(written, version + 1);
        EXPECT_EQ(TestFiles::contents(path).toStdString(), TestFiles::contents(expectedPath).toStdString());
    }
}

TEST_F(KSArchTest, TheRewrittenVersionIsTheGivenOneOrTheFilesPlusOne)
{
    struct Case
    {
        const char *text;
        std::optional<qint64> given;
        qint64 written;
        std::optional<qint64> givenAfter;
    };
    // A given 7 is written as it is, while a given -1 asks for the file's counter plus one, 3 + 1
    // = 4, and receives that number back. Without a given number the file decides alone: no
    // counter leads to 0, and 1 followed by 5 leads to 6.
    const Case cases[] = {
        {"<D><VersionNumber>3</VersionNumber></D>", 7, 7, 7},
        {"<D><VersionNumber>3</VersionNumber></D>", -1, 4, 4},
        {"<D><Modified>1</Modified></D>", std::nullopt, 0, std::nullopt},
        {"<D><versionNumber>1</versionNumber><VersionNumber>5</VersionNumber></D>", std::nullopt, 6, std::nullopt},
    };
    for (const Case &c : cases) {
        TestFiles::write(path, c.text);
        std::optional<qint64> given = c.given;
        ASSERT_TRUE(arch.incrementVersionNumber(path, given ? &*given : nullptr)) << c.text;
        EXPECT_EQ(arch.fileVersionNumberIsModified(path), c.written) << c.text;
        EXPECT_EQ(given, c.givenAfter) << c.text;
        // Old counters in any letter case must be gone; a leftover would compete with the new one
        // on the next read.
        EXPECT_EQ(KSArch::rootElementFromXMLFile(path)->childElements(u"VersionNumber"_s).size(), 1) << c.text;
    }
    EXPECT_FALSE(arch.incrementVersionNumber(folder.filePath(u"missing"_s)));
    TestFiles::write(path, "no root");
    EXPECT_FALSE(arch.incrementVersionNumber(path));
}

TEST_F(KSArchTest, ADamagedFileIsNeverRewritten)
{
    // A character that XML forbids stops the parse half way: what follows must not be dropped.
    QByteArray damaged = kFileWithBase;
    // The literal is split after \x01 because a hex escape swallows every hex digit that follows,
    // and the c and a of "cal" are such digits.
    damaged.replace("<Note>local</Note>", "<Note>lo\x01" "cal</Note>");
    TestFiles::write(path, damaged);
    EXPECT_FALSE(arch.incrementVersionNumber(path));
    EXPECT_EQ(TestFiles::contents(path), damaged);
}

// One more than the largest qint64 would overflow, so the call succeeds, keeps the number and
// reports it unchanged.
TEST_F(KSArchTest, TheLargestVersionIsNotIncrementedPastItsRange)
{
    TestFiles::write(path, "<D><VersionNumber>9223372036854775807</VersionNumber></D>");
    qint64 version = -1;
    EXPECT_TRUE(arch.incrementVersionNumber(path, &version));
    EXPECT_EQ(version, std::numeric_limits<qint64>::max());
    EXPECT_EQ(arch.fileVersionNumberIsModified(path), std::numeric_limits<qint64>::max());
}

TEST_F(KSArchTest, ARewriteOfAFileHeldElsewhereFailsAndIsNeverDoneLater)
{
    TestFiles::write(path, kFileWithBase);
    {
        // The inner scope ends the hold before events are processed, so a rewrite that had been
        // queued would find the file free and change its bytes.
        FileHeldElsewhere holder(path);
        qint64 version = -1;
        EXPECT_FALSE(arch.incrementVersionNumber(path, &version));
        // A failed rewrite leaves the caller's number alone, so it cannot be mistaken for a
        // version that was written.
        EXPECT_EQ(version, -1);
    }
    QCoreApplication::processEvents();  // where a queued rewrite would run
    EXPECT_EQ(TestFiles::contents(path), kFileWithBase);

    // No queued request handed the path to this thread either: another thread can take it.
    bool freeForOthers = false;
    // Locking and unlocking both happen on the new thread. The result is read only after wait()
    // returns, so the flag needs no guard of its own.
    std::unique_ptr<QThread> other(QThread::create([&] {
        freeForOthers = KSFileLocker::instance().tryLockFile(path);
        if (freeForOthers)
            KSFileLocker::instance().unlockFile(path);
    }));
    other->start();
    other->wait();
    EXPECT_TRUE(freeForOthers);
}

TEST_F(KSArchTest, TheMainThreadDoesNotWaitForAFileHeldElsewhere)
{
    TestFiles::write(path, kFileWithBase);
    FileHeldElsewhere holder(path);
    bool modified = true;
    // On the main thread a held file reads like an unreadable one, and at once: -1, a cleared flag
    // and a null ID. Callers cannot tell the two situations apart from these values.
    EXPECT_EQ(arch.fileVersionNumberIsModified(path, &modified), -1);
    EXPECT_FALSE(modified);
    EXPECT_TRUE(arch.fileID(path).isNull());
}

TEST_F(KSArchTest, AWorkerThreadWaitsForAFileHeldElsewhere)
{
    TestFiles::write(path, kFileWithBase);
    auto holder = std::make_unique<FileHeldElsewhere>(path);
    // Neither a version nor the -1 of a failed read, so the final check also shows that the worker
    // did store a result.
    qint64 version = -2;
    std::unique_ptr<QThread> reader(QThread::create([&] { version = arch.fileVersionNumberIsModified(path); }));
    reader->start();
    EXPECT_FALSE(reader->wait(300));  // still waiting for the holder
    // Destroying the holder frees the file, after which the worker may go on and read the 3.
    holder.reset();
    ASSERT_TRUE(reader->wait(5000));
    EXPECT_EQ(version, 3);
}

TEST_F(KSArchTest, ACounterBelowTheFilesIsAConflictForTheDelegate)
{
    TestFiles::write(path, kFileWithBase);
    VersionedNote note;
    note.text = u"edited"_s;
    // One below the file's 3, which is what makes the save a conflict.
    note.version = 2;
    const QString root = u"Document"_s;

    // With no delegate there is nobody to ask, so the save is refused, logged, and the file stays
    // as it was.
    EXPECT_FALSE(arch.saveToXMLFile(&note, nullptr, path, root));
    EXPECT_EQ(TestFiles::contents(path), kFileWithBase);
    EXPECT_TRUE(log.contains("WARNING::!!!Saving canceled because file version is greater then saving object version: "
                             + path));

    Resolver resolver;
    arch.setDelegate(&resolver);
    resolver.answer = false;
    EXPECT_FALSE(arch.saveToXMLFile(&note, nullptr, path, root));
    EXPECT_EQ(TestFiles::contents(path), kFileWithBase);
    resolver.answer = true;
    EXPECT_TRUE(arch.saveToXMLFile(&note, nullptr, path, root));
    // Two entries for three saves: the first ran without a delegate, the other two asked once
    // each.
    EXPECT_EQ(resolver.asked, (QStringList{path, path}));

    // The archive belongs to the fixture and outlives the local resolver, so the pointer is taken
    // back before the resolver goes.
    arch.setDelegate(nullptr);
    note.version = 3;  // equal counters are no conflict
    // The accepted save has replaced the contents, so the file with counter 3 is put back before
    // equal counters are tried.
    TestFiles::write(path, kFileWithBase);
    EXPECT_TRUE(arch.saveToXMLFile(&note, nullptr, path, root));
}

TEST_F(KSArchTest, AGivenBaseIsWrittenAsTheBaseVersion)
{
    VersionedNote note, base;
    note.text = u"new"_s;
    base.text = u"agreed"_s;
    const QString nested = folder.filePath(u"a/b/doc"_s);  // missing folders are made
    // The base object is written by the same saving code as the note, one level deeper under
    // BaseVersion, and follows the note's own elements.
    ASSERT_TRUE(arch.saveToXMLFile(&note, &base, nested, u"Document"_s));
    EXPECT_EQ(TestFiles::contents(nested), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                           "<Document version=\"2.0\">\n"
                                           "\t<Note>new</Note>\n"
                                           "\t<BaseVersion>\n"
                                           "\t\t<Note>agreed</Note>\n"
                                           "\t</BaseVersion>\n"
                                           "</Document>\n");
    EXPECT_FALSE(arch.saveToXMLFile(&note, &base, path, QString()));
    EXPECT_FALSE(arch.saveToXMLFile(nullptr, &base, path, u"Document"_s));
    // Both refusals, for an empty root name and for a missing object, must come before the file is
    // created.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(KSArchTest, TheBaseVersionIsReadOnlyFromARootChildNamedExactlyBaseVersion)
{
    VersionedNote base;
    TestFiles::write(path, "<D><Note>x</Note><baseversion><Note>lower</Note></baseversion></D>");
    // The lower-case name does not count here, unlike the counter, which is found in any letter
    // case.
    EXPECT_FALSE(arch.loadFromXmlFile(&base, path));
    TestFiles::write(path, kFileWithBase);
    EXPECT_TRUE(arch.loadFromXmlFile(&base, path));
    EXPECT_EQ(base.text, u"base"_s);
    // Reads the root's own elements into the same object, so "local" replaces the "base" that
    // loadFromXmlFile had taken from the subtree.
    EXPECT_TRUE(arch.loadObjectFromXMLFile(&base, path));
    EXPECT_EQ(base.text, u"local"_s);
}
