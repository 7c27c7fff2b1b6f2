// The store on documents folders that something else has damaged: a "struct" that does not read,
// temporary files of saves that were killed, IDs that cannot be file names, document files that
// are empty or no XML. Each case is named in the log, and no byte of any file on disk is lost.
#include "support/FileThreadMark.h"
#include "StoreNewsRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "foundation/system/KSLog.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/files/KSFileManager.h"
#include "store/KSDocumentManager.h"
#include "store/KSFilesTree.h"

#include <QDir>
#include <QMutex>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using DocumentPtr = std::shared_ptr<DMDocument>;
using Files = QMap<QString, QByteArray>;

// Leaves a documents folder in a damaged state, lets a real store load it, and compares the
// resulting tree, the logged warnings and the bytes on disk with what is expected. A test first
// has savedDocuments write good files through a store that is then gone, damages some of them, and
// takes a snapshot with filesOnDisk. It then calls takeProblems to drop the lines logged so far,
// so that the next call returns just what the store says about the damage. The store runs partly
// on the file-processing thread, so loading and saving end with drain before the log or the files
// are looked at. The log lines and the recorder of news are shared by the stores of a test, one
// after another.
class HostileFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink is called on whichever thread logs, so the list is filled under the mutex. It
        // captures the fixture itself and must not outlive it, which is why TearDown takes it
        // away.
        KSLog::setSink([this](const QString &line) {
            QMutexLocker locker(&m_logMutex);
            m_log << line;
        });
        emptyFolder();
    }
    void TearDown() override { KSLog::setSink(nullptr); }

    // Also before every case of a table.
    static void emptyFolder()
    {
        // Removing the whole folder also takes hidden leftovers, links and "struct.damaged" of an
        // earlier case, which a scan or a snapshot would otherwise pick up.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
    }
    static QString folder() { return QDir(KSFileManager::libraryFolder()).filePath(u"AppDocuments"_s); }
    static QString file(const QString &name) { return QDir(folder()).filePath(name); }

    // The filter that the program gives the store: IDs, the settings and "struct".
    static bool isStoreFile(const QString &path)
    {
        const QString name = QFileInfo(path).fileName();
        // An ID is 36 characters long with its hyphens and holds no dot. The 14 characters of
        // "struct.damaged" fail the test, so the file kept aside is not a store file. The
        // characters themselves are not checked: a name of 36 other characters without a dot
        // passes too.
        return (name.size() == 36 && !name.contains(u'.')) || name == u".app.settings"_s || name == u"struct"_s;
    }

    std::unique_ptr<KSDocumentManager> loadedStore()
    {
        // One hour is far longer than a test runs, so the tests ask for scans and saves themselves
        // instead of waiting for a timing to elapse.
        auto store = std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{1h, 1h, 1h});
        store->setDocumentFactory(factory);
        // The recorder must listen before the scan starts: load waits for the "end" it records and
        // would run into its timeout without it.
        delegate.listenTo(*store);
        store->setFtValidationBlock(&isStoreFile);
        // A failed assertion in load returns from load alone. The test is marked as failed, but
        // the store is still handed out and the test goes on.
        load(*store);
        return store;
    }
    void load(KSDocumentManager &store)
    {
        // The recorder keeps counting over several loads and stores, so the wait is for one "end"
        // more than before. After two loads the count is 2, and the third is over when it reaches
        // 3.
        const qsizetype ends = delegate.count(u"end"_s);
        store.scanDocumentsFolder();
        ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"end"_s) > ends; }, 5000))
            << log().join(u'\n').toStdString();
        // The "end" does not cover work that is still queued on the file-processing thread.
        // Draining it here lets callers compare files and log lines right away.
        drain();
    }
    // Until the file-processing thread has done all that was queued so far, reports included.
    static void drain()
    {
        // A fatal assertion needs a function that returns nothing, so a timeout is recorded here
        // and the caller carries on.
        ASSERT_TRUE(drainFileThread());
    }

    // Documents with one row each, written by a store that is gone again; their IDs in order.
    QStringList savedDocuments(const QStringList &titles)
    {
        auto store = loadedStore();
        QStringList ids;
        for (const QString &title : titles) {
            auto doc = std::dynamic_pointer_cast<DMDocument>(factory->createDocument());
            doc->setTitle(title);
            auto row = KSTreeItem::create<DMDocumentInnerObject>();
            // The row's title is derived from the document's, "Plan" giving "Plan row". Tests
            // search the file's bytes for this text and replace it.
            row->setTitle(title + u" row"_s);
            doc->context()->addChild(row);
            doc->setModified(true);
            store->rawData()->addChild(doc);
            ids << doc->ID();
        }
        // The root is marked as well as each document, since its list of children has changed. One
        // pass then writes the document files together with the "struct" that lists them.
        store->rawData()->setModified(true);
        store->saveModifiedDocs();
        // The files must be complete before the store goes away and the test starts to damage
        // them.
        drain();
        return ids;
    }
    // A document file like the one of `id`, saying `otherID` is its ID.
    static void writeCopyWithID(const QString &id, const QString &name, const QString &otherID)
    {
        const QByteArray bytes = TestFiles::contents(file(id));
        // Only the document's own ID is exchanged; title and row stay, so a copy of "Work" is
        // loaded as one more "Work". When the tag is not found, the replacement changes nothing
        // and reports nothing.
        TestFiles::write(file(name), QByteArray(bytes).replace("<ID>" + id.toUtf8() + "</ID>",
                                                               "<ID>" + otherID.toUtf8() + "</ID>"));
    }

    static Files filesOnDisk()
    {
        Files files;
        // Without the hidden entries, ".app.settings" and the temporary files, whose names start
        // with a dot, would be missing from the snapshot. Sub-folders are not looked into.
        for (const QFileInfo &info : QDir(folder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            files.insert(info.fileName(), TestFiles::contents(info.filePath()));
        return files;
    }
    // Every file that was there is there with the same bytes (besides the ones named).
    static void expectNothingLost(const Files &before, const QStringList &replaced = {})
    {
        const Files after = filesOnDisk();
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!replaced.contains(it.key())) {
                // The default tells a file that is gone from one that is empty: both would
                // otherwise give an empty array, and the loss of an empty file would pass. Files
                // that are new since the snapshot are not reported.
                EXPECT_EQ(after.value(it.key(), "<missing>"), it.value()) << it.key().toStdString();
            }
        }
    }

    static QStringList titles(const KSDocumentInfoPtr &root)
    {
        QStringList titles;
        for (const KSDocumentInfoPtr &doc : root->allDocuments())
            titles << doc->title();
        return titles;
    }
    // The warnings and errors of the store logged since the last call (the XML parser's report
    // of a damaged text and the tree's of a subtree that was not read whole are left out).
    QStringList takeProblems()
    {
        QMutexLocker locker(&m_logMutex);
        QStringList problems;
        // The exchange empties the log while the lock is held, so a line from the other thread
        // lands either in this answer or in the next one. Lines that the filter leaves out are
        // dropped for good.
        for (const QString &line : std::exchange(m_log, {})) {
            if ((line.startsWith(u"WARNING::"_s) || line.startsWith(u"ERROR::"_s))
                && !line.startsWith(u"ERROR::Unable to read XML"_s)
                && !line.startsWith(u"WARNING::Try to validate IDs"_s))
                problems << line;
        }
        return problems;
    }
    QStringList log()
    {
        // A copy is returned and the log is kept, so printing it in a failure message does not
        // take lines away from takeProblems.
        QMutexLocker locker(&m_logMutex);
        return m_log;
    }

    // One factory serves the stores and the documents that the tests create themselves.
    std::shared_ptr<DMDocumentsFactory> factory = std::make_shared<DMDocumentsFactory>();
    StoreNewsRecorder delegate;

