/*
 * Runs the file helpers against real folders: scans that build KSFileInfo trees, free names,
 * dates, path conversions, property lists and the removal of items and links. Most tests work in a
 * QTemporaryDir of their own, which disappears with its contents when the test ends. The tests of
 * the temporary and documents folders write to the folders KSFileManager itself reports. Where
 * logging matters, a sink collects the lines into a local list and is removed before that list
 * goes away.
 */
#include "model/xml/DictionaryPLIST.h"
#include "model/files/FileManagerPlus.h"
#include "model/files/KSFileManager.h"
#include "model/xml/KSPropertyList.h"
#include "foundation/system/KSLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates missing parent folders first and overwrites an existing file. The default content is one
// byte, which the size check in the depth-one scan relies on. A failed ASSERT in here leaves only
// this helper, not the test that called it.
void touch(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Paths are made relative because the temporary root has a different name on each run, and sorted
// so that the tests do not depend on the order in which a scan lists entries.
QStringList sortedPaths(const QList<KSFileInfoPtr> &nodes, const QString &root)
{
    QStringList paths;
    for (const KSFileInfoPtr &node : nodes)
        paths << QDir(root).relativeFilePath(node->path());
    paths.sort();
    return paths;
}

// root/ a.lnd  b.txt  .hidden.lnd  sub/ c.LND  deep/ d.lnd  texts/ e.txt
class ScanTest : public ::testing::Test
{
protected:
    // Runs before each test on a new fixture, so a link or file that one test adds is not seen by
    // another. The tree has six files, which is the count the tests below expect.
    void SetUp() override
    {
        root = dir.path();
        for (const char *name : {"a.lnd", "b.txt", ".hidden.lnd", "sub/c.LND", "sub/deep/d.lnd", "texts/e.txt"})
            touch(root + QLatin1Char('/') + QLatin1String(name));
    }

    // An empty suffix list means no filter, so b.txt and e.txt are found as well.
    KSFileInfoPtr scan(int depth, const QStringList &suffixes = {})
    {
        return KSFileManager::instance().fileInfoForPath(root, suffixes, depth);
    }

    QTemporaryDir dir;
    QString root;
};

}  // namespace

TEST_F(ScanTest, DepthZeroGivesTheFolderAlone)
{
    // Depth counts levels below the folder asked for; zero still fills in the folder's own path,
    // kind and date.
    const KSFileInfoPtr node = scan(0);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->path(), root);
    EXPECT_TRUE(node->isFolder());
    EXPECT_TRUE(node->childItems().isEmpty());
    EXPECT_TRUE(node->modificationDate().isValid());
}

TEST_F(ScanTest, DepthOneGivesTheDirectEntriesWithoutTheirChildren)
{
    const KSFileInfoPtr node = scan(1);
    EXPECT_EQ(sortedPaths(node->childItems(), root),
              QStringList({".hidden.lnd", "a.lnd", "b.txt", "sub", "texts"}));
    // The lookup takes the full path, not one relative to the scanned folder.
    const KSFileInfoPtr sub = node->fileInfoByPath(root + QStringLiteral("/sub"));
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->isFolder());
    // Empty here because the scan stopped at this level, although sub has entries on disk. An
    // empty child list therefore does not prove that a folder is empty.
    EXPECT_TRUE(sub->childItems().isEmpty());
    EXPECT_EQ(node->fileInfoByPath(root + QStringLiteral("/a.lnd"))->size(), 1u);
}

TEST_F(ScanTest, FullDepthGivesTheWholeTree)
{
    // Depth 2 is not a limit of two levels: d.lnd lies three levels down (sub, deep, d.lnd) and is
    // still found. The values 2, 7 and -1 all give the whole tree, and only 0 and 1 cut it short.
    for (int depth : {2, 7, -1}) {
        const KSFileInfoPtr node = scan(depth);
        EXPECT_EQ(sortedPaths(node->allFiles(), root),
                  QStringList({".hidden.lnd", "a.lnd", "b.txt", "sub/c.LND", "sub/deep/d.lnd", "texts/e.txt"}))
            << depth;
    }
}

