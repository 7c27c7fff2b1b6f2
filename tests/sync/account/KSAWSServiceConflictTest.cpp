// Files changed on both sides since the last pass: the server's version is merged into the local
// file and the result goes up; faults on the way leave both sides as they were.

#include "AccountServiceFixture.h"

#include "model/document/DMAppSettings.h"
#include "model/document/DMDocument.h"
#include "model/files/KSFileLocker.h"

using namespace Qt::StringLiterals;

class AccountConflictTest : public AccountServiceTest
{
protected:
    // One document in step on both sides, recorded at at(0).
    QString synced(AccountDevice &device, const QString &label, const QStringList &rows)
    {
        const QString name = id(label);
        newDocument(device.path(name), rows, at(0));
        s3.setNow(at(0));
        s3.putObject(key(name), contents(device.path(name)));
        s3.setNow({});
        device.registry.addModificationDate(name, at(0), device.listName());
        device.registry.save();
        return name;
    }
    // The user renames a row; the store saves.
    void retitle(const QString &path, const QString &from, const QString &to, const QDateTime &date)
    {
        auto doc = load(path);
        ASSERT_TRUE(doc);
        for (const KSTreeItemPtr &row : doc->context()->childItems()) {
            auto titled = std::static_pointer_cast<KSTreeItemWithTitle>(row);
            if (titled->title() == from)
                titled->setTitle(to);
        }
        doc->setModified(true);
        ASSERT_TRUE(files->saveDocumentWithBase(doc, load(path, true)));
        ASSERT_TRUE(KSFileManager::instance().setModificationDate(date, path));
    }
    // Another device's save of the server's copy, edited by the block, uploaded at the date.
    void changeOnServer(const QString &name, const std::function<void(const QString &scratch)> &edit,
                        const QDateTime &date)
    {
        const QString scratch = TestEnvironment::rootPath() + u"/scratch/"_s + name;
        QDir().mkpath(QFileInfo(scratch).path());
        QFile file(scratch);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(s3.data(key(name)));
        file.close();
        edit(scratch);
        ASSERT_TRUE(files->incrementFileVersion(scratch, nullptr, false));
        s3.setNow(date);
        s3.putObject(key(name), contents(scratch));
        s3.setNow({});
    }
    // The settings at the path get the font size and the number of version raises.
    void setSettings(const QString &path, qint64 fontSize, int raises)
    {
        auto settings = std::dynamic_pointer_cast<DMAppSettings>(
            files->loadDocumentFile(QUrl::fromLocalFile(path), kSettings, false));
        if (!settings) {
            settings = std::dynamic_pointer_cast<DMAppSettings>(factory->createAppSettings());
            ASSERT_TRUE(settings);
        }
        settings->setFontSize(fontSize);
        settings->setPath(path);
        settings->setModified(true);
        ASSERT_TRUE(files->saveDocumentWithBase(settings, settings));
        for (int i = 0; i < raises; ++i)
            ASSERT_TRUE(files->incrementFileVersion(path, nullptr, false));
    }
    qint64 fontSize(const QString &path) const
    {
        auto settings = std::dynamic_pointer_cast<DMAppSettings>(
            files->loadDocumentFile(QUrl::fromLocalFile(path), kSettings, false));
        return settings ? settings->fontSize() : -1;
    }
    inline static const QString kSettings = QStringLiteral(".app.settings");

    qint64 version(const QString &path) { return files->itemVersionNumberIsModified(path, nullptr); }
    static QStringList sorted(QStringList rows)
    {
        rows.sort();
        return rows;
    }
    static bool tempCopyLeft(const QString &name) { return QFileInfo::exists(QDir(KSFileManager::tempFolder()).filePath(name)); }
};