private:
    QMutex m_logMutex;  // the file-processing thread logs too
    QStringList m_log;
};

// These names have the 36 characters that isStoreFile asks for, so the store treats the files as
// documents. Their first letters also fix the order in which a warning lists them: A, then E, then
// F.
const QString kEmpty = u"E0000000-0000-0000-0000-000000000000"_s;
const QString kNotXML = u"F0000000-0000-0000-0000-000000000000"_s;
const QString kNulID = u"A0000000-0000-0000-0000-000000000000"_s;
const QString kEscaping = u"B0000000-0000-0000-0000-000000000000"_s;
const QString kNested = u"C0000000-0000-0000-0000-000000000000"_s;

}  // namespace

TEST_F(HostileFolderTest, ADamagedStructIsKeptAsideAndTheTreeRebuiltFromTheDocumentFilesThatRead)
{
    const struct
    {
        const char *what;
        std::function<QByteArray(const QByteArray &)> damage;  // the good "struct" in, the damaged one out
    } cases[] = {
        {"empty", [](const QByteArray &) { return QByteArray(); }},
        {"truncated", [](const QByteArray &good) { return good.left(good.size() / 2); }},
        {"not XML", [](const QByteArray &) { return QByteArray("struct of files, version 2\n"); }},
        {"an ID with NUL", [](const QByteArray &good) { return QByteArray(good).replace("<ID>", "<ID>&#0;"); }},
    };
    // Each round runs two starts: one on the damaged "struct", and one on the "struct" that the
    // first start wrote in its place.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolder();
        // The documents are created anew in each round, so their IDs differ from those of the
        // round before.
        const QStringList ids = savedDocuments({u"Work"_s, u"Plan"_s});
        // Beside them, files that read as documents but name themselves otherwise, and files that
        // do not read at all.
        writeCopyWithID(ids[0], kEscaping, u"../../x"_s);
        writeCopyWithID(ids[0], kNested, u"sub/dir"_s);
        TestFiles::write(file(kEmpty), {});
        TestFiles::write(file(kNotXML), "Work\n\tWork row\n");
        // The length has to be given: as a plain C string the literal would end at the NUL and be
        // "<ID>" again, leaving the file undamaged. Four characters and the NUL make 5.
        TestFiles::write(file(kNulID),
                         QByteArray(TestFiles::contents(file(ids[1]))).replace("<ID>", QByteArray("<ID>\0", 5)));
        const QByteArray damaged = c.damage(TestFiles::contents(file(u"struct"_s)));
        TestFiles::write(file(u"struct"_s), damaged);
        // Taken after the last write, so the snapshot holds the damaged bytes, and these are what
        // the store has to preserve.
        const Files before = filesOnDisk();
        takeProblems();

        auto store = loadedStore();
        ASSERT_TRUE(store->rawData());
        // Four of the seven document files read: "Plan", "Work" and the two copies of "Work". The
        // same 4 appears in the error about the rebuilt tree.
        EXPECT_EQ(titles(store->rawData()), (QStringList{u"Plan"_s, u"Work"_s, u"Work"_s, u"Work"_s}));
        for (const QString &id : {ids[0], ids[1], kEscaping, kNested}) {
            const auto doc = std::dynamic_pointer_cast<DMDocument>(store->rawData()->itemByID(id));
            ASSERT_TRUE(doc) << id.toStdString();
            // The path shows that the two copies go by their file names and not by the IDs inside
            // them, which would lead to "../../x" or "sub/dir".
            EXPECT_EQ(doc->path(), file(id));
            EXPECT_TRUE(doc->loadContent());
        }
        const QString structPath = file(u"struct"_s);
        const QString outsideTree =
            u"WARNING::Document files in %1 that are not in the tree stay on disk as they are:\n%2\n%3\n%4"_s
                .arg(folder(), kNulID, kEmpty, kNotXML);
        // The order of the messages is left open. A message of several lines is a single entry, so
        // the order of the file names within it still counts.
        const auto withoutOrder = [](QStringList lines) {
            lines.sort();
            return lines;
        };
        // Seven messages are expected: the error about "struct", three files that cannot be read,
        // two IDs that cannot be file names, and the list of files outside the tree.
        EXPECT_EQ(withoutOrder(takeProblems()),
                  withoutOrder({
                      u"ERROR::Damaged struct file %1: the tree was rebuilt from 4 document file(s), and the damaged "
                      u"file kept as struct.damaged"_s.arg(structPath),
                      u"WARNING::Document file %1 cannot be read (empty): it stays on disk, out of the tree"_s.arg(
                          file(kEmpty)),
                      u"WARNING::Document file %1 cannot be read (damaged): it stays on disk, out of the tree"_s.arg(
                          file(kNotXML)),
                      u"WARNING::Document file %1 cannot be read (damaged): it stays on disk, out of the tree"_s.arg(
                          file(kNulID)),
                      u"WARNING::Document file %1 holds the ID \"../../x\", which cannot be a file name: the document "
                      u"keeps the file's name as its ID"_s.arg(file(kEscaping)),
                      u"WARNING::Document file %1 holds the ID \"sub/dir\", which cannot be a file name: the document "
                      u"keeps the file's name as its ID"_s.arg(file(kNested)),
                      outsideTree,
                  }));
        // A fresh "struct" is in place already; the damaged bytes are kept beside it.
        EXPECT_EQ(TestFiles::contents(file(u"struct.damaged"_s)), damaged);
        // "struct" is excused because it was written anew. The two files with unusable IDs are
        // not: the store uses another ID for them without correcting the file.
        expectNothingLost(before, {u"struct"_s});
        // The rebuilt tree has been written during the load, so nothing is left for a later save.
        EXPECT_FALSE(store->needToSave());

        // The next start reads the new "struct" and names the files it leaves out again.
        store.reset();
        store = loadedStore();
        EXPECT_EQ(titles(store->rawData()), (QStringList{u"Plan"_s, u"Work"_s, u"Work"_s, u"Work"_s}));
        // The messages about single files do not come back, because the new "struct" already lists
        // the four documents under their file names.
        EXPECT_EQ(takeProblems(), QStringList{outsideTree});
        expectNothingLost(before, {u"struct"_s});
    }
}