TEST_F(ScanTest, SuffixFilterIgnoresCaseAndKeepsFoldersWhoseFilesAllFail)
{
    // The suffix is given without its dot and in lower case, yet it matches c.LND. Because folders
    // are not filtered, texts stays in the tree with no children after e.txt is dropped.
    const KSFileInfoPtr node = scan(2, {QStringLiteral("lnd")});
    EXPECT_EQ(sortedPaths(node->allFiles(), root),
              QStringList({".hidden.lnd", "a.lnd", "sub/c.LND", "sub/deep/d.lnd"}));
    const KSFileInfoPtr texts = node->fileInfoByPath(root + QStringLiteral("/texts"));
    ASSERT_TRUE(texts);
    EXPECT_TRUE(texts->isFolder());
    EXPECT_TRUE(texts->childItems().isEmpty());
}

TEST_F(ScanTest, ValidationIsNeverAskedAboutFolders)
{
    // The callback rejects everything, which must not shorten the scan: it is still called six
    // times for the six files, including the one under sub/deep.
    QStringList asked;
    KSFileManager::instance().fileInfoForPathValidated(
        root, [&asked](const QString &path) { asked << path; return false; }, 2);
    for (const QString &path : asked)
        EXPECT_FALSE(QFileInfo(path).isDir()) << path.toStdString();
    EXPECT_EQ(asked.size(), 6);
}

TEST_F(ScanTest, ALinkToAFolderIsListedButNotEntered)
{
    // The link points back at the scanned root, so a scan that followed it would never end at
    // depth -1. It shows up as a folder without children and does not raise the file count of six.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/sub/loop")));
    const KSFileInfoPtr node = scan(-1);
    const KSFileInfoPtr loop = node->fileInfoByPath(root + QStringLiteral("/sub/loop"));
    ASSERT_TRUE(loop);
    EXPECT_TRUE(loop->isFolder());
    EXPECT_TRUE(loop->childItems().isEmpty());
    EXPECT_EQ(node->allFiles().size(), 6);
}

TEST_F(ScanTest, NothingForAMissingOrEmptyPath)
{
    // Both a path that does not exist and a null one give an empty pointer, so callers have to
    // test the result before using it.
    EXPECT_FALSE(KSFileManager::instance().fileInfoForPath(root + QStringLiteral("/none"), {}, 2));
    EXPECT_FALSE(KSFileManager::instance().fileInfoForPath(QString(), {}, 2));
}

TEST(KSFileInfoTest, EqualityNeedsTheSameChildOrder)
{
    // Children are added in the order of the names given, which is what lets the comparisons below
    // differ in order alone.
    auto tree = [](const QStringList &names) {
        KSFileInfoPtr folder = KSFileInfo::fileInfo();
        folder->setPath(QStringLiteral("/f"));
        for (const QString &name : names) {
            KSFileInfoPtr child = KSFileInfo::fileInfo();
            child->setPath(name);
            folder->addChild(child);
        }
        return folder;
    };
    // The two trees share no nodes, so equality has to come from their contents and not from their
    // addresses.
    EXPECT_TRUE(tree({"a", "b"})->isEqualToFileInfo(tree({"a", "b"}).get()));
    EXPECT_FALSE(tree({"a", "b"})->isEqualToFileInfo(tree({"b", "a"}).get()));
    // A null argument is allowed and simply counts as different.
    EXPECT_FALSE(tree({"a"})->isEqualToFileInfo(nullptr));
}

TEST(KSFileInfoTest, RemovingANodeSearchesTheSubtree)
{
    KSFileInfoPtr root = KSFileInfo::fileInfo();
    KSFileInfoPtr folder = KSFileInfo::fileInfo();
    KSFileInfoPtr file = KSFileInfo::fileInfo();
    // The file sits two levels below root, so removing it through root works only if the search
    // goes into folder.
    folder->addChild(file);
    root->addChild(folder);
    root->addChild(folder);  // already a child: ignored
    EXPECT_EQ(root->childItems().size(), 1);
    EXPECT_TRUE(root->removeFileInfo(file));
    // The second removal finds nothing and reports false, which tells callers whether the tree
    // changed.
    EXPECT_FALSE(root->removeFileInfo(file));
    EXPECT_TRUE(folder->childItems().isEmpty());
}

