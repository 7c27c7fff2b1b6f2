/*
 * Checks what KSCloudContainer makes of names, settings, file times and folder contents when a
 * syncing client keeps the cloud folder. The first two tests pass bare names to static functions
 * and touch no disk. The others build a container on a ScratchDefaults of their own and put what
 * they need in its scratch folder, so they depend neither on each other nor on the order they run
 * in. The clock is replaced only where the age of a file decides the result.
 */
#include "sync/cloudfolder/KSCloudContainer.h"

#include "SyncTestSupport.h"

#include "model/files/KSFileManager.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

TEST(KSCloudContainerTest, TellsConflictCopiesOfTheThreeClientsByTheMarkerBeforeTheExtension)
{
    struct Case
    {
        QString fileName;
        QString itemName;  // empty: not a conflict copy
    };
    // The marker is cut out and what stood on both sides of it is joined: ".app" and ".settings"
    // give ".app.settings". After the marker at most one extension may follow, so ".x.y" and a
    // lone "." are near misses, as are a date of seven digits, an ID in lower case and a name with
    // nothing before the marker. In the bracketed forms the time goes with the variant that names
    // nobody: "(conflicted copy 2024-03-01)" lacks it, and the variant with a person's name must
    // not have it.
    const QList<Case> cases = {
        {u"struct.sync-conflict-20240301-101500-ABCDEFG"_s, u"struct"_s},
        {u".app.sync-conflict-20240301-101500-7QX2Z4M.settings"_s, u".app.settings"_s},
        {u"a.b.sync-conflict-20240301-101500-ABCDEFG.c"_s, u"a.b.c"_s},
        {u"struct (conflicted copy 2024-03-01 101500)"_s, u"struct"_s},
        {u".app (conflicted copy 2024-03-01 101500).settings"_s, u".app.settings"_s},
        {u"struct (Anna's conflicted copy 2024-03-01)"_s, u"struct"_s},
        {u".app (Anna's conflicted copy 2024-03-01).settings"_s, u".app.settings"_s},
        {u".app.settings.sync-conflict-20240301-101500-ABCDEFG"_s, u".app.settings"_s},
        // Near misses.
        {u"struct.sync-conflict-2024031-101500-ABCDEFG"_s, {}},
        {u"struct.sync-conflict-20240301-101500-abcdefg"_s, {}},
        {u"struct.sync-conflict-20240301-101500-ABCDEFG.x.y"_s, {}},
        {u"struct.sync-conflict-20240301-101500-ABCDEFG."_s, {}},
        {u".sync-conflict-20240301-101500-ABCDEFG"_s, {}},
        {u"struct (conflicted copy 2024-03-01 1015)"_s, {}},
        {u"struct (conflicted copy 2024-03-01)"_s, {}},
        {u"struct ('s conflicted copy 2024-03-01)"_s, {}},
        {u"struct (Anna's conflicted copy 2024-03-01 101500)"_s, {}},
        {u" (conflicted copy 2024-03-01 101500)"_s, {}},
        {u"struct"_s, {}},
        {u"struct 2"_s, {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.fileName.toStdString());
        // QString compares null and empty as equal, so the {} of the near misses matches either
        // form of an empty answer.
        EXPECT_EQ(KSCloudContainer::conflictedItemName(testCase.fileName), testCase.itemName);
    }
}

TEST(KSCloudContainerTest, TellsTheClientsPartialFiles)
{
    // The last name has two leading dots because the client's dot is put before a name that starts
    // with one itself.
    for (const QString &name : {u".syncthing.struct.tmp"_s, u"~syncthing~struct.tmp"_s, u".struct.~3f9a"_s,
                                u"..app.settings.~0A1b"_s})
        EXPECT_TRUE(KSCloudContainer::isPartialFile(name)) << name.toStdString();
    // Each name lacks one part of a pattern: the prefix, the leading dot, the ".tmp" ending, or
    // hexadecimal digits after ".~". An item's own name must never match.
    for (const QString &name : {u"struct"_s, u".app.settings"_s, u"struct.tmp"_s, u".struct.~"_s, u".struct.~xyz"_s,
                                u"struct.~3f9a"_s, u".syncthing.struct"_s})
        EXPECT_FALSE(KSCloudContainer::isPartialFile(name)) << name.toStdString();
}

TEST(KSCloudContainerTest, TheContainerNeedsAChosenExistingFolderAndAPlainIdentifier)
{
    ScratchDefaults scratch;
    const QString folder = scratch.folder.filePath(u"Cloud"_s);
    QDir().mkpath(folder);
    KSCloudContainer container(&scratch.defaults);
    struct Case
    {
        const char *name;
        QVariant chosen;
        QString identifier;
        QString container;  // empty: none
    };
    // An empty expected path stands for an invalid URL, whose toLocalFile() is empty. The
    // identifier has to be a single plain folder name: ".." would lead out of the chosen folder
    // and "a/b" would lead deeper than one level.
    const QList<Case> cases = {
        {"chosen", folder, u"Lintavo"_s, folder + u"/Lintavo"_s},
        {"with a trailing slash", folder + u"/"_s, u"Lintavo"_s, folder + u"/Lintavo"_s},
        {"nothing chosen", QVariant(), u"Lintavo"_s, {}},
        {"missing", folder + u"/gone"_s, u"Lintavo"_s, {}},
        {"a file", scratch.defaults.filePath(), u"Lintavo"_s, {}},
        {"relative", u"Cloud"_s, u"Lintavo"_s, {}},
        {"empty identifier", folder, QString(), {}},
        {"identifier that climbs", folder, u".."_s, {}},
        {"identifier with a folder", folder, u"a/b"_s, {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The container was built before any folder was set and serves all cases, so it has to
        // read the setting anew at each call.
        scratch.defaults.setObject(testCase.chosen, KSCloudContainer::cloudFolderKey);
        EXPECT_EQ(container.containerURL(testCase.identifier).toLocalFile(), testCase.container);
    }
}

TEST(KSCloudContainerTest, AFileCountsAsBeingWrittenForTwoSecondsAfterItsLastChange)
{
    ScratchDefaults scratch;
    const QDateTime now = QDateTime::currentDateTime();
    // The clock stands still at now, so the ages below are exact to the millisecond however slowly
    // the test runs.
    KSCloudContainer container(&scratch.defaults, [now] { return now; });
    const QString path = scratch.folder.filePath(u"struct"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QUrl url = QUrl::fromLocalFile(path);

    using Status = KSCloudContainer::DownloadingStatus;
    // The limit itself counts as finished: 1999 ms is still being written, 2000 ms is not. A
    // negative age is a date in the future; -5000 ms sets the file to now + 5 s, and it must not
    // be held back until our clock catches up.
    const QList<std::pair<std::chrono::milliseconds, Status>> cases = {
        {0ms, Status::NotDownloaded},   {1999ms, Status::NotDownloaded}, {2000ms, Status::Current},
        {3000ms, Status::Current},      {-5000ms, Status::Current},  // written by a clock ahead of ours
    };
    for (const auto &[age, status] : cases) {
        SCOPED_TRACE(age.count());
        ASSERT_TRUE(KSFileManager::instance().setModificationDate(now.addMSecs(-age.count()), path));
        EXPECT_EQ(container.downloadingStatus(url), status);
        EXPECT_EQ(container.currentVersionOfItem(url)->modificationDate, now.addMSecs(-age.count()));
    }
    // A file that is not there has no status at all, which differs from NotDownloaded.
    EXPECT_FALSE(container.downloadingStatus(QUrl::fromLocalFile(scratch.folder.filePath(u"gone"_s))));
}

TEST(KSCloudContainerTest, AFolderThatCannotBeReadIsNoEmptyListing)
{
    ScratchDefaults scratch;
    KSCloudContainer container(&scratch.defaults);
    const QString folder = scratch.folder.filePath(u"Documents"_s);
    // No value means the folder could not be listed; an empty list means it was read and holds
    // nothing. Mixing them up would make a missing folder look like one whose files were all
    // deleted.
    EXPECT_FALSE(container.queryItemsInFolder(folder).has_value());
    QDir().mkpath(folder);
    EXPECT_EQ(container.queryItemsInFolder(folder), QList<QUrl>());
    EXPECT_FALSE(container.queryItemsInFolder(QString()).has_value());
}

TEST(KSCloudContainerTest, ConflictVersionsAreTheCopiesBesideTheItemOldestFirst)
{
    ScratchDefaults scratch;
    KSCloudContainer container(&scratch.defaults);
    const QDir folder(scratch.folder.path());
    const QDateTime now = QDateTime::currentDateTime();
    const auto write = [&](const QString &name, int minutesAgo) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        KSFileManager::instance().setModificationDate(now.addSecs(-60 * minutesAgo), file.fileName());
    };
    // The copies are written newest first, the reverse of the expected order, so the order of
    // creation cannot pass for the sorting by date.
    write(u"struct"_s, 1);
    write(u"struct (conflicted copy 2024-03-01 101500)"_s, 5);
    write(u"struct.sync-conflict-20240301-101500-ABCDEFG"_s, 10);
    // At 3 minutes this would come last in the list if the match were made on the beginning of the
    // name only.
    write(u"struct 2 (conflicted copy 2024-03-01 101500)"_s, 3);  // a copy of another item
    QDir(folder).mkdir(u"struct (Anna's conflicted copy 2024-03-01)"_s);  // no file

    const QList<KSCloudContainer::Version> versions =
        container.unresolvedConflictVersionsOfItem(QUrl::fromLocalFile(folder.filePath(u"struct"_s)));
    // Stops here on a wrong count, because the lines below index into the list.
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions[0].url.fileName(), u"struct.sync-conflict-20240301-101500-ABCDEFG"_s);
    EXPECT_EQ(versions[1].url.fileName(), u"struct (conflicted copy 2024-03-01 101500)"_s);
    // Five minutes ago, as written above: 60 * 5 = 300 seconds.
    EXPECT_EQ(versions[1].modificationDate, now.addSecs(-300));
    EXPECT_TRUE(container.unresolvedConflictVersionsOfItem(QUrl::fromLocalFile(folder.filePath(u"other"_s))).isEmpty());
}