TEST_F(HostileFolderTest, TheStructNamesDocumentsThatCannotBeShownAndTheirFilesStayAsTheyAre)
{
    const QStringList ids = savedDocuments({u"Plan"_s, u"Blank"_s, u"Garbled"_s});
    TestFiles::write(file(ids[1]), {});
    // The text breaks off inside a closing tag. Unlike the empty file, this one has a size above
    // zero, so it is not noticed while the tree is loaded.
    TestFiles::write(file(ids[2]), "<Document version=\"2.0\"><VersionNumber>3</Vers");
    // Entries whose IDs would lead out of the folder or into a sub-folder.
    const QString structPath = file(u"struct"_s);
    // The tree is changed directly in its file with no store running, so the next start meets
    // these entries as something already on disk.
    const KSDocumentInfoPtr tree = KSFilesTree::loadStructFile(structPath, false);
    ASSERT_TRUE(tree);
    for (const QString &id : {u"../../x"_s, u"sub/dir"_s}) {
        KSDocumentInfoPtr doc = factory->createDocument();
        doc->setTitle(id);
        doc->setID(id);
        tree->addChild(doc);
    }
    ASSERT_TRUE(KSFilesTree::saveStructFile(tree, nullptr, structPath));
    const Files before = filesOnDisk();
    takeProblems();

    // The second start has to give the same tree and the same warnings, which shows that the first
    // one did not rewrite "struct" or touch the files.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        auto store = loadedStore();
        // The damaged file is only found out when the document is opened.
        EXPECT_EQ(titles(store->rawData()), (QStringList{u"Plan"_s, u"Garbled"_s}));
        EXPECT_EQ(takeProblems(),
                  (QStringList{
                      u"WARNING::%1 lists the document \"../../x\" under the ID \"../../x\", which cannot be a file "
                      u"name: it is left out of the tree"_s.arg(structPath),
                      u"WARNING::%1 lists the document \"sub/dir\" under the ID \"sub/dir\", which cannot be a file "
                      u"name: it is left out of the tree"_s.arg(structPath),
                      u"WARNING::Document file %1 is empty: the document \"%2\" is left out of the tree, the file "
                      u"stays on disk"_s.arg(file(ids[1]), ids[1]),
                  }));
        const auto garbled = std::dynamic_pointer_cast<DMDocument>(store->rawData()->itemByID(ids[2]));
        ASSERT_TRUE(garbled);
        // A failed read must leave the document in the tree without content, and the save below
        // must not write that missing content over the file.
        EXPECT_FALSE(garbled->loadContent());
        EXPECT_TRUE(takeProblems().contains(u"WARNING::Document file %1 cannot be read: the document stays without "
                                            u"content, the file as it is"_s.arg(file(ids[2]))));
        store->saveModifiedDocs();
        drain();
        // No file is excused here, not even "struct": leaving entries out of the tree in memory
        // does not remove them from the file.
        expectNothingLost(before);
    }
}