TEST(KSFileManagerTest, FreeNameCountsUpPastTakenNames)
{
    QTemporaryDir dir;
    const QString plan = dir.filePath(QStringLiteral("Plan.lnd"));
    // A path that is not taken comes back unchanged, without a number.
    EXPECT_EQ(KSFileManager::availablePathFromPath(plan), plan);
    touch(plan);
    touch(dir.filePath(QStringLiteral("Plan 1.lnd")));
    // The number goes before the suffix and counting starts at 1: Plan.lnd and Plan 1.lnd are
    // taken, so the answer is Plan 2.lnd.
    EXPECT_EQ(KSFileManager::availablePathFromPath(plan), dir.filePath(QStringLiteral("Plan 2.lnd")));

    const QString bare = dir.filePath(QStringLiteral("Notes"));
    touch(bare);
    EXPECT_EQ(KSFileManager::availablePathFromPath(bare), dir.filePath(QStringLiteral("Notes 1")));
    // A leading dot does not start a suffix. Otherwise the base name would be empty and the number
    // would land in front of .profile.
    const QString dotted = dir.filePath(QStringLiteral(".profile"));
    touch(dotted);
    EXPECT_EQ(KSFileManager::availablePathFromPath(dotted), dir.filePath(QStringLiteral(".profile 1")));
    EXPECT_EQ(KSFileManager::availablePathFromPath(QString()), QString());
}

TEST(KSFileManagerTest, TempItemPathIsFreeAndInTheTemporaryFolder)
{
    const QString path = KSFileManager::tempItemPath();
    // The call only hands out a name; creating the file is left to the caller.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).path(), KSFileManager::tempFolder());
    EXPECT_TRUE(path.endsWith(QStringLiteral(".tmp")));
}

TEST(KSFileManagerTest, CreateFolderLeavesAFileAlone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file"));
    touch(file, "keep");
    // A file in the way makes the call fail, and the content check that follows shows it was
    // neither replaced nor emptied.
    EXPECT_FALSE(KSFileManager::createFolderAtPath(file));
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), "keep");

    const QString nested = dir.filePath(QStringLiteral("a/b/c"));
    // Missing parents are created too, and asking again for a folder that already exists counts as
    // success.
    EXPECT_TRUE(KSFileManager::createFolderAtPath(nested));
    EXPECT_TRUE(KSFileManager::isFolder(nested));
    EXPECT_TRUE(KSFileManager::createFolderAtPath(nested));
    EXPECT_FALSE(KSFileManager::createFolderAtPath(QString()));
    EXPECT_TRUE(KSFileManager::hasRWAccess(nested));
    EXPECT_FALSE(KSFileManager::hasRWAccess(dir.filePath(QStringLiteral("none"))));
}

TEST(KSFileManagerTest, SetsTheModificationDateOfFilesAndFolders)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f"));
    touch(file);
    // Whole seconds, so the date survives file systems that store coarser times, and far enough in
    // the past not to be confused with the time the file was created.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1'000'000'000);
    for (const QString &path : {file, dir.path()}) {
        EXPECT_TRUE(KSFileManager::instance().setModificationDate(date, path));
        EXPECT_EQ(QFileInfo(path).lastModified(), date);
    }
    // An invalid date and a missing file are both refused with false.
    EXPECT_FALSE(KSFileManager::instance().setModificationDate(QDateTime(), file));
    EXPECT_FALSE(KSFileManager::instance().setModificationDate(date, dir.filePath(QStringLiteral("none"))));
}

TEST(KSFileManagerTest, PlistFilesOfDictionariesRoundTrip)
{
    QTemporaryDir dir;
    const QVariantMap map{{"name", "Plan"}, {"rows", QVariantList{1, "two"}}};
    // Names are passed without an extension; .plist is added when the path is built.
    EXPECT_EQ(DictionaryPLIST::plistPath(dir.path(), QStringLiteral("apps")),
              dir.filePath(QStringLiteral("apps.plist")));
    ASSERT_TRUE(DictionaryPLIST::saveToPLISTFileSavePath(map, QStringLiteral("apps"), dir.path()));
    const std::optional<QVariantMap> read = DictionaryPLIST::dictionaryWithPLISTFileSavePath(QStringLiteral("apps"), dir.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value("name"), "Plan");
    EXPECT_EQ(read->value("rows").toList().size(), 2);
    EXPECT_FALSE(DictionaryPLIST::dictionaryWithPLISTFileSavePath(QStringLiteral("none"), dir.path()));

    // The file is a valid property list, but its top level is an array, so reading it as a
    // dictionary gives nothing instead of an empty map.
    touch(dir.filePath(QStringLiteral("list.plist")), KSPropertyList::dataWithPropertyList(QVariantList{1}));
    EXPECT_FALSE(DictionaryPLIST::dictionaryWithPLISTFileSavePath(QStringLiteral("list"), dir.path()));
}

