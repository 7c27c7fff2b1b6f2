// Documents and folders dragged out of the folder tree as files: what each drag writes and under
// which names, that the next drag starts from an empty folder, and that the folder is the user's
// own and never reached through a link.

#include "editing/pasteboard/LNFilesPasteboardStorage.h"
#include "editing/pasteboard/LNFilesPasteboardStorageDataSource.h"

#include "model/TestTreeItems.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/document/DMFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The storage gets a small folder tree to write out, and the tests read its folder on disk back as
// indented text. The fixture is itself the data source: topLevelItemIds reduces the dragged IDs to
// the top-most ones, and storedElement finds the item behind an ID. A test builds the tree with
// add, sets the data source, and then calls setFilesIDS, which has written the files by the time
// it returns. The storage path is static, so the tests share one folder, while the documents' own
// files lie in a temporary folder made for each test.
class LNFilesPasteboardStorageTest : public ::testing::Test, public LNFilesPasteboardStorageDataSource
{
protected:
    void SetUp() override
    {
        KSDocumentInfo::setDocumentsFolderSource([this] { return documents.path(); });
        root->setIsGroup(true);
    }
    // The source set in SetUp captures this fixture, so it must be replaced before the fixture is
    // destroyed.
    void TearDown() override { KSDocumentInfo::setDocumentsFolderSource({}); }

    // ---- the folder tree, as the data source ----------------------------------------------------
    QStringList topLevelItemIds(LNFilesPasteboardStorage *,
                                const std::optional<QStringList> &ids) override
    {
        KSTreeItemList items;
        QStringList unknown;
        // Only missing IDs fall back to the selection; a list that is present but empty stays
        // empty.
        for (const QString &id : ids.value_or(selection)) {
            if (const KSTreeItemPtr item = root->itemByID(id))
                items << item;
            else
                unknown << id;
        }
        QStringList topMost;
        for (const KSTreeItemPtr &item : KSTreeItem::parentItemsFromItems(items))
            topMost << item->ID();
        // Unknown IDs are passed on behind the known ones, so the storage also has to cope with an
        // ID that storedElement can't resolve.
        return topMost + unknown;
    }
    KSTreeItemPtr storedElement(LNFilesPasteboardStorage *, const QString &id) override
    {
        return root->itemByID(id);
    }

    // A stored document (its file holds its title) or a folder, under parent.
    KSTreeItemPtr add(const QString &id, const QString &title, const KSTreeItemPtr &parent = nullptr)
    {
        // The first letter of the ID alone decides the kind: F makes a folder, anything else a
        // document with a file on disk.
        const KSDocumentInfoPtr node = id.startsWith(u'F') ? factory.createGroup() : factory.createDocument();
        node->setID(id);
        node->setTitle(title);
        if (id.startsWith(u'F')) {
            node->setIsGroup(true);
        } else {
            writeFile(node->path(), title.toUtf8());
        }
        (parent ? parent : root)->addChild(node);
        return node;
    }

    static void writeFile(const QString &path, const QByteArray &content = "kept")
    {
        QFile file(path);
        // A fatal assertion needs a function returning void, and it leaves only this helper; the
        // calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Every entry of the storage folder, sub-folders' entries indented, sorted by name.
    static QString written(const QString &folder = LNFilesPasteboardStorage::storagePath(), int depth = 0)
    {
        QString text;
        QDir dir(folder);
        // Hidden and System bring in dot files and dangling links, so leftovers of these kinds
        // show up in the comparison as well.
        for (const QFileInfo &entry :
             dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)) {
            text += QString(2 * depth, u' ') + entry.fileName() + u'\n';
            // A link is listed by name but not entered; otherwise files outside the storage folder
            // would appear as its content.
            if (entry.isDir() && !entry.isSymLink())
                text += written(entry.filePath(), depth + 1);
        }
        return text;
    }

    QTemporaryDir documents;
    DMDocumentsFactory factory;
    KSTreeItemPtr root = KSTreeItem::create();
    QStringList selection;
};

} // namespace

TEST_F(LNFilesPasteboardStorageTest, ADragWritesItsTopMostDocumentsAndFolders)
{
    const KSTreeItemPtr work = add(u"F1"_s, u"Work"_s);
    add(u"D1"_s, u"Plan"_s, work);
    add(u"F2"_s, u"Empty"_s, work);
    add(u"D2"_s, u"Plan"_s);
    add(u"D3"_s, u"Plan"_s);

    LNFilesPasteboardStorage storage;
    storage.setDataSource(this);
    storage.setFilesIDS(QStringList{u"D1"_s, u"F1"_s, u"D2"_s, u"D3"_s, u"nobody"_s});
    // D1 is missing because it lies inside F1, which is dragged too; its file is expected inside
    // Work instead.
    EXPECT_EQ(storage.rootSelectedItems(), (QStringList{u"F1"_s, u"D2"_s, u"D3"_s, u"nobody"_s}));
    // Names must differ only within one folder: D2 and D3 share the top level, so one becomes
    // "Plan 1", while D1 keeps "Plan" inside Work.
    EXPECT_EQ(written(), "Plan 1.lnd\nPlan.lnd\nWork\n  Empty\n  Plan.lnd\n");
    QStringList paths = storage.filePathsArray();
    // Sorted so that the test doesn't depend on the order of the paths. Only top-level entries are
    // listed, so Work stands for its content.
    paths.sort();
    const QString folder = LNFilesPasteboardStorage::storagePath();
    EXPECT_EQ(paths, (QStringList{folder + u"/Plan 1.lnd"_s, folder + u"/Plan.lnd"_s, folder + u"/Work"_s}));
    QFile copy(folder + u"/Work/Plan.lnd"_s);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "Plan");

    // No IDs: the selection's. Forgetting the IDs keeps the files.
    selection = {u"D2"_s};
    storage.setFilesIDS(std::nullopt);
    EXPECT_EQ(written(), "Plan.lnd\n");
    storage.clearRootItemsList();
    // The list is an optional: cleared means no value, which is not the same as an empty list.
    EXPECT_FALSE(storage.rootSelectedItems());
    EXPECT_EQ(written(), "Plan.lnd\n");
}

