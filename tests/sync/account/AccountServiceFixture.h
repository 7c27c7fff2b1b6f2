// The account sync service against the loopback object store, identity service and account
// server: devices (a documents folder, a registry and settings of their own, the real store as
// the data source) signed in to one account, and a proxy in front of the object store that fails
// the request the test chooses.
#pragma once

#include "AccountTestSupport.h"
#include "DocumentFiles.h"

#include "cloudfolder/DeviceDataSource.h"

#include "model/files/KSFileManager.h"
#include "store/KSDocumentManager.h"
#include "store/KSFilesTree.h"
#include "support/FakeIdentityServer.h"
#include "support/FakeS3Server.h"
#include "support/TestEnvironment.h"
#include "sync/KSDataChoicePrompt.h"
#include "sync/KSSynchronizedItems.h"
#include "sync/account/KSAWSService.h"
#include "sync/account/KSAWSUserInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

// The service with its pass steps open to the test, a rename that can be made to fail, and a stop
// right after a pass has listed both sides.
class AccountService : public KSAWSService
{
public:
    using KSAWSService::KSAWSService;
    ~AccountService() override { stopPasses(); }

    std::atomic_int renameFailure = 0;  // an errno, or 0 for the real rename
    // Set before the pass; runs once, on the sync thread, when the pass has listed both sides.
    // The pass goes on once the hook calls the function it is given (from any thread).
    std::function<void(std::function<void()> goOn)> afterListing;

protected:
    int renameFile(const QString &from, const QString &to) override
    {
        return renameFailure ? int(renameFailure) : KSAWSService::renameFile(from, to);
    }
    void chooseAndUseData(std::function<void(bool, const KSError &)> completion) override
    {
        const auto hook = std::exchange(afterListing, nullptr);
        if (!hook) {
            KSAWSService::chooseAndUseData(std::move(completion));
            return;
        }
        hook([this, completion] {
            performLaterOnSyncThread([this, completion] { KSAWSService::chooseAndUseData(completion); });
        });
    }
};

// The answer to the question after a change of account, given by the test.
class AnsweringPrompt : public KSDataChoicePrompt
{
public:
    std::atomic_int answer = UseServerData;
    std::atomic_int asked = 0;
    Choice askWhatDataToUse() override
    {
        ++asked;
        return Choice(answer.load());
    }
};

// The manager's side: the removals of local files are written down ("fileWillBeRemoved <name>"),
// and those of the vetoed names are refused.
class AccountDelegate : public RecordingServiceDelegate
{
public:
    explicit AccountDelegate(Journal *journal)
        : RecordingServiceDelegate(journal)
        , m_journal(journal)
    {
    }
    void veto(const QString &name)
    {
        QMutexLocker locker(&m_mutex);
        m_vetoed.insert(name);
    }
    void sync() override { m_journal->add(QStringLiteral("sync")); }
    std::optional<bool> fileWillBeRemovedService(const QString &path, const QString &) override
    {
        const QString name = QFileInfo(path).fileName();
        m_journal->add(QStringLiteral("fileWillBeRemoved ") + name);
        QMutexLocker locker(&m_mutex);
        return !m_vetoed.contains(name);
    }

private:
    Journal *m_journal;
    QMutex m_mutex;
    QSet<QString> m_vetoed;
};

struct AccountDevice
{
    // fresh: the device's folders start empty; else it takes up what a device of that name left.
    AccountDevice(const QString &name, KSDocumentManager *files, std::shared_ptr<KSAWSStorage> storage,
                  bool fresh = true)
        : root(prepared(TestEnvironment::rootPath() + u'/' + name, fresh))
        , defaults(root + QStringLiteral("/defaults.ini"))
        , source(files, root + QStringLiteral("/Documents"))
        , registry(root + QStringLiteral("/.synchronized"))
    {
        registry.load();
        // A device of the account's passes has synced with it before: no data choice, unless the
        // test asks for one (chooseAgain()).
        if (fresh)
            defaults.setObject(QStringLiteral("account-17"), KSAWSService::latestSuccessfulSyncAccountKey);
        service = std::make_unique<AccountService>(withoutTimer(&defaults), std::move(storage));
        service->setDataChoicePrompt(&prompt);
        service->setRegistry(&registry);
        service->setDataSource(&source);
        service->setDelegate(&delegate);
    }
    ~AccountDevice() { service.reset(); }

    static QString prepared(const QString &root, bool fresh)
    {
        if (fresh)
            QDir(root).removeRecursively();
        QDir().mkpath(root + QStringLiteral("/Documents"));
        return root;
    }

    // The next pass finds the account changed, as after a sign-in on this device.
    void chooseAgain() { defaults.removeObjectForKey(KSAWSService::latestSuccessfulSyncAccountKey); }

    QString folder() const { return root + QStringLiteral("/Documents"); }
    QString path(const QString &name) const { return folder() + u'/' + name; }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QString listName() const { return service->syncedItemsAccountID(); }
    // Name -> recorded date.
    KSSynchronizedItems::ItemList registered() const
    {
        return registry.synchronizedItems(listName()).value_or(KSSynchronizedItems::ItemList());
    }