TEST_F(HostileFolderTest, AnOpenDocumentWhoseFileComesBackWithAnIDThatCannotBeAFileNameKeepsItsName)
{
    const QString id = savedDocuments({u"Plan"_s}).first();
    auto store = loadedStore();
    const auto doc = std::dynamic_pointer_cast<DMDocument>(store->rawData()->itemByID(id));
    // The rows have to be in memory before the file changes, so that the next scan meets an open
    // document and not one that is still to be read.
    ASSERT_TRUE(doc->loadContent());
    // Another writer's newer version, which names the document "../../x".
    const QByteArray newer = QByteArray(TestFiles::contents(file(id)))
                                 .replace("<ID>" + id.toUtf8() + "</ID>", "<ID>../../x</ID>")
                                 .replace("<VersionNumber>-1</VersionNumber>", "<VersionNumber>4</VersionNumber>")
                                 .replace("Plan row", "Plan row, edited");
    TestFiles::write(file(id), newer);
    takeProblems();

    load(*store);
    EXPECT_EQ(takeProblems(), QStringList{u"WARNING::Document file %1 holds the ID \"../../x\", which cannot be a file "
                                          u"name: the document keeps the file's name as its ID"_s.arg(file(id))});
    // The document is looked up again by its old ID, so the check holds whether the store
    // refreshed the object or put another in its place.
    const auto kept = std::dynamic_pointer_cast<DMDocument>(store->rawData()->itemByID(id));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->path(), file(id));
    EXPECT_EQ(std::static_pointer_cast<KSTreeItemWithTitle>(kept->context()->childAtIndex(0))->title(),
              u"Plan row, edited"_s);
    EXPECT_EQ(titles(store->rawData()), QStringList{u"Plan"_s});
    // Taking over the newer version does not write the file back with a corrected ID.
    EXPECT_EQ(TestFiles::contents(file(id)), newer);
}

