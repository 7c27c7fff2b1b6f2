// The account sync service's passes against the loopback object store: the decision per file,
// two devices on one account, faults of the server at every step, and random states of many files.

#include "AccountServiceFixture.h"

#include "sync/KSSyncLimits.h"
#include "sync/account/KSAWSErrorDomain.h"

#include "model/files/KSFileLocker.h"
#include "support/TestSeed.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <cerrno>

#include <signal.h>

using namespace Qt::StringLiterals;

// Every row of the decision, one file each, in one pass; then a second pass. Local content has the
// row "L", the server's the row "S".
TEST_F(AccountServiceTest, EachFileIsDecidedFromItsLocalServerAndRecordedDates)
{
    AccountDevice &device = addDevice(u"A"_s);
    struct Row
    {
        QString label;
        std::optional<int> local, server, recorded;  // seconds after at(0); none: absent
        // After the first pass: where the file is and whose content it has ("L", "S", or "" gone).
        QString localAfter, serverAfter;
        bool recordedAfter;
        // After the second pass.
        QString localFinally, serverFinally;
    };
    const QList<Row> rows = {
        {u"new-local"_s, 0, {}, {}, u"L"_s, u"L"_s, true, u"L"_s, u"L"_s},
        {u"deleted-on-server"_s, 0, {}, 0, u""_s, u""_s, false, u""_s, u""_s},
        {u"changed-here-deleted-there"_s, 60, {}, 0, u"L"_s, u""_s, false, u"L"_s, u"L"_s},
        {u"new-on-server"_s, {}, 0, {}, u"S"_s, u"S"_s, true, u"S"_s, u"S"_s},
        {u"deleted-here"_s, {}, 0, 0, u""_s, u""_s, false, u""_s, u""_s},
        {u"changed-there-deleted-here"_s, {}, 60, 0, u""_s, u"S"_s, false, u"S"_s, u"S"_s},
        {u"in-step"_s, 0, 0, 0, u"L"_s, u"S"_s, true, u"L"_s, u"S"_s},
        {u"changed-on-server"_s, 0, 60, 0, u"S"_s, u"S"_s, true, u"S"_s, u"S"_s},
        {u"changed-here"_s, 60, 0, 0, u"L"_s, u"L"_s, true, u"L"_s, u"L"_s},
        {u"changed-on-both"_s, 60, 120, 0, u"S,L"_s, u"S,L"_s, true, u"S,L"_s, u"S,L"_s},
        // Without a recorded date nobody knows which side changed: neither overwrites the other.
        {u"unrecorded-local-later"_s, 60, 0, {}, u"S,L"_s, u"S,L"_s, true, u"S,L"_s, u"S,L"_s},
        {u"unrecorded-server-later"_s, 0, 60, {}, u"S,L"_s, u"S,L"_s, true, u"S,L"_s, u"S,L"_s},
    };
    const QString list = device.listName();
    ASSERT_EQ(list, u"AWS-ann@example.org"_s);
    for (const Row &row : rows) {
        const QString name = id(row.label);
        if (row.local)
            newDocument(device.path(name), {u"L"_s}, at(*row.local));
        if (row.server)
            putOnServer(name, {u"S"_s}, at(*row.server));
        if (row.recorded)
            device.registry.addModificationDate(name, at(*row.recorded), list);
    }
    device.registry.save();

    const auto content = [&](const QString &name, bool local) -> QString {
        if (local)
            return QFileInfo::exists(device.path(name)) ? rowsAt(device.path(name)).join(u',') : QString();
        return onServer(name) ? serverRows(name).join(u',') : QString();
    };
    const QStringList first = device.runPass();
    EXPECT_TRUE(first.contains(u"syncEnded AWS"_s));
    EXPECT_TRUE(first.contains(u"changesInDocumentFolder AWS"_s));
    for (const Row &row : rows) {
        const QString name = id(row.label);
        const std::string label = row.label.toStdString();
        EXPECT_EQ(content(name, true), row.localAfter) << label;
        EXPECT_EQ(content(name, false), row.serverAfter) << label;
        EXPECT_EQ(device.registered().contains(name), row.recordedAfter) << label;
        // A file in step carries the server's date on both sides, and the registry records it.
        if (row.localAfter == row.serverAfter && !row.localAfter.isEmpty() && row.label != u"in-step"_s) {
            EXPECT_EQ(localDate(device.path(name)), s3.lastModified(key(name)).addMSecs(
                                                        -s3.lastModified(key(name)).time().msec()))
                << label;
            EXPECT_EQ(device.registered().value(name), localDate(device.path(name))) << label;
        }
    }
    // The vetoable question was asked for the file deleted on the server only.
    EXPECT_EQ(first.filter(u"fileWillBeRemoved"_s), QStringList{u"fileWillBeRemoved "_s + id(u"deleted-on-server"_s)});

    device.runPass();
    for (const Row &row : rows) {
        const QString name = id(row.label);
        EXPECT_EQ(content(name, true), row.localFinally) << row.label.toStdString() << " (second pass)";
        EXPECT_EQ(content(name, false), row.serverFinally) << row.label.toStdString() << " (second pass)";
    }
}

TEST_F(AccountServiceTest, BothSidesEmptyEndWithoutChangesAndRecordTheAccount)
{
    AccountDevice &device = addDevice(u"A"_s);
    device.chooseAgain();
    const QStringList journal = device.runPass();
    EXPECT_TRUE(journal.contains(u"syncEnded AWS"_s));
    EXPECT_FALSE(journal.contains(u"changesInDocumentFolder AWS"_s));
    EXPECT_TRUE(logLines.lines().contains(u"AWS::No changes detected, finish syncing."_s));
    EXPECT_FALSE(device.registry.synchronizedItems(device.listName()));
    EXPECT_EQ(device.defaults.stringForKey(KSAWSService::latestSuccessfulSyncAccountKey), u"account-17"_s);
}

TEST_F(AccountServiceTest, ARequestedPassThatCannotRunFailsAndATimerPassStaysSilent)
{
    AccountDevice &device = addDevice(u"A"_s);
    Reachability::overrideInternetAvailable(false);
    EXPECT_TRUE(device.runPass().contains(u"syncFailed AWS"_s));
    device.journal.clear();
    QObject timer;
    device.service->sync(&timer);
    settle({}, 300);
    EXPECT_EQ(device.journal.lines(), QStringList());
}