    // One pass that the manager asks for, to its end; the journal of that pass.
    QStringList runPass()
    {
        journal.clear();
        service->sync(nullptr);
        return waitForTheEndOfThePass();
    }
    // The same, with what another computer does (on the main thread) while the pass stands between
    // its listing and the rest.
    QStringList runPass(const std::function<void()> &afterListing)
    {
        QMutex mutex;
        std::function<void()> goOn;  // guarded by mutex
        service->afterListing = [&](std::function<void()> resume) {
            QMutexLocker locker(&mutex);
            goOn = std::move(resume);
        };
        journal.clear();
        service->sync(nullptr);
        const bool listed = QTest::qWaitFor(
            [&] {
                QMutexLocker locker(&mutex);
                return bool(goOn);
            },
            20000);
        EXPECT_TRUE(listed) << journal.lines().join(u'\n').toStdString();
        if (listed) {
            afterListing();
            QMutexLocker locker(&mutex);
            goOn();
        }
        return waitForTheEndOfThePass();
    }
    QStringList waitForTheEndOfThePass()
    {
        const auto ended = [this] {
            const QStringList lines = journal.lines();
            return lines.contains(QStringLiteral("syncEnded AWS")) || lines.contains(QStringLiteral("syncFailed AWS"));
        };
        EXPECT_TRUE(settle(ended, 20000)) << journal.lines().join(u'\n').toStdString();
        for (int round = 0; round < 4; ++round)
            settle({}, 0);
        return journal.lines();
    }

    QString root;
    KSUserDefaults defaults;
    DeviceDataSource source;
    KSSynchronizedItems registry;
    Journal journal;
    AccountDelegate delegate{&journal};
    AnsweringPrompt prompt;
    std::unique_ptr<AccountService> service;
};

class AccountServiceTest : public AccountServerTest, public DocumentFiles
{
protected:
    using Answer = FakeHttpServer::Answer;

    // Fails requests of the method (of the listing, with listing) once `after` of them went
    // through, and every later one too (Qt may send a dropped request again), until cleared.
    struct Fault
    {
        QByteArray method;
        bool listing = false;
        int after = 0;
        Answer answer;
    };

