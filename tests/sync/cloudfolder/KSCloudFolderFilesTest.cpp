#include "TwoDevicesFixture.h"

#include "support/TestFiles.h"
#include "support/TestSeed.h"

#include "foundation/system/KSLog.h"
#include "model/archive/KSBaseVersionsContainer.h"
#include "model/archive/KSSyncedItemsRegistry.h"
#include "model/xml/EZDocument.h"
#include "model/document/DMAppSettings.h"
#include "sync/cloudfolder/FilePresenter.h"
#include "sync/KSMergeVersions.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

bool existsAt(const QString &path)
{
    return QFileInfo::exists(path);
}

QDateTime modified(const QString &path)
{
    return QFileInfo(path).lastModified();
}

// The files of a folder but the marker and the temporary files of writes cut short.
QStringList documentNames(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeIf([](const QString &name) {
        return name == u".force"_s || !KSAtomicFile::temporaryFileTarget(name).isEmpty();
    });
    return names;
}

}  // namespace

class KSCloudFolderFilesTest : public TwoDevicesTest
{
protected:
    // A pass, and the fresh pass that a data choice starts, to their ends.
    static void passes(Device &device)
    {
        device.runPass();
        EXPECT_TRUE(settle([&device] { return !device.service->isSyncing(); }));
        for (int round = 0; round < 4; ++round)
            settle({}, 0);
    }
    // Both computers in step: each passes, and the client carries between them, until settled.
    void settleBoth(int rounds = 3)
    {
        for (int round = 0; round < rounds; ++round) {
            passes(*a);
            syncClient();
            passes(*b);
            syncClient();
        }
    }
    void newSettings(const QString &path, qint64 fontSize)
    {
        auto settings = std::dynamic_pointer_cast<DMAppSettings>(factory->createAppSettings());
        ASSERT_TRUE(settings);
        settings->setFontSize(fontSize);
        settings->setPath(path);
        settings->setModified(true);
        ASSERT_TRUE(files->saveDocumentWithBase(settings, nullptr));
    }
    qint64 fontSize(const QString &path) const
    {
        auto settings = std::dynamic_pointer_cast<DMAppSettings>(
            files->loadDocumentFile(QUrl::fromLocalFile(path), u".app.settings"_s, false));
        return settings ? settings->fontSize() : -1;
    }
    void newStruct(const QString &path)
    {
        KSDocumentInfoPtr tree = factory->createGroup();
        tree->setIsGroup(true);
        tree->setPath(path);
        tree->setModified(true);
        ASSERT_TRUE(files->saveDocumentWithBase(tree, nullptr));
    }
};

// ---- file operations -------------------------------------------------------------------------------

TEST_F(KSCloudFolderFilesTest, NewFilesTravelEachWayWithTheirTimesAndTheMarkerToggles)
{
    const QString doc = id(u"doc"_s);
    newDocument(a->localPath(doc), {u"first"_s});
    const qint64 before = version(a->localPath(doc));

    // The first pass finds an empty cloud folder: the local data is kept and sent by a fresh pass.
    passes(*a);
    ASSERT_TRUE(existsAt(a->cloudPath(doc)));
    EXPECT_EQ(withoutVersion(a->cloudPath(doc)), withoutVersion(a->localPath(doc)));
    EXPECT_EQ(modified(a->cloudPath(doc)), modified(a->localPath(doc)));
    EXPECT_EQ(version(a->localPath(doc)), before + 1);
    EXPECT_FALSE(isModified(a->localPath(doc)));
    EXPECT_EQ(a->registered(), QStringList{doc});
    EXPECT_EQ(a->prompt.asked.load(), 0);

    // ".force" changes the cloud folder on every pass.
    const bool marker = existsAt(a->cloudPath(u".force"_s));
    passes(*a);
    EXPECT_NE(existsAt(a->cloudPath(u".force"_s)), marker);

    // The second computer holds nothing: it takes the cloud's files without asking.
    syncClient();
    passes(*b);
    EXPECT_EQ(b->prompt.asked.load(), 0);
    ASSERT_TRUE(existsAt(b->localPath(doc)));
    EXPECT_EQ(rowsAt(b->localPath(doc)), QStringList{u"first"_s});
    EXPECT_EQ(modified(b->localPath(doc)), modified(b->cloudPath(doc)));
    EXPECT_EQ(b->source.cleanLoads.load(), 1);
}

TEST_F(KSCloudFolderFilesTest, ACopyNeverReplacesAFileThatIsThere)
{
    const QString doc = id(u"doc"_s);
    newDocument(a->localPath(doc), {u"local"_s});
    passes(*a);
    // Another computer's file of the same name came first.
    const QString other = id(u"other"_s);
    newDocument(a->localPath(other), {u"local"_s});
    newDocument(a->cloudPath(other), {u"cloud"_s});
    const QByteArray cloudBytes = TestFiles::contents(a->cloudPath(other));
    EXPECT_FALSE(a->service->copyItemToCloud(other, a->localPath(other)));
    EXPECT_EQ(TestFiles::contents(a->cloudPath(other)), cloudBytes);
    EXPECT_FALSE(a->service->copyItemToSandbox(other, a->cloudPath(other)));
    EXPECT_EQ(rowsAt(a->localPath(other)), QStringList{u"local"_s});
}

TEST_F(KSCloudFolderFilesTest, ACopyThatFailsAtAnyStepLeavesBothFilesAndTheNextPassSettles)
{
    for (const KSAtomicFile::Step step :
         {KSAtomicFile::Step::TemporaryFile, KSAtomicFile::Step::Write, KSAtomicFile::Step::Rename}) {
        SCOPED_TRACE(int(step));
        TearDown();
        SetUp();
        const QString sent = id(u"sent"_s), fetched = id(u"fetched"_s);
        newDocument(a->localPath(fetched), {u"base"_s});
        passes(*a);
        writeOtherComputersVersion(a->cloudPath(fetched), u"newer"_s);
        const QByteArray localBefore = TestFiles::contents(a->localPath(fetched));
        newDocument(a->localPath(sent), {u"new"_s});

        KSAtomicFile::setFailingStepForTesting(step);
        passes(*a);
        KSAtomicFile::setFailingStepForTesting(std::nullopt);

        // Neither the local file that the newer version could not replace nor the new file that
        // could not be sent is lost, and no half-written file is left.
        EXPECT_EQ(TestFiles::contents(a->localPath(fetched)), localBefore);
        EXPECT_TRUE(existsAt(a->localPath(sent)));
        EXPECT_FALSE(existsAt(a->cloudPath(sent)));
        EXPECT_EQ(strays(a->localFolder()), QStringList());
        EXPECT_EQ(strays(a->cloudFolder()), QStringList());

        passes(*a);
        EXPECT_EQ(rowsAt(a->localPath(fetched)), (QStringList{u"base"_s, u"newer"_s}));
        EXPECT_EQ(rowsAt(a->cloudPath(sent)), QStringList{u"new"_s});
        EXPECT_EQ(rowsAt(a->localPath(sent)), QStringList{u"new"_s});
    }
}