// Server dates are whole seconds: a change in the same second as the upload before it would look
// unchanged, so the next change waits for the clock's next second.
static bool waitForTheNextSecond()
{
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    return QTest::qWaitFor([second] { return QDateTime::currentSecsSinceEpoch() > second; }, 2000);
}

// Two computers on one account: what one does reaches the other, both ways.
TEST_F(AccountServiceTest, TwoDevicesExchangeNewFilesEditsAndDeletions)
{
    AccountDevice &a = addDevice(u"A"_s);
    AccountDevice &b = addDevice(u"B"_s);
    const QString plan = id(u"plan"_s), notes = id(u"notes"_s), todo = id(u"todo"_s);
    newDocument(a.path(plan), {u"one"_s});
    newDocument(a.path(notes), {u"first"_s});
    newDocument(a.path(todo), {u"buy"_s});

    a.runPass();
    EXPECT_EQ(s3.keys().size(), 3);
    b.runPass();
    EXPECT_EQ(b.files(), a.files());
    EXPECT_EQ(rowsAt(b.path(plan)), QStringList{u"one"_s});
    for (const QString &name : {plan, notes, todo})
        EXPECT_EQ(localDate(b.path(name)), localDate(a.path(name))) << name.toStdString();

    // B edits one and deletes another; A gets both.
    ASSERT_TRUE(waitForTheNextSecond());
    editLocally(b.path(plan), u"two"_s);
    QFile::remove(b.path(notes));
    b.runPass();
    EXPECT_FALSE(onServer(notes));
    const QByteArray notesHere = contents(a.path(notes));
    const QStringList journal = a.runPass();
    EXPECT_EQ(rowsAt(a.path(plan)), (QStringList{u"one"_s, u"two"_s}));
    EXPECT_FALSE(QFileInfo::exists(a.path(notes)));
    // Deleted on the other device: here it went to the Trash, not away.
    EXPECT_TRUE(trashHolds(notesHere));
    EXPECT_TRUE(journal.contains(u"changesInDocumentFolder AWS"_s));

    // A's delegate vetoes the next deletion: the file stays and goes up again as new.
    a.delegate.veto(todo);
    QFile::remove(b.path(todo));
    b.runPass();
    a.runPass();
    EXPECT_TRUE(QFileInfo::exists(a.path(todo)));
    EXPECT_FALSE(a.registered().contains(todo));
    EXPECT_TRUE(logLines.lines().contains(u"SYNC::File removal from sandbox was vetoed: "_s + todo));
    a.runPass();
    EXPECT_TRUE(onServer(todo));
    b.runPass();
    EXPECT_EQ(rowsAt(b.path(todo)), QStringList{u"buy"_s});

    // A file that the store holds is left out, and leaves the registry with that pass.
    ASSERT_TRUE(waitForTheNextSecond());
    editLocally(b.path(plan), u"three"_s);
    newDocument(b.path(id(u"new"_s)), {u"n"_s});
    ASSERT_TRUE(KSFileLocker::instance().tryLockFile(b.path(plan)));
    b.runPass();
    EXPECT_TRUE(logLines.lines().contains(u"SYNC_EXT::Excluded from sync (locked in other thread): "_s + plan));
    EXPECT_EQ(serverRows(plan), (QStringList{u"one"_s, u"two"_s}));
    EXPECT_FALSE(b.registered().contains(plan));
    EXPECT_TRUE(onServer(id(u"new"_s)));
    KSFileLocker::instance().unlockFile(b.path(plan));
    b.runPass();
    a.runPass();
    EXPECT_EQ(rowsAt(a.path(plan)), (QStringList{u"one"_s, u"two"_s, u"three"_s}));
    EXPECT_EQ(a.files(), b.files());
    EXPECT_EQ(a.registered(), b.registered());
}

TEST_F(AccountServiceTest, ADownloadThatFailsPartWayKeepsWhatCameAndTheNextPassFetchesTheRest)
{
    AccountDevice &device = addDevice(u"A"_s);
    QStringList names;
    for (int i = 0; i < 4; ++i) {
        names << id(u"doc%1"_s.arg(i));
        putOnServer(names.last(), {u"row %1"_s.arg(i)}, at(i));
    }
    // The server stops answering (a refusal of one object would leave only that one out).
    fail({"GET", false, 2, Answer::drop()});
    const QString accountBefore = device.defaults.stringForKey(KSAWSService::latestSuccessfulSyncAccountKey);
    const QStringList journal = device.runPass();
    EXPECT_TRUE(journal.contains(u"syncEnded AWS"_s));
    EXPECT_TRUE(journal.contains(u"changesInDocumentFolder AWS"_s));
    EXPECT_EQ(device.files(), names.mid(0, 2));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(localDate(device.path(names[i])), at(i));
    EXPECT_FALSE(device.registry.synchronizedItems(device.listName()));
    // A failed pass records no account as synced.
    EXPECT_EQ(device.defaults.stringForKey(KSAWSService::latestSuccessfulSyncAccountKey), accountBefore);

    clearFault();
    const qsizetype before = proxy.requests().size();
    device.runPass();
    EXPECT_EQ(device.files(), names);
    qsizetype downloads = 0;
    for (const FakeHttpServer::Request &request : proxy.requests().mid(before))
        downloads += request.method == "GET" && request.value(u"list-type"_s).isNull();
    EXPECT_EQ(downloads, 2);
    EXPECT_EQ(device.registered().keys(), names);
}