TEST_F(LNFilesPasteboardStorageTest, TitlesBecomeNamesInsideTheFolder)
{
    const QString longTitle(300, u'é'); // 600 bytes in UTF-8
    const QString cutName = longTitle.left(125); // 250 bytes, with ".lnd" 254
    struct Case
    {
        const char *name;
        QStringList titles;
        QString written;
    };
    // A number shortens the title further: 125 letters take 250 bytes, and " 1" with ".lnd" would
    // make 256, over the limit of 255. With 124 letters the name has 248 + 2 + 4 = 254 bytes.
    const Case cases[] = {
        {"a slash", {u"a/b"_s}, u"a_b.lnd\n"_s},
        {"dot dot, as a document and as a folder", {u".."_s, u"F.."_s}, u"__\n__.lnd\n"_s},
        {"control characters and NUL", {u"x\u0001\u0000y\u007f"_s}, u"xy.lnd\n"_s},
        {"nothing but control characters", {u"\u0002"_s}, u"Outline.lnd\n"_s},
        {"very long and repeated", {longTitle, longTitle, longTitle},
         longTitle.left(124) + u" 1.lnd\n"_s + longTitle.left(124) + u" 2.lnd\n"_s + cutName + u".lnd\n"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // IDs are made from positions and start again at 0 in each case, so the items of the case
        // before must go first.
        root->deleteAllChildren();
        QStringList ids;
        for (const QString &title : c.titles) {
            // In this table a leading F marks a folder and is cut off before use: "F.." is a
            // folder titled "..".
            const bool folder = title.startsWith(u'F');
            ids << (folder ? u"F%1"_s : u"D%1"_s).arg(ids.size());
            add(ids.last(), folder ? title.mid(1) : title);
        }
        LNFilesPasteboardStorage storage;
        storage.setDataSource(this);
        storage.setFilesIDS(ids);
        EXPECT_EQ(written(), c.written);
        for (const QString &path : storage.filePathsArray())
            EXPECT_LE(QFileInfo(path).fileName().toUtf8().size(), 255);
    }
}

TEST_F(LNFilesPasteboardStorageTest, TheNextDragEmptiesTheFolderWithoutFollowingLinks)
{
    add(u"D1"_s, u"First"_s);
    add(u"D2"_s, u"Second"_s);
    LNFilesPasteboardStorage storage;
    storage.setDataSource(this);
    storage.setFilesIDS(QStringList{u"D1"_s});
    EXPECT_EQ(written(), "First.lnd\n");

    // Something else's files, linked from inside the folder, stay where they are.
    QTemporaryDir outside;
    writeFile(outside.filePath(u"keep.lnd"_s));
    const QString folder = LNFilesPasteboardStorage::storagePath();
    // One link lies at the top and one in a sub-folder, so both the first level and the descent
    // into folders meet a link while emptying.
    QDir().mkpath(folder + u"/sub"_s);
    ASSERT_TRUE(QFile::link(outside.path(), folder + u"/sub/link"_s));
    ASSERT_TRUE(QFile::link(outside.path(), folder + u"/link"_s));

    storage.setFilesIDS(QStringList{u"D2"_s});
    EXPECT_EQ(written(), "Second.lnd\n");
    EXPECT_TRUE(QFile::exists(outside.filePath(u"keep.lnd"_s)));
    // A reset drops the list of paths together with the files, so no path to a removed file is
    // left.
    storage.resetPastBoard();
    EXPECT_EQ(written(), "");
    EXPECT_TRUE(storage.filePathsArray().isEmpty());
}

TEST_F(LNFilesPasteboardStorageTest, TheFolderIsTheUsersOwnAndALinkIsRefused)
{
    {
        // Constructing the storage is enough to create the folder; no drag is needed before its
        // mode is read.
        LNFilesPasteboardStorage storage;
        struct stat status;
        ASSERT_EQ(::stat(QFile::encodeName(LNFilesPasteboardStorage::storagePath()).constData(), &status), 0);
        // The mask keeps only the permission bits; 0700 gives the owner full access and everyone
        // else none.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }

    // A link in the folder's place: refused, and nothing is written or removed through it.
    add(u"D1"_s, u"First"_s);
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath(u"keep.lnd"_s));
    const QString folder = LNFilesPasteboardStorage::storagePath();
    // The real folder has to go first, because QFile::link doesn't replace an existing entry.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    // The recorder must exist before the storage, which already reports the refused folder before
    // any IDs are set.
    LogRecorder log;
    LNFilesPasteboardStorage storage;
    storage.setDataSource(this);
    EXPECT_TRUE(log.lines().contains(u"ERROR::Create folder failed"_s));
    storage.setFilesIDS(QStringList{u"D1"_s});
    EXPECT_TRUE(storage.filePathsArray().isEmpty());
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{u"keep.lnd"_s});
}