TEST_F(KSCloudFolderFilesTest, DeletionsReachTheOtherSideUnlessTheFileChangedThere)
{
    const QString gone = id(u"gone"_s), editedHere = id(u"edited-here"_s), deletedHere = id(u"deleted-here"_s),
                  editedThere = id(u"edited-there"_s);
    for (const QString &name : {gone, editedHere, deletedHere, editedThere})
        newDocument(a->localPath(name), {u"base"_s});
    newStruct(a->localPath(u"struct"_s));
    passes(*a);
    passes(*a);
    ASSERT_EQ(a->registered().size(), 5);

    // Deleted in the cloud: an unchanged local file goes with its base copy; one with changes
    // not sent yet, and the folder structure, stay and are sent again.
    QFile::remove(a->cloudPath(gone));
    QFile::remove(a->cloudPath(editedHere));
    QFile::remove(a->cloudPath(u"struct"_s));
    editLocally(a->localPath(editedHere), u"unsent"_s);
    // Deleted here: the cloud file goes, unless another computer changed it meanwhile.
    QFile::remove(a->localPath(deletedHere));
    QFile::remove(a->localPath(editedThere));
    writeOtherComputersVersion(a->cloudPath(editedThere), u"there"_s);
    const QByteArray goneHere = TestFiles::contents(a->localPath(gone));
    passes(*a);
    passes(*a);

    EXPECT_FALSE(existsAt(a->localPath(gone)));
    // Deleted by another computer: here it went to the Trash, not away.
    const QDir trash(qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash/files"_s);
    const QStringList trashed = trash.entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(std::any_of(trashed.cbegin(), trashed.cend(), [&](const QString &name) {
        return TestFiles::contents(trash.filePath(name)) == goneHere;
    }));
    EXPECT_FALSE(existsAt(KSBaseVersionsContainer::instance().pathForBaseVersion(a->localPath(gone))));
    EXPECT_EQ(rowsAt(a->cloudPath(editedHere)), (QStringList{u"base"_s, u"unsent"_s}));
    EXPECT_TRUE(existsAt(a->cloudPath(u"struct"_s)));
    EXPECT_FALSE(existsAt(a->cloudPath(deletedHere)));
    EXPECT_EQ(rowsAt(a->localPath(editedThere)), (QStringList{u"base"_s, u"there"_s}));
    EXPECT_EQ(documentNames(a->localFolder()), documentNames(a->cloudFolder()));
}

// A sent file is not written again for the version its copy carries, and what the store was told
// of the send goes with a restart: the file's own elements then name the version it was saved with
// and changes not sent. Its date, the one its copy in the cloud has, tells the passes that it holds
// nothing of its own: a change saved over it goes out above the cloud's version, another computer's
// version is taken as it is (not merged), and a deletion there reaches it.
TEST_F(KSCloudFolderFilesTest, AfterARestartASentFileCountsAsSentByItsDate)
{
    const QString doc = id(u"doc"_s);
    const QString local = a->localPath(doc), cloud = a->cloudPath(doc);
    a->source.forgetsSends = true;
    newDocument(local, {u"base"_s});
    passes(*a);
    passes(*a);
    ASSERT_TRUE(existsAt(cloud));
    EXPECT_TRUE(isModified(local));
    EXPECT_EQ(version(local) + 1, version(cloud));
    EXPECT_EQ(withoutVersion(local), withoutVersion(cloud));
    const QByteArray sent = TestFiles::contents(cloud);
    passes(*a);
    EXPECT_EQ(TestFiles::contents(cloud), sent);

    // Saved over with the version the file named.
    const qint64 inCloud = version(cloud);
    editLocally(local, u"here"_s);
    ASSERT_EQ(version(local), inCloud - 1);
    passes(*a);
    EXPECT_EQ(rowsAt(cloud), (QStringList{u"base"_s, u"here"_s}));
    EXPECT_EQ(version(cloud), inCloud + 1);

    // Another computer's version, and later its deletion.
    writeOtherComputersVersion(cloud, u"there"_s);
    const QByteArray theirs = TestFiles::contents(cloud);
    passes(*a);
    EXPECT_EQ(TestFiles::contents(cloud), theirs);
    EXPECT_EQ(TestFiles::contents(local), theirs);
    QFile::remove(cloud);
    passes(*a);
    EXPECT_FALSE(existsAt(local));
    EXPECT_FALSE(existsAt(cloud));
}

// ---- changed files, conflict copies and duplicates -------------------------------------------------

TEST_F(KSCloudFolderFilesTest, ChangedPairsGoToTheOlderSideAndConflictsKeepEverySidesRows)
{
    const QString doc = id(u"doc"_s);
    struct Case
    {
        const char *what;
        std::function<void(KSCloudFolderFilesTest &, const QString &local, const QString &cloud)> change;
        QStringList rows;        // of both files afterwards
        qint64 versionRaise;     // of the cloud file, over the version both had in step
    };
    const auto copyAs = [](Client client) {
        return [client](KSCloudFolderFilesTest &t, const QString &, const QString &cloud) {
            t.writeOtherComputersVersion(cloud, u"copy"_s, QFileInfo(cloud).path() + u'/' + conflictCopyName(QFileInfo(cloud).fileName(), client));
        };
    };
    const QList<Case> cases = {
        {"newer in the cloud",
         [](KSCloudFolderFilesTest &t, const QString &, const QString &cloud) { t.writeOtherComputersVersion(cloud, u"cloud"_s); },
         {u"base"_s, u"cloud"_s}, 1},
        {"changed here at the cloud's version",
         [](KSCloudFolderFilesTest &t, const QString &local, const QString &) { t.editLocally(local, u"local"_s); },
         {u"base"_s, u"local"_s}, 1},
        {"rows added on both sides",
         [](KSCloudFolderFilesTest &t, const QString &local, const QString &cloud) {
             t.editLocally(local, u"local"_s);
             t.writeOtherComputersVersion(cloud, u"cloud"_s);
         },
         {u"base"_s, u"cloud"_s, u"local"_s}, 2},
        {"a Syncthing conflict copy", copyAs(Client::Syncthing), {u"base"_s, u"copy"_s}, 2},
        {"a Nextcloud conflict copy", copyAs(Client::Nextcloud), {u"base"_s, u"copy"_s}, 2},
        {"a Dropbox conflict copy", copyAs(Client::Dropbox), {u"base"_s, u"copy"_s}, 2},
        // Merged twice: the copy into the cloud file, then the local change.
        {"a conflict copy and a change here",
         [copy = copyAs(Client::Syncthing)](KSCloudFolderFilesTest &t, const QString &local, const QString &cloud) {
             copy(t, local, cloud);
             t.editLocally(local, u"local"_s);
         },
         {u"base"_s, u"copy"_s, u"local"_s}, 3},
        {"a conflict copy equal to the file",
         [](KSCloudFolderFilesTest &, const QString &, const QString &cloud) {
             const QString copy = QFileInfo(cloud).path() + u'/' + conflictCopyName(QFileInfo(cloud).fileName(), Client::Syncthing);
             ASSERT_TRUE(QFile::copy(cloud, copy));
         },
         {u"base"_s}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        newDocument(a->localPath(doc), {u"base"_s});
        passes(*a);
        passes(*a);
        const qint64 inStep = version(a->cloudPath(doc));
        ASSERT_EQ(version(a->localPath(doc)), inStep);

        c.change(*this, a->localPath(doc), a->cloudPath(doc));
        passes(*a);
        passes(*a);

        QStringList cloudRows = rowsAt(a->cloudPath(doc));
        cloudRows.sort();
        EXPECT_EQ(cloudRows, c.rows);
        EXPECT_EQ(withoutVersion(a->localPath(doc)), withoutVersion(a->cloudPath(doc)));
        EXPECT_EQ(modified(a->localPath(doc)), modified(a->cloudPath(doc)));
        EXPECT_EQ(version(a->cloudPath(doc)), inStep + c.versionRaise);
        EXPECT_FALSE(isModified(a->localPath(doc)));
        EXPECT_EQ(strays(a->cloudFolder()), QStringList());
    }
}

TEST_F(KSCloudFolderFilesTest, TheRowsOfSeveralConflictCopiesAllReachTheMergedFile)
{
    const QString doc = id(u"doc"_s);
    newDocument(a->cloudPath(doc), {u"fresh"_s});
    QList<QUrl> urls{QUrl::fromLocalFile(a->cloudPath(doc))};
    for (int n = 1; n <= 3; ++n) {
        const QString copy = a->cloudPath(conflictCopyName(doc, Client::Syncthing, n));
        writeOtherComputersVersion(a->cloudPath(doc), u"x%1"_s.arg(n), copy);
        urls << QUrl::fromLocalFile(copy);
    }
    auto merged = std::dynamic_pointer_cast<DMDocument>(mergeVersions(a->source, urls, load(a->cloudPath(doc), true), doc));
    // Each copy was read from a file of its own: its file facts differ from the others'.
    QStringList got = rows(merged);
    got.sort();
    EXPECT_EQ(got, (QStringList{u"fresh"_s, u"x1"_s, u"x2"_s, u"x3"_s}));
}

TEST_F(KSCloudFolderFilesTest, ConflictingSettingsAreNotMergedTheHighestVersionWinsWhole)
{
    const QString name = u".app.settings"_s;
    newSettings(a->localPath(name), 12);
    passes(*a);
    passes(*a);
    const qint64 inStep = version(a->cloudPath(name));

    // The cloud's own version changed, and a conflict copy two versions further holds another size.
    const QString copy = a->cloudPath(conflictCopyName(name, Client::Syncthing));
    ASSERT_TRUE(QFile::copy(a->cloudPath(name), copy));
    for (const auto &[path, size, raises] : {std::tuple{a->cloudPath(name), 14, 1}, std::tuple{copy, 20, 2}}) {
        auto settings = std::dynamic_pointer_cast<DMAppSettings>(
            files->loadDocumentFile(QUrl::fromLocalFile(path), name, false));
        ASSERT_TRUE(settings);
        settings->setFontSize(size);
        settings->setPath(path);
        settings->setModified(true);
        ASSERT_TRUE(files->saveDocumentWithBase(settings, settings));
        for (int i = 0; i < raises; ++i)
            ASSERT_TRUE(files->incrementFileVersion(path, nullptr, false));
    }
    passes(*a);

    EXPECT_EQ(fontSize(a->cloudPath(name)), 20);
    EXPECT_EQ(fontSize(a->localPath(name)), 20);
    EXPECT_EQ(version(a->cloudPath(name)), inStep + 3);
    EXPECT_FALSE(existsAt(copy));
}

// The version this computer took from the cloud is where its next edits start from: a row that
// the other computer added in that version and deleted in its next one goes, although this
// computer changed other rows meanwhile; and this computer's rows and the other's both stay.
// (The test plays the other computer in the cloud folder: the base copies are this process's.)
TEST_F(KSCloudFolderFilesTest, ARowTheOtherComputerAddedAndDeletedSinceTheVersionTakenHereStaysDeleted)
{
    const auto deleteRow = [](const std::shared_ptr<DMDocument> &doc, const QString &title) {
        for (const KSTreeItemPtr &row : doc->context()->childItems()) {
            if (std::static_pointer_cast<KSTreeItemWithTitle>(row)->title() == title)
                return doc->context()->deleteChild(row);
        }
        return false;
    };
    // The store saves the way it always does, with the base version it keeps for the file.
    const auto saveHere = [this](const QString &path, const QString &row) {
        auto doc = load(path);
        ASSERT_TRUE(doc);
        addRow(doc, row);
        doc->setModified(true);
        ASSERT_TRUE(files->saveDocumentWithBase(doc, nullptr));
    };
    // The base copies are marked valid in the registry of the program, which is the service's.
    KSSyncedItemsRegistry::setShared(&a->registry);
    const auto unshare = qScopeGuard([] { KSSyncedItemsRegistry::setShared(nullptr); });
    const QString doc = id(u"doc"_s);
    const QString cloud = a->cloudPath(doc);
    newDocument(cloud, {u"r"_s});
    writeOtherComputersVersion(cloud, u"x"_s);
    ASSERT_TRUE(files->incrementFileVersion(cloud, nullptr, false));
    passes(*a);
    ASSERT_EQ(rowsAt(a->localPath(doc)), (QStringList{u"r"_s, u"x"_s}));
    saveHere(a->localPath(doc), u"here"_s);
    passes(*a);  // the change here goes out (or conflicts with nothing)

    // The other computer takes that version, deletes x and adds a row of its own, and publishes.
    const auto taken = load(cloud);
    const auto next = load(cloud);
    ASSERT_TRUE(deleteRow(next, u"x"_s));
    addRow(next, u"there"_s);
    next->setModified(true);
    ASSERT_TRUE(files->saveDocumentWithBase(next, taken));
    ASSERT_TRUE(files->incrementFileVersion(cloud, nullptr, false));
    // Meanwhile this computer changed the file again.
    saveHere(a->localPath(doc), u"again"_s);
    passes(*a);
    passes(*a);

    QStringList merged = rowsAt(cloud);
    merged.sort();
    EXPECT_EQ(merged, (QStringList{u"again"_s, u"here"_s, u"r"_s, u"there"_s}));
    EXPECT_EQ(withoutVersion(a->localPath(doc)), withoutVersion(cloud));
}

TEST_F(KSCloudFolderFilesTest, ACloudFileTheClientRewritesDuringThePassIsLeftForTheNextPass)
{
    const QString doc = id(u"doc"_s);
    newDocument(a->localPath(doc), {u"base"_s});
    passes(*a);
    passes(*a);
    editLocally(a->localPath(doc), u"local"_s);
    a->source.onVersionRead = [this, cloud = a->cloudPath(doc)](const QString &) {
        writeOtherComputersVersion(cloud, u"client"_s);
    };
    passes(*a);
    // The client's write was not overwritten by the local version.
    EXPECT_EQ(rowsAt(a->cloudPath(doc)), (QStringList{u"base"_s, u"client"_s}));
    EXPECT_TRUE(isModified(a->localPath(doc)));

    passes(*a);
    QStringList merged = rowsAt(a->localPath(doc));
    merged.sort();
    EXPECT_EQ(merged, (QStringList{u"base"_s, u"client"_s, u"local"_s}));
    EXPECT_EQ(withoutVersion(a->localPath(doc)), withoutVersion(a->cloudPath(doc)));
}

// Another computer publishes its version of a file in the very moment this one sends or merges
// its own: just before the rename (after the pass last looked at the file) or just after it (before
// the pass looks at what is there). Its version is neither overwritten nor taken for this one's,
// and in the end both sides hold every edit.
TEST_F(KSCloudFolderFilesTest, AVersionPublishedByAnotherComputerInTheSameMomentIsKeptAndMerged)
{
    const QString doc = id(u"doc"_s);
    struct Case
    {
        const char *what;
        bool merge;   // this computer merges (both sides changed) rather than sends its change
        bool before;  // the other version lands just before this one's rename, else just after it
    };
    const Case cases[] = {
        {"sent, the other just after", false, false},
        {"sent, the other just before", false, true},
        {"merged, the other just after", true, false},
        {"merged, the other just before", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const QString local = a->localPath(doc), cloud = a->cloudPath(doc);
        newDocument(local, {u"base"_s});
        passes(*a);
        passes(*a);
        QSet<QString> expected{u"base"_s, u"local"_s, u"gap"_s};
        editLocally(local, u"local"_s);
        if (c.merge) {
            writeOtherComputersVersion(cloud, u"cloud"_s);
            expected << u"cloud"_s;
        }
        const QString theirs = otherComputersVersion(cloud, u"gap"_s);
        (c.before ? a->service->beforePublishing : a->service->afterPublishing) = [&theirs](const QString &path) {
            publishAt(theirs, path);
        };
        passes(*a);
        ASSERT_FALSE(existsAt(theirs)) << "the other version was not published";
        if (!c.before) {
            // This computer's version was replaced before it was confirmed: the local file keeps
            // its changes marked as not sent.
            EXPECT_TRUE(isModified(local));
            EXPECT_NE(modified(local), modified(cloud));
        }

        passes(*a);
        passes(*a);
        const QStringList rows = rowsAt(cloud);
        EXPECT_EQ(QSet<QString>(rows.cbegin(), rows.cend()), expected) << rows.join(u", "_s).toStdString();
        EXPECT_EQ(rows.size(), expected.size());
        EXPECT_EQ(withoutVersion(local), withoutVersion(cloud));
        EXPECT_EQ(modified(local), modified(cloud));
        EXPECT_FALSE(isModified(local));
        EXPECT_EQ(strays(a->cloudFolder()), QStringList());
    }
}

TEST_F(KSCloudFolderFilesTest, AFileLargerThanADocumentMayBeIsLeftOutOnBothSidesAndNeverRead)
{
    const QString kept = id(u"kept"_s), grown = id(u"grown"_s), huge = id(u"huge"_s), hugeHere = id(u"huge-here"_s);
    newDocument(a->localPath(kept), {u"base"_s});
    newDocument(a->localPath(grown), {u"base"_s});
    passes(*a);
    passes(*a);
    const QByteArray grownLocal = TestFiles::contents(a->localPath(grown));

    // Sparse files above the limit (256 MB by default): they take no room, and a copy or a read of
    // one would show in the time and memory of the test.
    const auto makeHuge = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(300) * 1024 * 1024));
    };
    makeHuge(a->cloudPath(huge));
    makeHuge(a->localPath(hugeHere));
    makeHuge(a->cloudPath(grown));
    editLocally(a->localPath(kept), u"local"_s);
    QStringList logged;
    KSLog::setSink([&logged](const QString &line) { logged << line; });
    QStringList told;
    for (int pass = 0; pass < 2; ++pass) {
        told << a->runPass().filter(u"filesTooLargeChanged"_s);
        passes(*a);
    }

    EXPECT_FALSE(existsAt(a->localPath(huge)));
    EXPECT_FALSE(existsAt(a->cloudPath(hugeHere)));
    // A synced file that grew too large in the cloud is neither copied nor taken for deleted here.
    EXPECT_EQ(TestFiles::contents(a->localPath(grown)), grownLocal);
    EXPECT_EQ(QFileInfo(a->cloudPath(grown)).size(), qint64(300) * 1024 * 1024);
    // The rest of the pass went on.
    EXPECT_EQ(rowsAt(a->cloudPath(kept)), (QStringList{u"base"_s, u"local"_s}));
    // Named with their sizes, and each logged and told once, though every pass met it.
    const qint64 size = qint64(300) * 1024 * 1024;
    EXPECT_EQ(a->service->filesTooLarge(), (QMap<QString, qint64>{{grown, size}, {huge, size}, {hugeHere, size}}));
    EXPECT_EQ(told, QStringList{u"filesTooLargeChanged iCloud"_s});
    for (const QString &name : {huge, hugeHere, grown}) {
        EXPECT_EQ(logged.filter(u"ERROR::File too large to sync (300 MB; the limit is 256 MB), left out by iCloud: "_s
                                + name)
                      .size(),
                  1)
            << name.toStdString();
    }

    // Within the limit again, the grown file is no longer named.
    TestFiles::write(a->cloudPath(grown), grownLocal);
    passes(*a);
    KSLog::setSink(nullptr);
    EXPECT_EQ(a->service->filesTooLarge(), (QMap<QString, qint64>{{huge, size}, {hugeHere, size}}));
    EXPECT_TRUE(logged.contains(u"SYNC::File no longer left out for its size by iCloud: "_s + grown));
}