// A fault at each step of a pass, in each of its forms: the pass ends (syncEnded), the registry
// keeps what it held, the locks are free, and the next passes complete the work. A download that
// the server refuses (500) leaves only that file out: the rest of the pass goes on.
TEST_F(AccountServiceTest, AFaultAtAnyStepEndsThePassCleanlyAndTheNextPassCompletesTheWork)
{
    struct Step
    {
        const char *label;
        QByteArray method;
        bool listing;
        int after;  // requests of the method that go through first
    };
    const QList<Step> steps = {{"listing", "GET", true, 0},
                               {"download", "GET", false, 0},
                               {"upload's look at the object", "HEAD", false, 0},
                               {"upload", "PUT", false, 0},
                               {"date", "HEAD", false, 1},
                               {"server delete", "DELETE", false, 0}};
    const QList<QPair<const char *, Answer>> answers = {
        {"500", serverError()}, {"dropped", Answer::drop()}, {"silence", Answer::silence()}};
    int round = 0;
    for (const Step &step : steps) {
        for (const auto &[kind, answer] : answers) {
            const std::string label = std::string(step.label) + " / " + kind;
            for (const QString &stored : s3.keys())
                s3.removeObject(stored);
            devices.clear();
            objectStoreTimeoutMs = FakeHttpServer::clientTimeoutMs(answer);
            AccountDevice &device = addDevice(u"F%1"_s.arg(++round));
            const QString list = device.listName();
            // Work for every step: one file in step, one new on each side, one deleted here.
            const QString kept = id(u"kept"_s), up = id(u"up"_s), down = id(u"down"_s), gone = id(u"gone"_s);
            newDocument(device.path(kept), {u"k"_s}, at(0));
            putOnServer(kept, {u"k"_s}, at(0));
            newDocument(device.path(up), {u"u"_s});
            putOnServer(down, {u"d"_s}, at(5));
            putOnServer(gone, {u"g"_s}, at(7));
            device.registry.addModificationDate(kept, at(0), list);
            device.registry.addModificationDate(gone, at(7), list);
            device.registry.save();
            const KSSynchronizedItems::ItemList recorded = device.registered();

            fail({step.method, step.listing, step.after, answer});
            const QStringList journal = device.runPass();
            clearFault();
            EXPECT_TRUE(journal.contains(u"syncEnded AWS"_s)) << label;
            EXPECT_FALSE(journal.contains(u"syncFailed AWS"_s)) << label;
            EXPECT_TRUE(QFileInfo::exists(device.path(kept))) << label;
            EXPECT_TRUE(QFileInfo::exists(device.path(up))) << label;
            if (step.method == "GET" && !step.listing && kind == std::string("500")) {
                EXPECT_FALSE(QFileInfo::exists(device.path(down))) << label;
                EXPECT_TRUE(onServer(up)) << label;
                EXPECT_FALSE(onServer(gone)) << label;
                EXPECT_EQ(device.registered().keys(), (QStringList{kept, up})) << label;
            } else if (step.method == "HEAD" && step.after == 1) {
                // The upload went through; without the server's date the file is not recorded.
                EXPECT_TRUE(onServer(up)) << label;
                EXPECT_FALSE(device.registered().contains(up)) << label;
            } else {
                EXPECT_EQ(device.registered(), recorded) << label;
            }
            for (const QString &name : {kept, up, down, gone}) {
                const QString path = device.path(name);
                EXPECT_FALSE(KSFileLocker::instance().isFileLocked(path)) << label << " " << name.toStdString();
            }

            for (int pass = 0; pass < 2; ++pass)
                device.runPass();
            EXPECT_EQ(device.files(), (QStringList{down, kept, up})) << label;
            EXPECT_FALSE(onServer(gone)) << label;
            EXPECT_EQ(rowsAt(device.path(down)), QStringList{u"d"_s}) << label;
            EXPECT_EQ(serverRows(up), QStringList{u"u"_s}) << label;
            for (const QString &name : {kept, up, down})
                EXPECT_EQ(device.registered().value(name), localDate(device.path(name))) << label;
        }
    }
}

TEST_F(AccountServiceTest, AListingOfManyPagesDeletesNothingWhenAPageFails)
{
    AccountDevice &device = addDevice(u"A"_s, 2);
    QStringList names;
    for (int i = 0; i < 7; ++i) {
        names << id(u"page%1"_s.arg(i));
        newDocument(device.path(names.last()), {u"r"_s}, at(i));
        putOnServer(names.last(), {u"r"_s}, at(i));
        device.registry.addModificationDate(names.last(), at(i), device.listName());
    }
    device.registry.save();

    fail({"GET", true, 2, serverError()});
    QStringList journal = device.runPass();
    EXPECT_TRUE(journal.contains(u"syncEnded AWS"_s));
    EXPECT_EQ(device.files(), names);
    EXPECT_TRUE(journal.filter(u"fileWillBeRemoved"_s).isEmpty());

    clearFault();
    const qsizetype before = proxy.requests().size();
    journal = device.runPass();
    EXPECT_EQ(device.files(), names);
    EXPECT_TRUE(journal.filter(u"fileWillBeRemoved"_s).isEmpty());
    const QList<FakeHttpServer::Request> requests = proxy.requests().mid(before);
    EXPECT_EQ(requests.size(), 4);  // the four pages, nothing else
}