TEST(KSFileManagerTest, FolderCreationFailureIsLogged)
{
    QStringList lines;
    KSLog::setSink([&lines](const QString &line) { lines << line; });
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file"));
    touch(file);
    FileManagerPlus::createFolderAtPath(dir.filePath(QStringLiteral("made")));
    // The parent of this path is a regular file, so the folder cannot be created on any system.
    FileManagerPlus::createFolderAtPath(file + QStringLiteral("/under"));
    KSLog::setSink(nullptr);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("made"))).isDir());
    // Comparing the whole list also shows that creating the folder named made logged nothing.
    EXPECT_EQ(lines, QStringList{QStringLiteral("ERROR::Create folder failed")});
}

TEST(KSFileManagerTest, ClearingAFolderRemovesLinksAsLinks)
{
    // folder/ a  .hidden  sub/ b  sub/inner-link -> outside  folder-link -> outside
    //         file-link -> outside/kept  dangling -> nowhere
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    for (const char *name : {"folder/a", "folder/.hidden", "folder/sub/b", "outside/kept"})
        touch(dir.filePath(QLatin1String(name)));
    // Links are put at both levels, since clearing has to treat them as links in the subfolders
    // too. Following one of the folder links would delete the file kept outside.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/sub/inner-link")));
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/folder-link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/kept"), folder + QStringLiteral("/file-link")));
    // QFileInfo::exists follows links and reports false for this one, so a removal that relied on
    // it would leave the link behind.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), folder + QStringLiteral("/dangling")));

    FileManagerPlus::clearFolderAtPath(folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Hidden is needed to notice .hidden, and System to list a link whose target is missing;
    // without them the folder could look empty when it is not.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/kept")));
}

TEST(KSFileManagerTest, ModificationDateOfAFolderEntry)
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("plan.lnd")));
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1'200'000'000);
    // Sets a known date first, so that the lookup by name and folder below has an exact value to
    // return.
    ASSERT_TRUE(KSFileManager::instance().setModificationDate(date, dir.filePath(QStringLiteral("plan.lnd"))));
    EXPECT_EQ(FileManagerPlus::modificationDateForFileAtPath(QStringLiteral("plan.lnd"), dir.path()), date);
    // For a missing entry the result is an invalid QDateTime, so callers have to check isValid.
    EXPECT_FALSE(FileManagerPlus::modificationDateForFileAtPath(QStringLiteral("none"), dir.path()).isValid());
}