// A kill between staging a file in the cloud folder and its rename leaves the staged copy, which
// the client would carry to every computer. The marker's go at once; a staged document or
// structure once it is an hour old, as no computer can still be writing it; a fresh one (another
// computer's, carried here while it is written there), a link and another program's file stay.
TEST_F(KSCloudFolderFilesTest, WhatKilledWritesLeftIsRemovedOnceNoComputerCanStillBeWritingIt)
{
    passes(*a);
    const QString folder = a->cloudFolder();
    const QString oldDocument = u"/."_s + id(u"old"_s) + u".Qq11Ww"_s;
    const QString oldStruct = u"/.struct.Xy12Zq"_s;
    const QString freshDocument = u"/."_s + id(u"fresh"_s) + u".Rr22Tt"_s;
    const QString notOurs = u"/.notes.txt.Ab34Cd"_s;
    TestFiles::write(folder + u"/..force.Ab12Cd"_s, "Fo");
    TestFiles::write(TestEnvironment::rootPath() + u"/elsewhere"_s, "keep");
    ASSERT_TRUE(QFile::link(TestEnvironment::rootPath() + u"/elsewhere"_s, folder + u"/..force.Zz99Yy"_s));
    ASSERT_TRUE(QFile::link(TestEnvironment::rootPath() + u"/elsewhere"_s, folder + u"/."_s + id(u"link"_s) + u".Ll00Kk"_s));
    for (const QString &name : {oldDocument, oldStruct, freshDocument, notOurs})
        TestFiles::write(folder + name, "a whole file's bytes");
    const QDateTime twoHoursAgo = QDateTime::currentDateTimeUtc().addSecs(-7200);
    for (const QString &name : {oldDocument, oldStruct, notOurs})
        ASSERT_TRUE(KSFileManager::instance().setModificationDate(twoHoursAgo, folder + name));
    passes(*a);
    for (const QString &gone : {u"/..force.Ab12Cd"_s, oldDocument, oldStruct})
        EXPECT_FALSE(existsAt(folder + gone)) << gone.toStdString();
    for (const QString &stays : {freshDocument, notOurs})
        EXPECT_TRUE(existsAt(folder + stays)) << stays.toStdString();
    EXPECT_TRUE(QFileInfo(folder + u"/..force.Zz99Yy"_s).isSymLink());
    EXPECT_TRUE(QFileInfo(folder + u"/."_s + id(u"link"_s) + u".Ll00Kk"_s).isSymLink());
    EXPECT_EQ(TestFiles::contents(TestEnvironment::rootPath() + u"/elsewhere"_s), "keep");
}