// The downloaded file replaces the local one in one rename; a rename that fails leaves the old
// file, and one across file systems goes through a hidden copy beside the target.
TEST_F(AccountServiceTest, AFailedMoveKeepsTheOldFileAndAMoveAcrossFileSystemsCopies)
{
    AccountDevice &device = addDevice(u"A"_s);
    const QString name = id(u"moved"_s);
    newDocument(device.path(name), {u"L"_s}, at(0));
    putOnServer(name, {u"S"_s}, at(60));
    device.registry.addModificationDate(name, at(0), device.listName());
    device.registry.save();
    const QByteArray before = contents(device.path(name));

    device.service->renameFailure = EACCES;
    const QStringList journal = device.runPass();
    EXPECT_TRUE(journal.contains(u"syncEnded AWS"_s));
    EXPECT_EQ(contents(device.path(name)), before);
    EXPECT_EQ(localDate(device.path(name)), at(0));
    EXPECT_EQ(device.registered().value(name), at(0));
    EXPECT_TRUE(logLines.lines().contains(
        u"AWS::AWS sync failed with error: Unexpected behaviour. Unable to move downloaded file to sandbox from temp folder."_s));
    EXPECT_EQ(QDir(KSFileManager::tempFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());

    device.service->renameFailure = EXDEV;
    device.runPass();
    EXPECT_EQ(rowsAt(device.path(name)), QStringList{u"S"_s});
    EXPECT_EQ(localDate(device.path(name)), at(60));
    EXPECT_EQ(device.files(), QStringList{name});
    EXPECT_EQ(QDir(KSFileManager::tempFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Another device's upload lands between this device's upload and its look at the object's date:
// that version is neither taken for this one's nor overwritten, and the next pass merges the two.
TEST_F(AccountServiceTest, AnotherUploadBetweenThisOneAndItsDateIsMergedNotTakenForThisOne)
{
    AccountDevice &device = addDevice(u"A"_s);
    const QString name = id(u"doc"_s);
    newDocument(device.path(name), {u"base"_s}, at(0));
    device.runPass();
    const QDateTime synced = device.registered().value(name);
    ASSERT_TRUE(synced.isValid());
    editLocally(device.path(name), u"here"_s, synced.addSecs(1));
    const QByteArray theirs = otherDeviceVersion(name, {u"there"_s});
    // The upload's own look at the object comes first, then the look at the date.
    int heads = 0;
    bool injected = false;
    proxy.setHandler([&](const FakeHttpServer::Request &request) {
        if (request.method == "HEAD" && request.path.endsWith(name) && ++heads == 2) {
            putOnServerAt(name, theirs, synced.addSecs(2));
            injected = true;
        }
        return route(request);
    });

    device.runPass();
    ASSERT_TRUE(injected);
    EXPECT_EQ(serverRows(name), (QStringList{u"base"_s, u"there"_s}));
    EXPECT_EQ(rowsAt(device.path(name)), (QStringList{u"base"_s, u"here"_s}));
    EXPECT_NE(localDate(device.path(name)), s3.lastModified(key(name)));
    EXPECT_FALSE(device.registered().contains(name));

    device.runPass();
    QStringList rows = rowsAt(device.path(name));
    rows.sort();
    EXPECT_EQ(rows, (QStringList{u"base"_s, u"here"_s, u"there"_s}));
    EXPECT_EQ(serverRows(name), rowsAt(device.path(name)));
    EXPECT_EQ(device.registered().value(name), localDate(device.path(name)));
}

// A deletes an outline that B edits; B's upload lands after A's pass listed the folder and before
// its DELETE: before A's look at the object, or between that look and the DELETE, where the
// DELETE's "If-Match" with the ETag that A listed makes the store refuse it (412). Either way B's
// edit stays on the server, comes back to A, and stays on B.
TEST_F(AccountServiceTest, AnUploadBetweenTheListingAndTheDeleteKeepsTheOtherComputersEdit)
{
    enum Case { BeforeTheLook, BetweenTheLookAndTheDelete };
    for (const Case kind : {BeforeTheLook, BetweenTheLookAndTheDelete}) {
        SCOPED_TRACE(int(kind));
        devices.clear();
        AccountDevice &a = addDevice(u"A%1"_s.arg(int(kind)));
        AccountDevice &b = addDevice(u"B%1"_s.arg(int(kind)));
        const QString name = sharedOutline(a, b, u"plan%1"_s.arg(int(kind)));
        const QByteArray listed = s3.etag(key(name));
        QFile::remove(a.path(name));
        editLocally(b.path(name), u"from B"_s, localDate(b.path(name)).addSecs(1));

        QList<FakeHttpServer::Request> deletes;
        proxy.setHandler([&](const FakeHttpServer::Request &request) -> std::optional<Answer> {
            const bool mine = request.path.endsWith(name);
            if (mine && request.method == "DELETE")
                deletes << request;
            if (kind == BetweenTheLookAndTheDelete && mine && request.method == "HEAD" && deletes.isEmpty()) {
                const std::optional<Answer> look = route(request);
                putOnServerAt(name, contents(b.path(name)), localDate(b.path(name)));
                return look;
            }
            return route(request);
        });
        logLines.clear();
        a.runPass([&] {
            if (kind == BeforeTheLook)
                b.runPass();
        });
        EXPECT_TRUE(logLines.lines().contains(u"AWS::AWS sync succesfully finished"_s));
        EXPECT_TRUE(logLines.lines().contains(u"SYNC::File deleted here was changed on the server meanwhile, kept: "_s + name))
            << logLines.lines().join(u'\n').toStdString();
        if (kind == BetweenTheLookAndTheDelete) {
            ASSERT_EQ(deletes.size(), 1);
            EXPECT_EQ(deletes[0].header("If-Match"), listed);
        } else {
            EXPECT_TRUE(deletes.isEmpty());
        }
        EXPECT_EQ(serverRows(name), (QStringList{u"base"_s, u"from B"_s}));

        b.runPass();
        a.runPass();
        for (AccountDevice *computer : {&a, &b})
            EXPECT_EQ(rowsAt(computer->path(name)), (QStringList{u"base"_s, u"from B"_s})) << computer->root.toStdString();
        EXPECT_EQ(serverRows(name), (QStringList{u"base"_s, u"from B"_s}));
        EXPECT_EQ(s3.refusedRequests(), 0);
        logLines.clear();
        a.runPass();
        EXPECT_TRUE(logLines.lines().contains(u"AWS::No changes detected, finish syncing."_s));
        proxy.setHandler([this](const FakeHttpServer::Request &request) { return route(request); });
    }
}

// A listing that holds almost none of the synced documents: another computer deleted them, or the
// server (or a wrong folder) fails. The deletions are applied, to the Trash, only when a second look
// agrees: a second listing that is the first, and a folder structure on the server that names none
// of them. Otherwise nothing is deleted here, and the next pass compares both sides as for a new
// account, asking when both hold documents that differ.
TEST_F(AccountServiceTest, ADeletionOfNearlyEveryDocumentIsAppliedOnlyWhenASecondLookAgrees)
{
    enum Case { DeletedElsewhere, StructStillNamesThem, ListingLacksStruct, SecondListingDiffers };
    const QList<QPair<Case, const char *>> cases = {{DeletedElsewhere, "deleted on another computer"},
                                                   {StructStillNamesThem, "the structure still names them"},
                                                   {ListingLacksStruct, "the listing lacks the structure"},
                                                   {SecondListingDiffers, "a second listing differs"}};
    const QString structure = u"struct"_s;
    for (const auto &[kind, label] : cases) {
        SCOPED_TRACE(label);
        for (const QString &stored : s3.keys())
            s3.removeObject(stored);
        devices.clear();
        proxy.setHandler([this](const FakeHttpServer::Request &request) { return route(request); });
        AccountDevice &device = addDevice(u"G%1"_s.arg(int(kind)));
        QStringList names;
        for (int i = 0; i < 12; ++i) {
            names << id(u"doc%1"_s.arg(i, 2, 10, QChar(u'0')));
            newDocument(device.path(names.last()), {u"mine %1"_s.arg(i)}, at(i));
        }
        writeStruct(device.path(structure), names, at(20));
        const QStringList everything = device.files();
        device.runPass();
        ASSERT_EQ(device.registered().size(), 13);
        QHash<QString, QByteArray> documents;
        for (const QString &name : names)
            documents.insert(name, contents(device.path(name)));

        switch (kind) {
        case DeletedElsewhere: {
            const QString scratch = TestEnvironment::rootPath() + u"/scratch/struct"_s;
            QDir().mkpath(QFileInfo(scratch).path());
            writeStruct(scratch, {});
            putOnServerAt(structure, contents(scratch), QDateTime::currentDateTimeUtc().addSecs(5));
            [[fallthrough]];
        }
        case StructStillNamesThem:
            for (const QString &name : names)
                s3.removeObject(key(name));
            break;
        case ListingLacksStruct:
            fail({"GET", true, 0,
                  Answer::reply(R"(<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">)"
                                "<IsTruncated>false</IsTruncated></ListBucketResult>")});
            break;
        case SecondListingDiffers:
            // The first listing shows the structure alone; the documents are back for the second.
            proxy.setHandler([this, names, listings = 0](const FakeHttpServer::Request &request) mutable {
                if (request.method != "GET" || request.value(u"list-type"_s).isNull() || ++listings > 1)
                    return route(request);
                QHash<QString, QPair<QByteArray, QDateTime>> hidden;
                for (const QString &name : names) {
                    hidden.insert(name, {s3.data(key(name)), s3.lastModified(key(name))});
                    s3.removeObject(key(name));
                }
                const std::optional<Answer> answer = route(request);
                for (auto it = hidden.cbegin(); it != hidden.cend(); ++it)
                    putOnServerAt(it.key(), it->first, it->second);
                return answer;
            });
            break;
        }

        const QStringList journal = device.runPass();
        clearFault();
        EXPECT_TRUE(journal.contains(u"syncEnded AWS"_s));
        if (kind == DeletedElsewhere) {
            EXPECT_EQ(device.files(), QStringList{structure});
            for (const QString &name : names)
                EXPECT_TRUE(trashHolds(documents.value(name))) << name.toStdString();
            EXPECT_EQ(journal.filter(u"fileWillBeRemoved"_s).size(), 12);
            EXPECT_EQ(contents(device.path(structure)), s3.data(key(structure)));
            EXPECT_EQ(device.registered().keys(), QStringList{structure});
            EXPECT_EQ(device.defaults.stringForKey(KSAWSService::latestSuccessfulSyncAccountKey), u"account-17"_s);
            continue;
        }
        EXPECT_TRUE(journal.filter(u"fileWillBeRemoved"_s).isEmpty());
        EXPECT_EQ(device.files(), everything);
        EXPECT_TRUE(logLines.lines().contains(u"AWS::AWS sync failed with error: "_s
                                              + QString::fromLatin1(KSAWSService::kSuspiciousListing)));
        EXPECT_FALSE(device.defaults.objectForKey(KSAWSService::latestSuccessfulSyncAccountKey).isValid());

        // A passing fault leaves both sides the same: nothing to ask. Documents gone from the
        // server: the user is asked, and keeps what is here.
        proxy.setHandler([this](const FakeHttpServer::Request &request) { return route(request); });
        device.prompt.answer = KSDataChoicePrompt::UseLocalData;
        device.runPass();
        EXPECT_EQ(device.prompt.asked.load(), kind == StructStillNamesThem ? 1 : 0);
        EXPECT_EQ(device.files(), everything);
        for (const QString &name : names)
            EXPECT_TRUE(onServer(name)) << name.toStdString();
    }
}

// Objects that the server does not give (refused, failing, or gone since the listing) are left out
// with one logged error each, not again at the next pass. The other files go on, nothing is taken
// for deleted or recorded in step, and once the server gives them they come.
TEST_F(AccountServiceTest, AnObjectThatCannotBeFetchedIsLeftOutAndTheRestGoesOn)
{
    AccountDevice &device = addDevice(u"A"_s);
    const QString good = id(u"good"_s), refused = id(u"refused"_s), failing = id(u"failing"_s), gone = id(u"gone"_s),
                  changed = id(u"changed"_s);
    for (const QString &name : {good, refused, failing, gone})
        putOnServer(name, {u"S"_s}, at(0));
    // In step at at(0), changed on the server since.
    newDocument(device.path(changed), {u"L"_s}, at(0));
    putOnServer(changed, {u"S"_s}, at(60));
    device.registry.addModificationDate(changed, at(0), device.listName());
    device.registry.save();
    const QByteArray changedHere = contents(device.path(changed));

    const Answer accessDenied =
        Answer::reply("<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>", 403);
    proxy.setHandler([&](const FakeHttpServer::Request &request) {
        if (request.method == "GET" && request.value(u"list-type"_s).isNull()) {
            if (request.path.endsWith(refused) || request.path.endsWith(changed))
                return std::optional<Answer>(accessDenied);
            if (request.path.endsWith(failing))
                return std::optional<Answer>(serverError());
            if (request.path.endsWith(gone))
                s3.removeObject(key(gone));
        }
        return route(request);
    });
    const auto leftOut = [&](const QString &name) {
        return logLines.lines().filter(u"ERROR::The server did not give the file, left out of the sync: "_s + name).size();
    };
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const QStringList journal = device.runPass();
        EXPECT_TRUE(journal.contains(u"syncEnded AWS"_s));
        EXPECT_TRUE(logLines.lines().contains(u"AWS::AWS sync succesfully finished"_s));
        EXPECT_EQ(device.files(), (QStringList{changed, good}));
        EXPECT_EQ(contents(device.path(changed)), changedHere);
        EXPECT_EQ(localDate(device.path(changed)), at(0));
        EXPECT_EQ(device.registered().keys(), (QStringList{changed, good}));
        EXPECT_EQ(device.registered().value(changed), at(0));
        for (const QString &name : {refused, failing, gone, changed})
            EXPECT_EQ(leftOut(name), 1) << name.toStdString();
        EXPECT_TRUE(journal.filter(u"fileWillBeRemoved"_s).isEmpty());
    }

    proxy.setHandler([this](const FakeHttpServer::Request &request) { return route(request); });
    device.runPass();
    EXPECT_EQ(device.files(), (QStringList{changed, failing, good, refused}));
    EXPECT_EQ(rowsAt(device.path(changed)), QStringList{u"S"_s});
    EXPECT_EQ(device.registered().keys(), (QStringList{changed, failing, good, refused}));
}

// Listing pages that hand back continuation tokens in a circle end the pass, not the documents.
TEST_F(AccountServiceTest, AListingWhoseTokensGoRoundDeletesNothing)
{
    AccountDevice &device = addDevice(u"A"_s);
    const QString name = id(u"doc"_s);
    newDocument(device.path(name), {u"mine"_s}, at(0));
    device.runPass();
    const auto page = [](const QString &token) {
        return Answer::reply(R"(<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">)"
                             "<IsTruncated>true</IsTruncated><NextContinuationToken>" + token.toUtf8()
                             + "</NextContinuationToken></ListBucketResult>");
    };
    const qsizetype before = proxy.requests().size();
    proxy.setHandler([&](const FakeHttpServer::Request &request) -> std::optional<Answer> {
        if (request.method == "GET" && !request.value(u"list-type"_s).isNull())
            return page(request.value(u"continuation-token"_s) == u"A"_s ? u"B"_s : u"A"_s);
        return route(request);
    });
    const QStringList journal = device.runPass();
    EXPECT_TRUE(journal.contains(u"syncEnded AWS"_s));
    EXPECT_EQ(device.files(), QStringList{name});
    EXPECT_EQ(proxy.requests().size() - before, 3);
    EXPECT_TRUE(logLines.lines().filter(u"AWS::AWS sync failed with error: The online storage's list of files is incomplete."_s).size() == 1);
}

// Files larger than a document may be, here or on the server, are left out while the rest goes on,
// and the service names each with its size, once: a pass that meets it again logs and tells
// nothing more. Within the limit again a file syncs as before and is no longer named; over it once
// more, it is named and logged again.
TEST_F(AccountServiceTest, FilesLargerThanADocumentMayBeAreLeftOutAndNamedOnce)
{
    AccountDevice &device = addDevice(u"A"_s);
    const QString small = id(u"small"_s), grown = id(u"grown"_s), large = id(u"large-there"_s);
    newDocument(device.path(small), {u"s"_s});
    newDocument(device.path(grown), {u"g"_s});
    device.runPass();
    const QByteArray synced = contents(device.path(grown));
    const QByteArray onServerBefore = s3.data(key(grown));
    setSetting(KSSyncLimits::kMaxDocumentBytesKey, u"100000"_s);
    const auto write = [](const QString &path, const QByteArray &bytes, const QDateTime &date) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ASSERT_TRUE(KSFileManager::instance().setModificationDate(date, path));
    };
    const QDateTime later = localDate(device.path(grown)).addSecs(1);
    const QByteArray tooLarge = synced + QByteArray(100000, ' ');
    write(device.path(grown), tooLarge, later);
    putOnServerAt(large, QByteArray(100001, 'x'), at(1));
    editLocally(device.path(small), u"s2"_s, localDate(device.path(small)).addSecs(1));
    const auto logged = [&](const QString &name) {
        return logLines.lines().filter(u"ERROR::File too large to sync ("_s).filter(u"), left out by AWS: "_s + name).size();
    };

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const QStringList journal = device.runPass();
        EXPECT_TRUE(logLines.lines().contains(u"AWS::AWS sync succesfully finished"_s));
        EXPECT_EQ(journal.contains(u"filesTooLargeChanged AWS"_s), pass == 0);
        EXPECT_EQ(device.service->filesTooLarge(),
                  (QMap<QString, qint64>{{grown, tooLarge.size()}, {large, 100001}}));
        EXPECT_EQ(logged(grown), 1);
        EXPECT_EQ(logged(large), 1);
        EXPECT_EQ(serverRows(small), (QStringList{u"s"_s, u"s2"_s}));
        EXPECT_EQ(s3.data(key(grown)), onServerBefore);
        EXPECT_EQ(contents(device.path(grown)), tooLarge);
        EXPECT_FALSE(QFileInfo::exists(device.path(large)));
        EXPECT_TRUE(device.registered().contains(grown));
    }
    EXPECT_TRUE(logLines.lines().contains(
        u"ERROR::File too large to sync (97.7 kB; the limit is 97.7 kB), left out by AWS: "_s + large));

    // Within the limit again: the outline goes up with its change, and is no longer named.
    write(device.path(grown), synced, later);
    editLocally(device.path(grown), u"g2"_s, later.addSecs(1));
    EXPECT_TRUE(device.runPass().contains(u"filesTooLargeChanged AWS"_s));
    EXPECT_EQ(device.service->filesTooLarge(), (QMap<QString, qint64>{{large, 100001}}));
    EXPECT_EQ(serverRows(grown), (QStringList{u"g"_s, u"g2"_s}));
    EXPECT_TRUE(logLines.lines().contains(u"SYNC::File no longer left out for its size by AWS: "_s + grown));

    // Over it once more: named and logged again.
    write(device.path(grown), tooLarge, later.addSecs(2));
    EXPECT_TRUE(device.runPass().contains(u"filesTooLargeChanged AWS"_s));
    EXPECT_TRUE(device.service->filesTooLarge().contains(grown));
    EXPECT_EQ(logged(grown), 2);
    setSetting(KSSyncLimits::kMaxDocumentBytesKey, {});
}