// Rows added on both sides and one title changed on both: the merge holds every row and the
// server's title; the version is the higher one plus one, and both sides end with the server's date.
TEST_F(AccountConflictTest, ChangesOnBothSidesAreMergedAndTheServerKeepsATitleBothChanged)
{
    AccountDevice &device = addDevice(u"C"_s);
    const QString name = synced(device, u"both"_s, {u"a"_s, u"b"_s});
    editLocally(device.path(name), u"local row"_s);
    retitle(device.path(name), u"a"_s, u"a here"_s, at(60));
    changeOnServer(
        name,
        [this](const QString &scratch) {
            editLocally(scratch, u"server row"_s);
            retitle(scratch, u"a"_s, u"a there"_s, at(0));
            // A second save there: the server's copy is the newer version.
            editLocally(scratch, u"server row 2"_s);
            ASSERT_TRUE(files->incrementFileVersion(scratch, nullptr, false));
        },
        at(120));
    const qint64 local = version(device.path(name));
    const qint64 server = version(TestEnvironment::rootPath() + u"/scratch/"_s + name);
    ASSERT_GT(server, local);

    const QStringList journal = device.runPass();
    EXPECT_TRUE(journal.contains(u"syncEnded AWS"_s));
    EXPECT_TRUE(journal.contains(u"changesInDocumentFolder AWS"_s));
    const QStringList merged = rowsAt(device.path(name));
    EXPECT_EQ(sorted(merged), (QStringList{u"a there"_s, u"b"_s, u"local row"_s, u"server row"_s, u"server row 2"_s}));
    EXPECT_EQ(serverRows(name), merged);
    EXPECT_EQ(version(device.path(name)), server + 1);
    const QDateTime serverDate = s3.lastModified(key(name)).addMSecs(-s3.lastModified(key(name)).time().msec());
    EXPECT_EQ(localDate(device.path(name)), serverDate);
    EXPECT_EQ(device.registered().value(name), serverDate);
    EXPECT_FALSE(tempCopyLeft(name));
    // The merge is the file's new base: the next conflict starts from it.
    EXPECT_EQ(rows(load(device.path(name), true)), merged);
    EXPECT_EQ(device.runPass().filter(u"changesInDocumentFolder"_s), QStringList());
}

// The server's copy was synced by another device after a change of its own, so it carries a newer
// base: the older, local base is the common ancestor, and the server's earlier row is not taken
// for one the local side deleted.
TEST_F(AccountConflictTest, TheLowerNumberedOfTheTwoBasesIsTheAncestor)
{
    AccountDevice &device = addDevice(u"B"_s);
    const QString name = synced(device, u"bases"_s, {u"a"_s});
    editLocally(device.path(name), u"here"_s, at(60));
    changeOnServer(
        name,
        [this](const QString &scratch) {
            editLocally(scratch, u"there 1"_s);
            ASSERT_TRUE(files->incrementFileVersion(scratch, nullptr, false));
            auto doc = load(scratch);
            doc->setModified(true);
            ASSERT_TRUE(files->saveDocumentWithBase(doc, load(scratch)));  // synced there: its own base
            editLocally(scratch, u"there 2"_s);
        },
        at(120));
    const qint64 ancestor = load(device.path(name), true)->versionNumber();
    ASSERT_GT(load(TestEnvironment::rootPath() + u"/scratch/"_s + name, true)->versionNumber(), ancestor);

    device.runPass();
    EXPECT_EQ(sorted(rowsAt(device.path(name))), (QStringList{u"a"_s, u"here"_s, u"there 1"_s, u"there 2"_s}));
    EXPECT_EQ(serverRows(name), rowsAt(device.path(name)));
    EXPECT_TRUE(logLines.lines().contains(u"SYNC_EXT::Loaded base version for sb/cl conflict (%1): %2"_s.arg(ancestor).arg(name)));
}