TEST_F(KSCloudFolderFilesTest, ANameWithALineBreakNeverBreaksALogLine)
{
    // A file from the cloud folder whose name passes for a document's and carries a line of its own.
    const QString name = id(u"x\nERROR::forged"_s);
    newDocument(a->localPath(id(u"doc"_s)), {u"base"_s});
    passes(*a);
    newDocument(a->cloudPath(name), {u"x"_s});
    QStringList logged;
    KSLog::setSink([&logged](const QString &line) { logged << line; });
    passes(*a);
    KSLog::setSink(nullptr);
    const QStringList mentions = logged.filter(u"forged"_s);
    ASSERT_FALSE(mentions.isEmpty());
    for (const QString &line : mentions) {
        EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();
        EXPECT_TRUE(line.contains(u"x\\nERROR::forged"_s)) << line.toStdString();
    }
}

TEST_F(KSCloudFolderFilesTest, NumberedDuplicatesMergeIntoTheirMainFileOnlyWhenItIsThere)
{
    a->source.permissive = true;
    const QString doc = id(u"doc"_s), orphan = id(u"orphan"_s);
    newDocument(a->localPath(doc), {u"base"_s});
    passes(*a);
    passes(*a);
    writeOtherComputersVersion(a->cloudPath(doc), u"duplicate"_s, a->cloudPath(doc + u" 2"_s));
    newDocument(a->cloudPath(orphan + u" 3"_s), {u"alone"_s});
    passes(*a);
    passes(*a);

    QStringList rows = rowsAt(a->localPath(doc));
    rows.sort();
    EXPECT_EQ(rows, (QStringList{u"base"_s, u"duplicate"_s}));
    EXPECT_FALSE(existsAt(a->cloudPath(doc + u" 2"_s)));
    // Without its main file a duplicate stays in the cloud folder, unsynced.
    EXPECT_TRUE(existsAt(a->cloudPath(orphan + u" 3"_s)));
    EXPECT_FALSE(existsAt(a->localPath(orphan + u" 3"_s)));
    // The forms of a duplicate's name.
    EXPECT_EQ(a->service->mainItemIDFromDuplicateID(doc + u" 2"_s), doc);
    EXPECT_EQ(a->service->mainItemIDFromDuplicateID(u".app 2.settings"_s), u".app.settings"_s);
    EXPECT_EQ(a->service->mainItemIDFromDuplicateID(u"doc two"_s), QString());
}