TEST_F(AccountServiceTest, ServerNamesThatCannotBeDocumentsAreSkipped)
{
    AccountDevice &device = addDevice(u"A"_s);
    const QString temporary = u"."_s + id(u"doc"_s) + u".Ab12Cd"_s;
    for (const QString &name : {u".."_s, temporary, u"notes.txt"_s})
        s3.putObject(key(name), "<x/>");
    const QStringList journal = device.runPass();
    EXPECT_TRUE(journal.contains(u"syncEnded AWS"_s));
    EXPECT_EQ(device.files(), QStringList());
    EXPECT_EQ(s3.keys().size(), 3);
    // One line for them all, and none more while they stay.
    const QStringList skipped = logLines.lines().filter(u"WARNING::Skipped"_s);
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_TRUE(skipped.first().startsWith(u"WARNING::Skipped 3 server files whose names are no document's: "_s))
        << skipped.first().toStdString();
    device.runPass();
    EXPECT_EQ(logLines.lines().filter(u"WARNING::Skipped"_s).size(), 1);
}

// Random states of many files, changes on either side or both: once passes settle, both sides hold
// the same names and content, no change is lost (a file changed on both sides holds every row
// either side added), and a file is gone only where the other side deleted it unchanged.
TEST_F(AccountServiceTest, RandomStatesOfManyFilesSettleWithoutLosingAChange)
{
    AccountDevice &device = addDevice(u"A"_s);
    const quint32 seed = TestSeed::seed();
    SCOPED_TRACE(TestSeed::trace(seed));
    QRandomGenerator random(seed);
    enum Action { Nothing, EditHere, DeleteHere, EditThere, DeleteThere, EditHereDeleteThere, DeleteHereEditThere,
                  DeleteBoth, NewHere, NewThere, EditBoth, ActionCount };
    for (int round = 0; round < 3; ++round) {
        // Start from a settled state of 12 files.
        QStringList names;
        for (int i = 0; i < 12; ++i) {
            names << id(u"r%1-f%2"_s.arg(round).arg(i));
            newDocument(device.path(names.last()), {u"base"_s});
        }
        device.runPass();
        for (const QString &name : names)
            ASSERT_TRUE(device.registered().contains(name)) << name.toStdString();

        QHash<QString, QStringList> expected;  // name -> rows it must end with; absent: gone
        int later = 100 + round * 100;
        for (const QString &name : names) {
            const auto action = Action(random.bounded(int(ActionCount)));
            const QString here = u"here-"_s + name.left(6), there = u"there-"_s + name.left(6);
            switch (action) {
            case Nothing:
                expected[name] = {u"base"_s};
                break;
            case EditHere:
                editLocally(device.path(name), here);
                expected[name] = {u"base"_s, here};
                break;
            case DeleteHere:
            case DeleteBoth:
                QFile::remove(device.path(name));
                if (action == DeleteBoth)
                    s3.removeObject(key(name));
                break;
            case EditThere:
                putOnServer(name, {there}, QDateTime::currentDateTimeUtc().addSecs(++later));
                expected[name] = {u"base"_s, there};
                break;
            case DeleteThere:
                s3.removeObject(key(name));
                break;
            case EditHereDeleteThere:
                editLocally(device.path(name), here);
                s3.removeObject(key(name));
                expected[name] = {u"base"_s, here};
                break;
            case DeleteHereEditThere:
                putOnServer(name, {there}, QDateTime::currentDateTimeUtc().addSecs(++later));
                QFile::remove(device.path(name));
                expected[name] = {u"base"_s, there};
                break;
            case NewHere:
                QFile::remove(device.path(name));
                s3.removeObject(key(name));
                newDocument(device.path(name), {here});
                device.registry.deleteItemForService(name, device.listName());
                expected[name] = {here};
                break;
            case NewThere:
                QFile::remove(device.path(name));
                s3.removeObject(key(name));
                putOnServer(name, {there}, at(-round));
                device.registry.deleteItemForService(name, device.listName());
                expected[name] = {there};
                break;
            case EditBoth:
                editLocally(device.path(name), here);
                putOnServer(name, {there}, QDateTime::currentDateTimeUtc().addSecs(++later));
                expected[name] = {u"base"_s, here, there};
                break;
            case ActionCount:
                break;
            }
        }
        device.registry.save();
        for (int pass = 0; pass < 3; ++pass)
            device.runPass();
        for (const QString &name : names) {
            const bool shouldExist = expected.contains(name);
            EXPECT_EQ(QFileInfo::exists(device.path(name)), shouldExist) << name.toStdString();
            EXPECT_EQ(onServer(name), shouldExist) << name.toStdString();
            if (!shouldExist)
                continue;
            QStringList rows = rowsAt(device.path(name)), wanted = expected[name];
            EXPECT_EQ(serverRows(name), rows) << name.toStdString();
            rows.sort();
            wanted.sort();
            EXPECT_EQ(rows, wanted) << name.toStdString();
            EXPECT_EQ(device.registered().value(name), localDate(device.path(name))) << name.toStdString();
        }
        // Settled: one more pass changes nothing.
        const qsizetype before = proxy.requests().size();
        device.runPass();
        EXPECT_EQ(proxy.requests().size(), before + 1);
    }
}