// The settings are never merged: the higher version wins whole, the server's on equal numbers.
TEST_F(AccountConflictTest, SettingsChangedOnBothSidesAreTakenWholeFromTheHigherVersion)
{
    struct Case
    {
        const char *label;
        int localRaises, serverRaises;
        qint64 winner;
    };
    int round = 0;
    for (const Case &c : {Case{"local higher", 2, 1, 12}, Case{"server higher", 1, 2, 20}, Case{"equal", 1, 1, 20}}) {
        devices.clear();
        s3.removeObject(key(kSettings));
        AccountDevice &device = addDevice(u"T%1"_s.arg(++round));
        const QString path = device.path(kSettings);
        setSettings(path, 10, 0);
        ASSERT_TRUE(KSFileManager::instance().setModificationDate(at(0), path));
        s3.setNow(at(0));
        s3.putObject(key(kSettings), contents(path));
        s3.setNow({});
        device.registry.addModificationDate(kSettings, at(0), device.listName());
        device.registry.save();
        setSettings(path, 12, c.localRaises);
        ASSERT_TRUE(KSFileManager::instance().setModificationDate(at(60), path));
        changeOnServer(kSettings, [&](const QString &scratch) { setSettings(scratch, 20, c.serverRaises - 1); }, at(120));
        const qint64 top = std::max(version(path), version(TestEnvironment::rootPath() + u"/scratch/"_s + kSettings));

        device.runPass();
        EXPECT_EQ(fontSize(path), c.winner) << c.label;
        EXPECT_EQ(version(path), top + 1) << c.label;
        EXPECT_EQ(contents(path), s3.data(key(kSettings))) << c.label;
    }
}

// Equal trees with different dates: the server's content is written back with a raised version and
// uploaded, so that both sides carry one date again.
TEST_F(AccountConflictTest, VersionsEqualAsTreesAreWrittenBackRaisedAndUploaded)
{
    AccountDevice &device = addDevice(u"E"_s);
    const QString name = synced(device, u"equal"_s, {u"a"_s});
    ASSERT_TRUE(KSFileManager::instance().setModificationDate(at(60), device.path(name)));
    changeOnServer(name, [](const QString &) {}, at(120));
    const qint64 before = std::max(version(device.path(name)),
                                   version(TestEnvironment::rootPath() + u"/scratch/"_s + name));
    device.runPass();
    EXPECT_EQ(rowsAt(device.path(name)), QStringList{u"a"_s});
    EXPECT_EQ(version(device.path(name)), before + 1);
    EXPECT_EQ(contents(device.path(name)), s3.data(key(name)));
    EXPECT_EQ(device.registered().value(name), localDate(device.path(name)));
}

// A fault while the server's version comes down or the merge goes up, in each form: the pass ends,
// the local file keeps its own change, the lock is free, no copy is left in the temporary folder,
// and the next pass merges.
TEST_F(AccountConflictTest, AFaultDuringAMergeLosesNothingAndTheNextPassMerges)
{
    const QList<QPair<const char *, QByteArray>> steps = {{"download", "GET"}, {"upload", "PUT"}};
    const QList<QPair<const char *, Answer>> answers = {
        {"500", serverError()}, {"dropped", Answer::drop()}, {"silence", Answer::silence()}};
    int round = 0;
    for (const auto &[step, method] : steps) {
        for (const auto &[kind, answer] : answers) {
            const std::string label = std::string(step) + " / " + kind;
            devices.clear();
            objectStoreTimeoutMs = FakeHttpServer::clientTimeoutMs(answer);
            AccountDevice &device = addDevice(u"M%1"_s.arg(++round));
            const QString name = synced(device, u"fault%1"_s.arg(round), {u"a"_s});
            editLocally(device.path(name), u"here"_s, at(60));
            changeOnServer(name, [this](const QString &scratch) { editLocally(scratch, u"there"_s); }, at(120));

            fail({method, false, 0, answer});
            const QStringList journal = device.runPass();
            clearFault();
            EXPECT_TRUE(journal.contains(u"syncEnded AWS"_s)) << label;
            EXPECT_TRUE(rowsAt(device.path(name)).contains(u"here"_s)) << label;
            EXPECT_TRUE(serverRows(name).contains(u"there"_s)) << label;
            EXPECT_FALSE(KSFileLocker::instance().isFileLocked(device.path(name))) << label;
            EXPECT_FALSE(tempCopyLeft(name)) << label;
            EXPECT_EQ(device.registered().value(name), at(0)) << label;

            device.runPass();
            EXPECT_EQ(sorted(rowsAt(device.path(name))), (QStringList{u"a"_s, u"here"_s, u"there"_s})) << label;
            EXPECT_EQ(serverRows(name), rowsAt(device.path(name))) << label;
            EXPECT_EQ(device.registered().value(name), localDate(device.path(name))) << label;
        }
    }
}