// ---- file presenters -------------------------------------------------------------------------------

namespace {

class RecordingPresenterDelegate : public FilePresenterDelegate
{
public:
    void fpItemDidChange(const QUrl &url) override { journal.add(u"changed "_s + QFileInfo(url.toLocalFile()).fileName()); }
    void fpItemWillDeleted(const QUrl &url) override { journal.add(u"deleted "_s + QFileInfo(url.toLocalFile()).fileName()); }
    Journal journal;
};

bool waitForLine(const Journal &journal, const QString &line)
{
    return QTest::qWaitFor([&] { return journal.lines().contains(line); }, 5000);
}

}  // namespace

TEST(FilePresenterTest, ReportsOutsideChangesAndDeletionsButNotTheServicesOwnWrites)
{
    const QString folder = TestEnvironment::rootPath() + u"/Presented"_s;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString one = folder + u"/one"_s, two = folder + u"/two"_s;
    TestFiles::write(one, "1");
    TestFiles::write(two, "2");

    RecordingPresenterDelegate delegate;
    FilePresenterRegistry registry;
    QList<FilePresenterPtr> presenters;
    for (const QString &path : {one, two}) {
        presenters << std::make_shared<FilePresenter>(QUrl::fromLocalFile(path));
        presenters.last()->setDelegate(&delegate);
        registry.addFilePresenter(presenters.last());
    }
    QTest::qWait(100);

    // A write in place, and a file replaced by a rename, as the clients write.
    TestFiles::write(one, "outside");
    EXPECT_TRUE(waitForLine(delegate.journal, u"changed one"_s));
    delegate.journal.clear();
    TestFiles::write(folder + u"/.tmp"_s, "renamed");
    ASSERT_TRUE(::rename(QFile::encodeName(folder + u"/.tmp"_s).constData(), QFile::encodeName(two).constData()) == 0);
    EXPECT_TRUE(waitForLine(delegate.journal, u"changed two"_s));

    // A conflict copy appearing beside the file.
    delegate.journal.clear();
    TestFiles::write(folder + u"/one.sync-conflict-20260102-101500-ABCDEFG"_s, "theirs");
    EXPECT_TRUE(waitForLine(delegate.journal, u"changed one"_s));

    // The service's own write is not reported back; a later outside write shows the events of
    // the first have been looked at.
    delegate.journal.clear();
    {
        FilePresenter::Coordination coordination(presenters.first().get());
        TestFiles::write(one, "own write");
    }
    TestFiles::write(two, "outside again");
    EXPECT_TRUE(waitForLine(delegate.journal, u"changed two"_s));
    EXPECT_FALSE(delegate.journal.lines().contains(u"changed one"_s));

    QFile::remove(one);
    EXPECT_TRUE(waitForLine(delegate.journal, u"deleted one"_s));

    // A removed presenter, or one without a delegate, reports nothing.
    registry.removeFilePresenter(presenters.last());
    presenters.last()->setDelegate(nullptr);
    delegate.journal.clear();
    TestFiles::write(two, "unwatched");
    // A later write to the file still presented is looked at after that one.
    TestFiles::write(one, "back");
    EXPECT_TRUE(waitForLine(delegate.journal, u"changed one"_s));
    EXPECT_EQ(delegate.journal.lines().filter(u"two"_s), QStringList());
}