namespace {

// Starts the child on the device's folders and kills it lifeMilliseconds after it is ready (and,
// with untilAPassEnds, not before it has finished a pass), serving the loopback servers meanwhile;
// the number of passes it finished. What the child sent before it died reaches the server before
// this returns, as it would reach a real server before another device's next change.
int runAndKill(const QStringList &arguments, const QString &configFolder, int lifeMilliseconds,
               const FakeHttpServer &server, bool untilAPassEnds = false)
{
    QProcess child;
    child.setProgram(QStringLiteral(LINTAVO_ACCOUNT_PASS_CHILD));
    child.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, configFolder);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    EXPECT_TRUE(child.waitForStarted(5000));
    bool ready = false;
    int passes = 0;
    QElapsedTimer life;
    QElapsedTimer limit;
    limit.start();
    while ((!ready || life.elapsed() < lifeMilliseconds || (untilAPassEnds && passes == 0))
           && child.state() == QProcess::Running && limit.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (line == u"ready"_s) {
                ready = true;
                life.start();
            } else if (line.startsWith(u"pass "_s)) {
                passes = line.mid(5).toInt();
            }
        }
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(5000);
    EXPECT_TRUE(server.waitUntilIdle());
    return passes;
}

}  // namespace

// A child process running passes is killed at random moments. Every file on either side still
// reads as a document, nothing made on either side is lost, and clean passes then bring both sides
// to the same content.
TEST_F(AccountServiceTest, PassesKilledAtRandomMomentsLoseNothingAndCleanPassesSettle)
{
    constexpr int kKills = 10;
    const quint32 seed = TestSeed::seed();
    SCOPED_TRACE(TestSeed::trace(seed));
    QRandomGenerator random(seed);
    AccountDevice &first = addDevice(u"K"_s);
    QHash<QString, QStringList> rows;  // name -> every row it must hold in the end
    for (int i = 0; i < 6; ++i) {
        const QString name = id(u"doc%1"_s.arg(i));
        newDocument(first.path(name), {u"base"_s});
        rows[name] = {u"base"_s};
    }
    first.runPass();
    const QString root = first.root;
    devices.clear();  // the child works on these folders now
    const QStringList arguments{root, proxy.address().toString(), identity.http().address().toString(), identityId};
    const QString config = root + u"/config"_s;

    int passes = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        // Work for the child: edits on one side, and new files on either.
        for (int change = 0; change < 3; ++change) {
            const QString name = rows.keys().at(random.bounded(int(rows.size())));
            const QString row = u"k%1-%2"_s.arg(kill).arg(change);
            const QString local = root + u"/Documents/"_s + name;
            if (!QFileInfo::exists(local) || !onServer(name))
                continue;
            // Dates are whole seconds on the server, and a pass takes equal dates on both sides for
            // a file in step: each edit is dated a second after the later of the two sides, so no
            // change, here or there, can hide behind the other side's date.
            const QDateTime last = std::max(localDate(local), s3.lastModified(key(name)));
            const QDateTime date = std::max(QDateTime::currentDateTimeUtc(), last).addSecs(1);
            if (random.bounded(2) == 0)
                editLocally(local, row, date);
            else
                putOnServer(name, {row}, date);
            rows[name] << row;
        }
        const QString fresh = id(u"new%1"_s.arg(kill));
        if (random.bounded(2) == 0)
            newDocument(root + u"/Documents/"_s + fresh, {u"n"_s});
        else
            putOnServer(fresh, {u"n"_s}, at(kill));
        rows[fresh] = {u"n"_s};

        // The last child lives until it has finished a pass, however busy the machine.
        const bool last = kill == kKills - 1;
        passes += runAndKill(arguments, config, last ? 0 : random.bounded(20, 400), proxy, last);
        // Whatever the moment, every file reads.
        for (const QString &name : QDir(root + u"/Documents"_s).entryList(QDir::Files))
            EXPECT_TRUE(load(root + u"/Documents/"_s + name)) << name.toStdString();
        // And every row made so far is still on one side or the other.
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            const QString local = root + u"/Documents/"_s + it.key();
            QStringList held = QFileInfo::exists(local) ? rowsAt(local) : QStringList();
            if (onServer(it.key()))
                held += serverRows(it.key());
            for (const QString &row : *it)
                EXPECT_TRUE(held.contains(row)) << it.key().toStdString() << " lost " << row.toStdString();
        }
    }
    EXPECT_GT(passes, 0);

    AccountDevice &device = addDevice(u"K"_s, 0, false);
    for (int pass = 0; pass < 3; ++pass)
        device.runPass();
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        const std::string name = it.key().toStdString();
        ASSERT_TRUE(QFileInfo::exists(device.path(it.key()))) << name;
        ASSERT_TRUE(onServer(it.key())) << name;
        const QStringList local = rowsAt(device.path(it.key()));
        EXPECT_EQ(QSet<QString>(local.cbegin(), local.cend()), QSet<QString>(it->cbegin(), it->cend())) << name;
        EXPECT_EQ(serverRows(it.key()), local) << name;
    }
}