// Another computer's upload lands between this computer's look at the object and its PUT. The PUT
// names the version it may replace ("If-Match", or "If-None-Match: *" for a file that the listing
// did not have), the store refuses it (412), nothing is overwritten, the pass goes on, and the
// next pass merges the two. A refusal for another conditional write of the key under way (409
// ConditionalRequestConflict) is taken the same way.
TEST_F(AccountConflictTest, AnUploadThatTheStoreRefusesForAnotherVersionIsMergedByTheNextPass)
{
    enum Case { Listed, New, WriteUnderWay };
    for (const Case kind : {Listed, New, WriteUnderWay}) {
        SCOPED_TRACE(int(kind));
        devices.clear();
        AccountDevice &device = addDevice(u"U%1"_s.arg(int(kind)));
        const QString name = id(u"doc%1"_s.arg(int(kind)));
        QStringList expected{u"here"_s};
        if (kind == New) {
            newDocument(device.path(name), {u"here"_s});
        } else {
            synced(device, u"doc%1"_s.arg(int(kind)), {u"base"_s});
            editLocally(device.path(name), u"here"_s, at(60));
            expected << u"base"_s;
        }
        const QByteArray seen = s3.etag(key(name));
        const QByteArray server = kind == WriteUnderWay ? s3.data(key(name)) : otherDeviceVersion(name, {u"there"_s});
        if (kind != WriteUnderWay)
            expected << u"there"_s;
        QList<FakeHttpServer::Request> puts;
        proxy.setHandler([&](const FakeHttpServer::Request &request) -> std::optional<Answer> {
            if (request.method != "PUT" || !request.path.endsWith(name) || !puts.isEmpty())
                return route(request);
            puts << request;
            if (kind == WriteUnderWay) {
                return Answer::reply("<Error><Code>ConditionalRequestConflict</Code><Message>A conflicting "
                                     "conditional operation is currently in progress.</Message></Error>",
                                     409);
            }
            putOnServerAt(name, server, at(90));
            return route(request);
        });

        const QStringList journal = device.runPass();
        EXPECT_TRUE(journal.contains(u"syncEnded AWS"_s));
        EXPECT_TRUE(logLines.lines().contains(u"AWS::AWS sync succesfully finished"_s));
        EXPECT_TRUE(logLines.lines().contains(
            u"AWS::Another version of the file reached the server first; the next pass merges the two: "_s + name));
        ASSERT_EQ(puts.size(), 1);
        EXPECT_EQ(puts[0].header("If-Match"), kind == New ? QByteArray() : seen);
        EXPECT_EQ(puts[0].header("If-None-Match"), kind == New ? "*" : QByteArray());
        EXPECT_EQ(s3.data(key(name)), server);
        EXPECT_TRUE(rowsAt(device.path(name)).contains(u"here"_s));

        device.runPass();
        EXPECT_EQ(sorted(rowsAt(device.path(name))), sorted(expected));
        EXPECT_EQ(serverRows(name), rowsAt(device.path(name)));
        EXPECT_EQ(device.registered().value(name), localDate(device.path(name)));
        EXPECT_EQ(device.registry.eTagOfItemForService(name, device.listName()), s3.etag(key(name)));
    }
}