TEST(FilePresenterTest, AMovedFileIsPresentedUnderThePrivateRootWhenItExistsThere)
{
    const QString root = TestEnvironment::rootPath() + u"/private"_s;
    const QString path = TestEnvironment::rootPath() + u"/Moved/file"_s;
    QDir().mkpath(QFileInfo(path).path());
    TestFiles::write(path, "x");
    FilePresenter::setPrivateRoot(root);
    FilePresenter presenter(QUrl::fromLocalFile(TestEnvironment::rootPath() + u"/Old/file"_s));

    presenter.presentedItemDidMove(QUrl::fromLocalFile(path));
    EXPECT_EQ(presenter.presentedItemURL().toLocalFile(), path);

    QDir().mkpath(root + QFileInfo(path).path());
    TestFiles::write(root + path, "x");
    presenter.presentedItemDidMove(QUrl::fromLocalFile(path));
    EXPECT_EQ(presenter.presentedItemURL().toLocalFile(), root + path);
    FilePresenter::setPrivateRoot(u"/private"_s);
}

// ---- account change and data choice ----------------------------------------------------------------

TEST_F(KSCloudFolderFilesTest, ASecondComputerWithOnlyItsStructureAndSettingsTakesTheCloudsData)
{
    const QString doc = id(u"doc"_s);
    newDocument(a->localPath(doc), {u"a"_s});
    newStruct(a->localPath(u"struct"_s));
    newSettings(a->localPath(u".app.settings"_s), 12);
    passes(*a);
    syncClient();
    newStruct(b->localPath(u"struct"_s));
    newSettings(b->localPath(u".app.settings"_s), 30);

    passes(*b);
    EXPECT_EQ(b->prompt.asked.load(), 0);
    EXPECT_EQ(rowsAt(b->localPath(doc)), QStringList{u"a"_s});
    EXPECT_EQ(fontSize(b->localPath(u".app.settings"_s)), 12);
    EXPECT_EQ(withoutVersion(b->localPath(u"struct"_s)), withoutVersion(b->cloudPath(u"struct"_s)));
}

TEST_F(KSCloudFolderFilesTest, DifferentDocumentsOnBothSidesAskAndEitherAnswerKeepsOneSideWhole)
{
    const QString docA = id(u"a"_s), docB = id(u"b"_s);
    for (const KSDataChoicePrompt::Choice answer : {KSDataChoicePrompt::UseLocalData, KSDataChoicePrompt::UseServerData}) {
        SCOPED_TRACE(int(answer));
        TearDown();
        SetUp();
        newDocument(a->localPath(docA), {u"a"_s});
        for (Device *device : {a.get(), b.get()}) {
            newStruct(device->localPath(u"struct"_s));
            newSettings(device->localPath(u".app.settings"_s), 12);
        }
        passes(*a);
        syncClient();
        newDocument(b->localPath(docB), {u"b"_s});
        const qint64 structVersion =
            std::max(version(b->localPath(u"struct"_s)), version(b->cloudPath(u"struct"_s)));
        b->prompt.answer = answer;

        passes(*b);
        EXPECT_EQ(b->prompt.asked.load(), 1);
        if (answer == KSDataChoicePrompt::UseLocalData) {
            EXPECT_EQ(documentNames(b->cloudFolder()), documentNames(b->localFolder()));
            EXPECT_TRUE(existsAt(b->cloudPath(docB)));
            EXPECT_FALSE(existsAt(b->cloudPath(docA)));
            // Raised 10 above both former numbers, and once more when sent.
            EXPECT_EQ(version(b->localPath(u"struct"_s)), structVersion + 11);
        } else {
            EXPECT_EQ(documentNames(b->cloudFolder()), documentNames(b->localFolder()));
            EXPECT_TRUE(existsAt(b->localPath(docA)));
            EXPECT_FALSE(existsAt(b->localPath(docB)));
            EXPECT_EQ(b->source.cleanLoads.load(), 1);
        }
        // Chosen once: the next pass asks nothing.
        passes(*b);
        EXPECT_EQ(b->prompt.asked.load(), 1);
    }
}

TEST_F(KSCloudFolderFilesTest, EqualSidesOrAnEmptiedCloudFolderAskNothingAndLoseNothing)
{
    const QString doc = id(u"doc"_s);
    // Both lists empty with a new account: equal, the account is kept.
    passes(*a);
    EXPECT_FALSE(a->service->container().ubiquityIdentityToken().isEmpty());
    EXPECT_EQ(a->defaults.objectForKey(KSCloudFolderService::accountTokenKey).toByteArray(),
              a->service->container().ubiquityIdentityToken());

    newDocument(a->localPath(doc), {u"kept"_s});
    passes(*a);
    passes(*a);
    ASSERT_TRUE(existsAt(a->cloudPath(doc)));

    // The folder emptied or unmounted, its identity file gone with it: not the folder synced with,
    // so passes pause (the user is told once) and nothing is written on either side...
    QDir(a->cloudRoot()).removeRecursively();
    QDir().mkpath(a->cloudRoot());
    passes(*a);
    passes(*a);
    EXPECT_TRUE(QDir(a->cloudRoot()).isEmpty());
    EXPECT_EQ(rowsAt(a->localPath(doc)), QStringList{u"kept"_s});
    EXPECT_EQ(a->notices.size(), 1);
    // ...until the user chooses it again: a new account, whose empty folder gets the local data;
    // nothing local is deleted.
    a->service->resetAccountToken();
    passes(*a);
    passes(*a);
    EXPECT_EQ(rowsAt(a->localPath(doc)), QStringList{u"kept"_s});
    EXPECT_EQ(rowsAt(a->cloudPath(doc)), QStringList{u"kept"_s});
    EXPECT_EQ(a->prompt.asked.load(), 0);

    // Switching off forgets the account; the same files on both sides ask nothing afterwards.
    a->service->setEnabled(false);
    settle({}, 0);
    a->service->setEnabled(true);
    passes(*a);
    EXPECT_EQ(a->prompt.asked.load(), 0);
    EXPECT_EQ(a->registered(), QStringList{doc});
}