// A child making the data choice "Use Local Data" is killed at random moments: every file reads,
// no local document is lost, and a clean pass then finishes the choice.
TEST_F(AccountServiceTest, AChoiceKilledAtRandomMomentsLosesNoLocalDocument)
{
    const quint32 seed = TestSeed::seed();
    SCOPED_TRACE(TestSeed::trace(seed));
    QRandomGenerator random(seed);
    AccountDevice &first = addDevice(u"KC"_s);
    QStringList mine;
    for (int i = 0; i < 5; ++i) {
        mine << id(u"mine%1"_s.arg(i));
        newDocument(first.path(mine.last()), {u"mine"_s});
        putOnServer(id(u"theirs%1"_s.arg(i)), {u"theirs"_s}, at(i));
    }
    const QString root = first.root;
    devices.clear();
    const QStringList arguments{root, proxy.address().toString(), identity.http().address().toString(), identityId,
                                u"local"_s};
    for (int kill = 0; kill < 4; ++kill) {
        runAndKill(arguments, root + u"/config"_s, random.bounded(10, 300), proxy);
        for (const QString &name : mine)
            EXPECT_EQ(rowsAt(root + u"/Documents/"_s + name), QStringList{u"mine"_s}) << name.toStdString();
    }
    // The clean pass, on a loaded machine: the store's answers come late, one of them later than a
    // second (a time-out of the devices' requests shorter than that failed the pass part-way).
    AccountDevice &device = addDevice(u"KC"_s, 0, false);
    device.prompt.answer = KSDataChoicePrompt::UseLocalData;
    bool late = false;
    proxy.setHandler([&](const FakeHttpServer::Request &request) {
        if (!request.value(u"list-type"_s).isNull() && !std::exchange(late, true))
            QThread::msleep(1200);
        return route(request);
    });
    logLines.clear();
    device.runPass();
    EXPECT_TRUE(logLines.lines().contains(u"AWS::AWS sync succesfully finished"_s))
        << logLines.lines().join(u'\n').toStdString();
    EXPECT_EQ(device.files(), mine);
    for (const QString &name : mine)
        EXPECT_EQ(serverRows(name), QStringList{u"mine"_s}) << name.toStdString();
    QStringList server = s3.keys();
    EXPECT_EQ(server.size(), mine.size());
}