    void SetUp() override
    {
        AccountServerTest::SetUp();
        identityId = QStringLiteral("us-east-1:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        server.setAnswer(kLoginPath, Answer::reply(QStringLiteral(R"({"IdentityId":"%1","Token":"%2","AccountId":"account-17"})")
                                                       .arg(identityId, kOpenIdToken)
                                                       .toUtf8()));
        setSetting(KSAWSSettings::kObjectStoreEndpointKey, proxy.address().toString());
        setSetting(KSAWSSettings::kIdentityEndpointKey, identity.http().address().toString());
        proxy.setHandler([this](const FakeHttpServer::Request &request) { return route(request); });
        KSLog::setSink([this](const QString &line) {
            log().add(line);
            logLines.add(line);
        });
    }
    void TearDown() override
    {
        devices.clear();
        AccountServerTest::TearDown();
    }
    QStringList secrets() const override
    {
        return AccountServerTest::secrets() << FakeIdentityServer::kSecretKey << FakeIdentityServer::kSessionToken
                                            << "Signature=" << "Credential=";
    }

    std::shared_ptr<KSAWSStorage> makeServiceStorage(int pageSize = 0)
    {
        KSAWSStorage::Environment environment;
        environment.transferTimeoutMs = 2000;
        environment.objectStoreTransferTimeoutMs = objectStoreTimeoutMs;
        environment.objectStorePageSize = pageSize;
        return KSAWSStorage::create("lintavo", "us-east-1:5f1c9e4e-pool", "login.lintavo.example", kBucket, {},
                                    environment);
    }

    // A device signed in to the account through the account server (the first one signs in, the
    // others find the stored credentials).
    AccountDevice &addDevice(const QString &name, int pageSize = 0, bool fresh = true)
    {
        const std::shared_ptr<KSAWSStorage> storage = makeServiceStorage(pageSize);
        if (!storage->isLoggedIn()) {
            Outcomes outcomes;
            storage->logInWithUserInfo(KSAWSUserInfo::uiWithEmail("ann@example.org", kPassword),
                                       outcomes.completion());
            EXPECT_TRUE(outcomes.waitFor(1));
            EXPECT_FALSE(outcomes.errors().value(0)) << outcomes.errors().value(0).localizedDescription.toStdString();
        }
        storage->updateCredentialsProvider();
        devices.push_back(std::make_unique<AccountDevice>(name, files.get(), storage, fresh));
        return *devices.back();
    }

    // An outline of the one row "base" that both devices hold in step: a made it, b took it in.
    QString sharedOutline(AccountDevice &a, AccountDevice &b, const QString &label)
    {
        const QString name = id(label);
        newDocument(a.path(name), {QStringLiteral("base")});
        a.runPass();
        b.runPass();
        EXPECT_EQ(rowsAt(b.path(name)), QStringList{QStringLiteral("base")});
        return name;
    }

    // ---- the proxy ---------------------------------------------------------------------------------
    void fail(const Fault &fault)
    {
        m_fault = fault;
        m_matched = 0;
    }
    void clearFault() { m_fault.reset(); }
    std::optional<Answer> route(const FakeHttpServer::Request &request)
    {
        if (m_fault && request.method == m_fault->method) {
            const bool listing = !request.value(QStringLiteral("list-type")).isNull();
            if (listing == m_fault->listing && ++m_matched > m_fault->after)
                return m_fault->answer;
        }
        return s3.handle(request);
    }
    static Answer serverError()
    {
        return Answer::reply("<Error><Code>InternalError</Code><Message>We encountered an internal error.</Message></Error>",
                             500);
    }

    // A time on whole seconds, two hours ago, and the seconds after it.
    static QDateTime at(int seconds)
    {
        static const qint64 start = QDateTime::currentSecsSinceEpoch() - 7200;
        return QDateTime::fromSecsSinceEpoch(start + seconds, Qt::UTC);
    }
    static QDateTime localDate(const QString &path) { return QFileInfo(path).lastModified().toUTC(); }

    // ---- documents ---------------------------------------------------------------------------------
    // A document file name that says what it stands for: the label padded to an ID's 36 characters.
    static QString id(const QString &label) { return label.leftJustified(36, u'-'); }

    // The folder structure ("struct") as the store writes it, naming the documents.
    void writeStruct(const QString &path, const QStringList &documents, const QDateTime &date = {})
    {
        const KSDocumentInfoPtr tree = factory->createGroup();
        tree->setIsGroup(true);
        for (const QString &name : documents) {
            const KSDocumentInfoPtr document = factory->createDocument();
            document->setID(name);
            document->setTitle(name);
            tree->addChild(document);
        }
        ASSERT_TRUE(KSFilesTree::saveStructFile(tree, nullptr, path));
        if (date.isValid()) {
            ASSERT_TRUE(KSFileManager::instance().setModificationDate(date, path));
        }
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Whether the desktop Trash holds a file with these bytes.
    static bool trashHolds(const QByteArray &bytes)
    {
        const QDir trash(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files"));
        const QStringList names = trash.entryList(QDir::Files | QDir::Hidden);
        return std::any_of(names.cbegin(), names.cend(),
                           [&](const QString &name) { return contents(trash.filePath(name)) == bytes; });
    }

    // ---- the server's side -------------------------------------------------------------------------
    QString key(const QString &name) const { return identityId + u'/' + name; }
    bool onServer(const QString &name) const { return s3.contains(key(name)); }
    // The object's rows, read through a scratch file.
    QStringList serverRows(const QString &name)
    {
        const QString scratch = TestEnvironment::rootPath() + QStringLiteral("/scratch/") + name;
        QDir().mkpath(QFileInfo(scratch).path());
        QFile file(scratch);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(s3.data(key(name)));
        file.close();
        return rowsAt(scratch);
    }
    // Another device's version of a document: new, or the server's with rows added and its
    // version raised.
    QByteArray otherDeviceVersion(const QString &name, const QStringList &rows)
    {
        const QString scratch = TestEnvironment::rootPath() + QStringLiteral("/scratch/") + name;
        QDir().mkpath(QFileInfo(scratch).path());
        QFile::remove(scratch);
        if (onServer(name)) {
            QFile file(scratch);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(s3.data(key(name)));
            file.close();
            for (const QString &row : rows)
                editLocally(scratch, row);
            EXPECT_TRUE(files->incrementFileVersion(scratch, nullptr, false));
        } else {
            newDocument(scratch, rows);
        }
        return contents(scratch);
    }
    // Another device's upload, stored at the date.
    void putOnServer(const QString &name, const QStringList &rows, const QDateTime &date)
    {
        putOnServerAt(name, otherDeviceVersion(name, rows), date);
    }
    void putOnServerAt(const QString &name, const QByteArray &bytes, const QDateTime &date)
    {
        s3.setNow(date);
        s3.putObject(key(name), bytes);
        s3.setNow({});
    }

    inline static const QString kBucket = QStringLiteral("lintavo-bucket");

    // Of the devices' requests to the object store, made from now on: long, since the loopback
    // store answers late on a loaded machine; a test that has it stay silent sets
    // FakeHttpServer::clientTimeoutMs() of its answer first.
    int objectStoreTimeoutMs = FakeHttpServer::kAnswerTimeoutMs;
    QString identityId;
    Journal logLines;
    FakeS3Server s3{kBucket, FakeIdentityServer::kAccessKeyId, FakeIdentityServer::kSecretKey,
                    FakeIdentityServer::kSessionToken};
    FakeIdentityServer identity{[] { return QDateTime::currentDateTimeUtc(); }};
    FakeHttpServer proxy;
    std::vector<std::unique_ptr<AccountDevice>> devices;

private:
    std::optional<Fault> m_fault;
    int m_matched = 0;
};