TEST_F(KSCloudFolderFilesTest, TwoComputersMakingTheAccountIDAtOnceAgreeOnTheSmallest)
{
    const QByteArray idA = a->service->container().ubiquityIdentityToken();
    const QByteArray idB = b->service->container().ubiquityIdentityToken();
    ASSERT_FALSE(idA.isEmpty());
    ASSERT_NE(idA, idB);
    // Written once: asked again, each folder answers its own ID.
    EXPECT_EQ(a->service->container().ubiquityIdentityToken(), idA);

    syncClient();  // one ID stays, the other beside it as a conflict copy
    const QByteArray agreedA = a->service->container().ubiquityIdentityToken();
    syncClient();
    const QByteArray agreedB = b->service->container().ubiquityIdentityToken();
    syncClient();
    EXPECT_EQ(agreedA, std::min(idA, idB));
    EXPECT_EQ(agreedB, agreedA);
    EXPECT_EQ(strays(a->cloudRoot()), QStringList());
    EXPECT_EQ(strays(b->cloudRoot()), QStringList());
}

// ---- settling from any state -----------------------------------------------------------------------

TEST_F(KSCloudFolderFilesTest, FromRandomStatesPassesSettleWithNothingLostOrLeftOver)
{
    enum Local { LocalAbsent, LocalUnchanged, LocalChanged };
    enum Cloud { CloudAbsent, CloudUnchanged, CloudChanged, CloudConflictCopy };
    constexpr int kNames = 6;
    constexpr int kRounds = 12;
    const quint32 seed = TestSeed::seed();
    SCOPED_TRACE(TestSeed::trace(seed));
    QRandomGenerator rounds(seed);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        QRandomGenerator random(rounds.generate());
        TearDown();
        SetUp();
        QStringList names;
        for (int i = 0; i < kNames; ++i) {
            names << id(u"doc%1"_s.arg(i));
            newDocument(a->localPath(names.last()), {u"base"_s});
        }
        passes(*a);
        passes(*a);
        ASSERT_EQ(a->registered().size(), kNames);

        QHash<QString, QStringList> added;  // rows that must survive, by name
        QSet<QString> changedHere;
        for (const QString &name : std::as_const(names)) {
            const auto local = Local(random.bounded(3));
            const auto cloud = Cloud(random.bounded(4));
            const QString localPath = a->localPath(name), cloudPath = a->cloudPath(name);
            if (local == LocalChanged) {
                editLocally(localPath, u"L-"_s + name);
                added[name] << u"L-"_s + name;
                changedHere << name;
            }
            if (cloud == CloudChanged) {
                writeOtherComputersVersion(cloudPath, u"C-"_s + name);
                added[name] << u"C-"_s + name;
            } else if (cloud == CloudConflictCopy) {
                writeOtherComputersVersion(cloudPath, u"X-"_s + name,
                                           a->cloudPath(conflictCopyName(name, Client(random.bounded(3)))));
                added[name] << u"X-"_s + name;
            }
            if (local == LocalAbsent)
                QFile::remove(localPath);
            if (cloud == CloudAbsent)
                QFile::remove(cloudPath);
            if (random.bounded(2) == 0)
                a->registry.deleteItemForService(name, u"iCloud"_s);
        }
        for (int pass = 0; pass < 4; ++pass)
            passes(*a);

        EXPECT_EQ(documentNames(a->localFolder()), documentNames(a->cloudFolder()));
        EXPECT_EQ(strays(a->localFolder()), QStringList());
        EXPECT_EQ(strays(a->cloudFolder()), QStringList());
        for (const QString &name : std::as_const(names)) {
            SCOPED_TRACE(name.toStdString());
            const QString localPath = a->localPath(name);
            if (changedHere.contains(name)) {
                EXPECT_TRUE(existsAt(localPath)) << "a local file with changes was deleted";
            }
            if (!existsAt(localPath)) {
                EXPECT_TRUE(added.value(name).isEmpty());
                continue;
            }
            EXPECT_EQ(withoutVersion(localPath), withoutVersion(a->cloudPath(name)));
            const QStringList rows = rowsAt(localPath);
            EXPECT_EQ(QSet<QString>(rows.cbegin(), rows.cend()).size(), rows.size()) << rows.join(u", "_s).toStdString();
            for (const QString &row : added.value(name))
                EXPECT_TRUE(rows.contains(row)) << row.toStdString() << " lost from " << rows.join(u", "_s).toStdString();
        }
    }
}

// ---- passes killed at random moments ---------------------------------------------------------------

namespace {

// The temporary file of a write that was killed may hold anything; every other file parses.
void expectEveryFileParses(const QString &folder)
{
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (!KSAtomicFile::temporaryFileTarget(file.fileName()).isEmpty() || file.fileName() == u".force"_s)
            continue;
        const EZDocument document = EZDocument::documentWithXMLData(TestFiles::contents(file.filePath()));
        EXPECT_FALSE(document.hasParseError()) << file.filePath().toStdString();
        EXPECT_NE(document.rootElement(), nullptr) << file.filePath().toStdString();
    }
}

// Starts the child on the device's folders and kills it lifeMilliseconds after it is ready; the
// number of passes it finished.
int runAndKill(const QString &root, int lifeMilliseconds)
{
    QProcess child;
    child.setProgram(QStringLiteral(LINTAVO_CLOUD_PASS_CHILD));
    child.setArguments({root});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    EXPECT_TRUE(child.waitForStarted(5000));
    bool ready = false;
    int passes = 0;
    QElapsedTimer life;
    const auto readLines = [&] {
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (line == u"ready"_s) {
                ready = true;
                life.start();
            } else if (line.startsWith(u"pass "_s)) {
                passes = line.mid(5).toInt();
            }
        }
    };
    while ((!ready || life.elapsed() < lifeMilliseconds) && child.state() == QProcess::Running) {
        child.waitForReadyRead(5);
        readLines();
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(5000);
    readLines();
    return passes;
}

}  // namespace