TEST(KSFileManagerTest, TemporaryHomeAndRelativePaths)
{
    const QString temp = KSFileManager::tempFolder();
    const QString home = KSFileManager::homeFolder();
    const QString documents = KSFileManager::documentsFolder();
    EXPECT_EQ(home, QDir::homePath());
    EXPECT_EQ(KSFileManager::sandboxFolder(), home);

    // The new extension replaces the old one, Plan.txt becoming Plan.lnd, and an empty extension
    // keeps the name as it is. For .profile the dot starts no suffix, so lnd is appended. A path
    // ending in .. has no usable file name and gives a null string.
    EXPECT_EQ(KSFileManager::tempPathForItemWithExt(QStringLiteral("/x/Plan.txt"), QStringLiteral("lnd")),
              temp + QStringLiteral("/Plan.lnd"));
    EXPECT_EQ(KSFileManager::tempPathForItemWithExt(QStringLiteral("/x/Plan.txt"), QString()),
              temp + QStringLiteral("/Plan.txt"));
    EXPECT_EQ(KSFileManager::tempPathForItemWithExt(QStringLiteral(".profile"), QStringLiteral("lnd")),
              temp + QStringLiteral("/.profile.lnd"));
    EXPECT_TRUE(KSFileManager::tempPathForItemWithExt(QString(), QStringLiteral("lnd")).isNull());
    EXPECT_TRUE(KSFileManager::tempPathForItemWithExt(QStringLiteral("/x/.."), QStringLiteral("lnd")).isNull());

    // Comparing the start of the string is not enough. The -old folder begins with the same
    // characters but is a sibling, and /../a begins with the folder and a slash but climbs out of
    // it. The temporary folder counts as being inside itself.
    const struct
    {
        QString path;
        bool inTemp;
    } cases[] = {
        {temp, true},
        {temp + QStringLiteral("/a/b"), true},
        {temp + QStringLiteral("-old/a"), false},
        {temp + QStringLiteral("/../a"), false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KSFileManager::isItemInTemp(c.path), c.inTemp) << c.path.toStdString();
    EXPECT_TRUE(KSFileManager::isItemInSandbox(home + QStringLiteral("/notes")));
    EXPECT_FALSE(KSFileManager::isItemInSandbox(QStringLiteral("/etc/passwd")));

    // The relative form keeps its leading slash, so that fullDocumentsPath can simply put the
    // documents folder in front again. The documents folder itself gives an empty string, and a
    // path elsewhere a null one.
    EXPECT_EQ(KSFileManager::relativeDocumentsPath(documents + QStringLiteral("/A/b.lnd")),
              QStringLiteral("/A/b.lnd"));
    EXPECT_EQ(KSFileManager::relativeDocumentsPath(documents), QStringLiteral(""));
    EXPECT_TRUE(KSFileManager::relativeDocumentsPath(QStringLiteral("/elsewhere/A")).isNull());
    EXPECT_EQ(KSFileManager::relativeSandboxPath(home + QStringLiteral("/notes/a")), QStringLiteral("/notes/a"));
    EXPECT_EQ(KSFileManager::fullDocumentsPath(QStringLiteral("/A/b.lnd")),
              documents + QStringLiteral("/A/b.lnd"));
    EXPECT_TRUE(KSFileManager::fullDocumentsPath(QString()).isNull());
}

TEST(KSFileManagerTest, RemovingItemsInTempStaysInTheTemporaryFolder)
{
    const QString temp = KSFileManager::tempFolder();
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    touch(outside + QStringLiteral("/kept"));
    touch(temp + QStringLiteral("/file.tmp"));
    touch(temp + QStringLiteral("/folder/inner"));
    // Both links lead out of the temporary folder: the first is removed as an item of its own, the
    // second serves as a way to reach kept through a path that only looks local.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/kept"), temp + QStringLiteral("/file-link")));
    ASSERT_TRUE(QFile::link(outside, temp + QStringLiteral("/folder-link")));

    // Only the first three entries may disappear, and folder goes together with its contents. The
    // others are skipped without stopping the work, among them the temporary folder itself,
    // although isItemInTemp accepts it.
    KSFileManager::removeItemsInTemp({
        temp + QStringLiteral("/file.tmp"),
        temp + QStringLiteral("/folder"),
        temp + QStringLiteral("/file-link"),
        temp + QStringLiteral("/folder-link/kept"),     // through a link: not in the temporary folder
        temp + QLatin1Char('/') + QDir(temp).relativeFilePath(outside + QStringLiteral("/kept")),  // climbs out
        outside + QStringLiteral("/kept"),
        temp,
        QString(),
    });
    // exists follows a link to its target, so isSymLink is asked as well to notice a link that was
    // left in place.
    for (const char *gone : {"/file.tmp", "/folder", "/file-link"})
        EXPECT_FALSE(QFileInfo(temp + QLatin1String(gone)).isSymLink() || QFileInfo::exists(temp + QLatin1String(gone)))
            << gone;
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/kept")));
    EXPECT_TRUE(QFileInfo(temp).isDir());
}

TEST(KSFileManagerTest, PlistFilesInTheDocumentsFolderAndInBundles)
{
    QStringList lines;
    KSLog::setSink([&lines](const QString &line) { lines << line; });
    // No folder is passed, so the file goes to the documents folder, and the read below looks
    // there too.
    ASSERT_TRUE(DictionaryPLIST::saveToPLISTFile({{"name", "Plan"}}, QStringLiteral("apps")));
    EXPECT_TRUE(QFileInfo::exists(KSFileManager::documentsFolder() + QStringLiteral("/apps.plist")));
    EXPECT_EQ(DictionaryPLIST::dictionaryWithPLISTFile(QStringLiteral("apps")).value_or(QVariantMap()).value("name"),
              "Plan");
    // The sink is removed before the bundle lookups, so the count of two warnings covers only the
    // save and the read above.
    KSLog::setSink(nullptr);
    EXPECT_EQ(lines.filter(QStringLiteral("WARNING::")).size(), 2);

    // A bundle is a folder holding its resources; names cannot leave it.
    const QString bundle = KSFileManager::documentsFolder();
    EXPECT_TRUE(DictionaryPLIST::bundleDictionary(bundle, QStringLiteral("apps")));
    // Once normalised, /sub joined with ../apps names the very apps.plist saved above, yet the
    // lookup has to give nothing.
    EXPECT_FALSE(DictionaryPLIST::bundleDictionary(bundle + QStringLiteral("/sub"),
                                                   QStringLiteral("../apps")));
    EXPECT_FALSE(DictionaryPLIST::bundleDictionary(bundle, QStringLiteral("none")));
    EXPECT_FALSE(DictionaryPLIST::bundleDictionary(QString(), QStringLiteral("apps")));
}