TEST_F(HostileFolderTest, AnOpenDocumentWhoseFileNoLongerReadsKeepsItsContent)
{
    const QStringList ids = savedDocuments({u"Blank"_s, u"Garbled"_s});
    auto store = loadedStore();
    QList<DocumentPtr> docs;
    for (const QString &id : ids) {
        docs << std::dynamic_pointer_cast<DMDocument>(store->rawData()->itemByID(id));
        // Both documents hold their row in memory from here on; the files are damaged behind them.
        ASSERT_TRUE(docs.last()->loadContent());
    }
    TestFiles::write(file(ids[0]), {});
    TestFiles::write(file(ids[1]), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Document version=\"2.0\">\n\t<Vers");
    const Files before = filesOnDisk();
    takeProblems();

    load(*store);
    // The list is compared in order, with no sorting: the warning about the first document comes
    // before that about the second.
    EXPECT_EQ(takeProblems(),
              (QStringList{u"WARNING::Document file %1 cannot be read (empty): the document keeps what it had"_s.arg(
                               file(ids[0])),
                           u"WARNING::Document file %1 cannot be read (damaged): the document keeps what it had"_s.arg(
                               file(ids[1]))}));
    EXPECT_EQ(titles(store->rawData()), (QStringList{u"Blank"_s, u"Garbled"_s}));
    for (const DocumentPtr &doc : std::as_const(docs)) {
        ASSERT_TRUE(doc->isContentLoaded());
        // The one row of each document is still the one read before the damage; a failed read has
        // not emptied it.
        EXPECT_EQ(doc->context()->childCount(), 1);
    }
    store->saveModifiedDocs();
    drain();
    // The documents were not changed, so the save pass does not write their content over the
    // damaged files either.
    expectNothingLost(before);
}