TEST_F(KSCloudFolderFilesTest, PassesKilledAtRandomMomentsLeaveEveryFileWholeAndACleanPassSettles)
{
    constexpr int kKills = 12;
    const quint32 seed = TestSeed::seed();
    SCOPED_TRACE(TestSeed::trace(seed));
    QRandomGenerator random(seed);
    QStringList names;
    for (int i = 0; i < 8; ++i) {
        names << id(u"doc%1"_s.arg(i));
        newDocument(a->localPath(names.last()), {u"base"_s});
    }
    passes(*a);
    passes(*a);
    const QString root = a->root;
    a.reset();  // the child works on these folders now

    QHash<QString, QStringList> added;
    for (int kill = 0; kill < kKills; ++kill) {
        // Work for the child: changes on both sides, conflict copies and new files.
        const QString local = root + u"/Documents/"_s, cloud = root + u"/Cloud/Lintavo/Documents/"_s;
        for (int change = 0; change < 4; ++change) {
            const QString name = names.at(random.bounded(names.size()));
            const int kind = random.bounded(3);
            const QString row = u"k%1-%2%3"_s.arg(kill).arg(change).arg(QStringLiteral("LCX").at(kind));
            if (!existsAt(local + name) || !existsAt(cloud + name))
                continue;  // not in step yet: left alone this round
            switch (kind) {
            case 0:
                editLocally(local + name, row);
                break;
            case 1:
                writeOtherComputersVersion(cloud + name, row);
                break;
            default:
                writeOtherComputersVersion(cloud + name, row,
                                           cloud + conflictCopyName(name, Client(random.bounded(3)), kill * 4 + change + 1));
            }
            added[name] << row;
        }
        const QString fresh = id(u"new%1"_s.arg(kill));
        newDocument((kill % 2 ? local : cloud) + fresh, {u"fresh"_s});
        names << fresh;
        added[fresh] << u"fresh"_s;

        runAndKill(root, random.bounded(5, 400));
        expectEveryFileParses(local);
        expectEveryFileParses(cloud);
    }

    a = std::make_unique<Device>(u"A"_s, files.get(), false);
    for (int pass = 0; pass < 4; ++pass)
        passes(*a);
    EXPECT_EQ(documentNames(a->localFolder()).size(), names.size());
    for (const QString &name : std::as_const(names)) {
        SCOPED_TRACE(name.toStdString());
        const QStringList rows = rowsAt(a->localPath(name));
        EXPECT_EQ(withoutVersion(a->localPath(name)), withoutVersion(a->cloudPath(name)));
        for (const QString &row : added.value(name))
            EXPECT_TRUE(rows.contains(row)) << row.toStdString() << " lost from " << rows.join(u", "_s).toStdString();
        EXPECT_EQ(QSet<QString>(rows.cbegin(), rows.cend()).size(), rows.size());
    }
    for (const QString &folder : {a->localFolder(), a->cloudFolder()}) {
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(KSCloudContainer::conflictedItemName(name).isEmpty()) << name.toStdString();
    }
}

// ---- two computers passing at once on one cloud folder ---------------------------------------------

namespace {

// A child process running the cloud service of one device, one pass per request.
class PassingChild
{
public:
    explicit PassingChild(const QString &root)
    {
        m_process.setProgram(QStringLiteral(LINTAVO_CLOUD_PASS_CHILD));
        m_process.setArguments({root, u"on-request"_s});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        EXPECT_TRUE(m_process.waitForStarted(10000));
        EXPECT_TRUE(waitFor(u"ready"_s));
    }
    ~PassingChild()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    void requestPass() { m_process.write("pass\n"); }
    bool waitForPass() { return waitFor(u"pass %1"_s.arg(++m_passes)); }

private:
    bool waitFor(const QString &wanted)
    {
        for (;;) {
            while (m_process.canReadLine()) {
                if (QString::fromUtf8(m_process.readLine()).trimmed() == wanted)
                    return true;
            }
            // The time-out only ends a child that hangs; the line is what is waited for.
            if (m_process.state() != QProcess::Running || !m_process.waitForReadyRead(60000))
                return false;
        }
    }

    QProcess m_process;
    int m_passes = 0;
};

}  // namespace

// Two computers' services pass at the same moment on one cloud folder, round after round, with
// rows added on both sides in between: no edit is lost, and both end with the same documents.
TEST_F(KSCloudFolderFilesTest, TwoComputersPassingAtOnceOnOneFolderKeepEveryEdit)
{
    constexpr int kRounds = 16;
    const quint32 seed = TestSeed::seed();
    SCOPED_TRACE(TestSeed::trace(seed));
    QRandomGenerator random(seed);

    // One cloud folder, two devices that both synced with its account before.
    const QString cloudRoot = TestEnvironment::rootPath() + u"/SharedCloud"_s;
    QDir(cloudRoot).removeRecursively();
    QDir().mkpath(cloudRoot);
    QStringList roots;
    for (const QString &device : {u"SoakA"_s, u"SoakB"_s}) {
        const QString root = TestEnvironment::rootPath() + u'/' + device;
        QDir(root).removeRecursively();
        QDir().mkpath(root + u"/Documents"_s);
        KSUserDefaults defaults(root + u"/defaults.ini"_s);
        defaults.setObject(cloudRoot, KSCloudContainer::cloudFolderKey);
        defaults.setObject(KSCloudContainer(&defaults).ubiquityIdentityToken(), KSCloudFolderService::accountTokenKey);
        ASSERT_TRUE(defaults.synchronize());
        roots << root;
    }
    // The container they synced through is there: without it the services would pause, taking
    // the folder for one that is not mounted.
    const QString cloudFolder = cloudRoot + u"/Lintavo/Documents"_s;
    QDir().mkpath(cloudFolder);

    QHash<QString, QStringList> rows;  // every row each document must hold in the end
    const auto local = [&roots](int device, const QString &name) { return roots[device] + u"/Documents/"_s + name; };
    for (int i = 0; i < 4; ++i) {
        const QString name = id(u"shared%1"_s.arg(i));
        newDocument(local(i % 2, name), {u"base"_s});
        rows[name] = {u"base"_s};
    }

    PassingChild children[] = {PassingChild(roots[0]), PassingChild(roots[1])};
    const auto passAtOnce = [&children] {
        for (PassingChild &child : children)
            child.requestPass();
        for (PassingChild &child : children)
            ASSERT_TRUE(child.waitForPass());
    };
    for (int round = 0; round < kRounds; ++round) {
        for (int device = 0; device < 2; ++device) {
            // Both computers edit the same few documents often, so that their passes meet on them.
            for (const QString &name : rows.keys()) {
                if (random.bounded(2) == 0 || !existsAt(local(device, name)))
                    continue;  // left alone, or not on this computer yet
                const QString row = u"r%1-%2"_s.arg(round).arg(QChar(u'A' + device));
                editLocally(local(device, name), row);
                rows[name] << row;
            }
            if (random.bounded(8) == 0) {
                const QString name = id(u"new%1-%2"_s.arg(round).arg(device));
                newDocument(local(device, name), {u"n"_s});
                rows[name] = {u"n"_s};
            }
        }
        passAtOnce();
    }
    // Settled: a few rounds at once, then one computer after the other.
    for (int round = 0; round < 3; ++round)
        passAtOnce();
    for (int turn = 0; turn < 4; ++turn) {
        children[turn % 2].requestPass();
        ASSERT_TRUE(children[turn % 2].waitForPass());
    }

    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_TRUE(existsAt(local(0, it.key())) && existsAt(local(1, it.key())));
        const QStringList held = rowsAt(local(0, it.key()));
        EXPECT_EQ(QSet<QString>(held.cbegin(), held.cend()), QSet<QString>(it->cbegin(), it->cend()))
            << held.join(u", "_s).toStdString();
        EXPECT_EQ(held.size(), it->size()) << "a row was doubled";
        EXPECT_EQ(withoutVersion(local(1, it.key())), withoutVersion(local(0, it.key())));
        EXPECT_EQ(withoutVersion(cloudFolder + u'/' + it.key()), withoutVersion(local(0, it.key())));
    }
    EXPECT_EQ(strays(cloudFolder), QStringList());
}