TEST_F(HostileFolderTest, TemporaryFilesOfKilledSavesAreRemovedAndNothingElse)
{
    const QString id = savedDocuments({u"Plan"_s}).first();
    // The times in the table are relative to this moment, which lies after the first store's save
    // and before the start that cleans up.
    const QDateTime now = QDateTime::currentDateTime();
    // A user's file that a link with a leftover's name points at.
    const QString userFile = QDir(TestEnvironment::rootPath()).filePath(u"notes.txt"_s);
    TestFiles::write(userFile, "mine");
    // A leftover is named with a dot, the name of a store file, another dot and six characters:
    // "..app.settings.Zx9Cv8" belongs to ".app.settings". A suffix of five, a missing first dot or
    // a base such as "Plan" keeps the file. So does a later time, or being a link, even when the
    // name fits.
    const struct
    {
        QString name;
        QDateTime modified;  // null: a link to the user's file
        bool removed;
    } cases[] = {
        {u"."_s + id + u".aBcDeF"_s, now.addDays(-3), true},
        {u".struct.QwErTy"_s, now.addSecs(-60), true},
        {u"..app.settings.Zx9Cv8"_s, now.addSecs(-2), true},
        // A save under way in this process.
        {u".D0000000-0000-0000-0000-000000000000.PoIuYt"_s, now.addSecs(60), false},
        // Not the store's own.
        {u".notes.txt.aBcDeF"_s, now.addDays(-3), false},
        {u".Plan.aBcDeF"_s, now.addDays(-3), false},
        {id + u".aBcDeF"_s, now.addDays(-3), false},
        {u"."_s + id + u".aBcDe"_s, now.addDays(-3), false},
        {u".E0000000-0000-0000-0000-000000000000.LiNkEd"_s, {}, false},
    };
    QStringList removed;
    for (const auto &c : cases) {
        // The link is made and the rest skipped, because writing to that name would go through the
        // link and overwrite the user's file.
        if (!c.modified.isValid()) {
            ASSERT_TRUE(QFile::link(userFile, file(c.name)));
            continue;
        }
        TestFiles::write(file(c.name), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Docu");
        QFile leftover(file(c.name));
        ASSERT_TRUE(leftover.open(QIODevice::ReadWrite));
        // The time is set after the content is written, as writing would set it to the present
        // again. Setting it needs an open file.
        ASSERT_TRUE(leftover.setFileTime(c.modified, QFileDevice::FileModificationTime));
        if (c.removed)
            removed << c.name;
    }
    const Files before = filesOnDisk();
    takeProblems();

    auto store = loadedStore();
    EXPECT_EQ(titles(store->rawData()), QStringList{u"Plan"_s});
    removed.sort();
    QStringList lines{u"WARNING::Removed the temporary files of saves that never finished in %1:"_s.arg(folder())};
    for (const QString &name : std::as_const(removed))
        lines << name;
    const QStringList problems = takeProblems();
    ASSERT_FALSE(problems.isEmpty());
    QStringList logged = problems.first().split(u'\n');
    // The heading stays first and just the names after it are sorted, as the store may list them
    // in any order.
    std::sort(logged.begin() + 1, logged.end());
    EXPECT_EQ(logged, lines);
    EXPECT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
    // A check for existence follows a link to its target, so the link itself is asked about too.
    for (const auto &c : cases)
        EXPECT_EQ(QFileInfo::exists(file(c.name)) || QFileInfo(file(c.name)).isSymLink(), !c.removed)
            << c.name.toStdString();
    expectNothingLost(before, removed);
    // The user's file would differ if something had been written through the link.
    EXPECT_EQ(TestFiles::contents(userFile), "mine");
}

// A document file that the user replaced with a symbolic link (to keep the file elsewhere) stays a
// link: a save writes through it to the file it names. When that file is gone, the save is
// refused and says why; the link stays as it was and the document keeps its changes.
TEST_F(HostileFolderTest, ADocumentFileThatIsALinkStaysALink)
{
    const QString id = savedDocuments({u"Plan"_s}).first();
    const QString elsewhere = QDir(TestEnvironment::rootPath()).filePath(u"kept/plan.xml"_s);
    // Renaming does not create folders, so the target's folder has to be there first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).path()));
    ASSERT_TRUE(QFile::rename(file(id), elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, file(id)));
    auto store = loadedStore();
    const auto doc = std::dynamic_pointer_cast<DMDocument>(store->rawData()->itemByID(id));
    // The content must be loaded before a row is fetched, and the edits below work on that same
    // row.
    ASSERT_TRUE(doc && doc->loadContent());
    const auto row = std::static_pointer_cast<KSTreeItemWithTitle>(doc->context()->childAtIndex(0));
    ASSERT_EQ(row->title(), u"Plan row"_s);
    takeProblems();

    // Each edit runs to its end, failed or not, so the checks after it see the final state of
    // file, link and document.
    const auto edit = [&](const QString &title) {
        row->setTitle(title);
        doc->setModified(true);
        store->saveModifiedDocs();
        drain();
    };
    edit(u"Plan row, edited"_s);
    // Replacing the document's file by a finished temporary one would have put a plain file where
    // the link was.
    EXPECT_EQ(QFileInfo(file(id)).symLinkTarget(), elsewhere);
    EXPECT_TRUE(TestFiles::contents(elsewhere).contains("Plan row, edited"));
    EXPECT_FALSE(doc->modified());
    EXPECT_EQ(takeProblems(), QStringList{});

    // The link now points at nothing, while the document in memory is whole and can still be
    // edited.
    ASSERT_TRUE(QFile::remove(elsewhere));
    edit(u"Plan row, edited again"_s);
    EXPECT_EQ(QFileInfo(file(id)).symLinkTarget(), elsewhere);
    // The save must not create the missing target again.
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    // Still marked as modified, the document is not taken for saved, in contrast to the first
    // edit.
    EXPECT_TRUE(doc->modified());
    const QStringList problems = takeProblems();
    ASSERT_FALSE(problems.isEmpty());
    // Only the first problem is compared, and only in part, so further messages about the refused
    // save may follow it.
    EXPECT_TRUE(problems.first().contains(u"Cannot write %1: it is a symbolic link to %2, which is missing"_s.arg(
        file(id), elsewhere)))
        << problems.join(u'\n').toStdString();
}
