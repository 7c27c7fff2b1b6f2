// The per-user object store against a loopback object store and identity service: the file
// operations, the listing over pages, the temporary credentials, and the faults of a server.

#include "AccountTestSupport.h"

#include "sync/KSSyncLimits.h"
#include "sync/account/KSAWSErrorDomain.h"
#include "sync/account/KSNetworkThread.h"
#include "sync/account/KSS3Client.h"

#include "foundation/system/KSPaths.h"
#include "support/FakeIdentityServer.h"
#include "support/FakeS3Server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using Answer = FakeHttpServer::Answer;

const QString kBucket = QStringLiteral("lintavo-bucket");
const QString kIdentity = QStringLiteral("us-east-1:identity-1");
// Object keys start with the identity id and a slash, so the user's file Plan.lntv has the key
// us-east-1:identity-1/Plan.lntv.
const QString kUserPrefix = kIdentity + QLatin1Char('/');

// How one operation ended: what its completion got (or that the no-changes block ran), and on
// which thread.
struct Ending
{
    KSError error;
    QDateTime date;
    // An optional, so that an object of zero bytes, which does bring information, can be told from
    // a failure, which brings none.
    std::optional<KSAWSStorage::DownloadInfo> info;
    std::optional<KSAWSStorage::FileListing> listing;
    bool noChanges = false;
    QThread *thread = nullptr;
};

// Gathers the results of callbacks that run on another thread while the test thread polls all().
// The callbacks it hands out hold a plain pointer to this object, so it has to live until they
// have run.
class Endings
{
public:
    void add(Ending ending)
    {
        // Taken inside the callback, so it is the thread that delivers the result, not the one
        // that started the operation.
        ending.thread = QThread::currentThread();
        QMutexLocker locker(&m_mutex);
        m_endings << ending;
    }
    QList<Ending> all() const
    {
        QMutexLocker locker(&m_mutex);
        return m_endings;
    }
    KSAWSStorage::Completion completion()
    {
        return [this](const KSError &error) { add({error}); };
    }
    KSAWSStorage::DownloadCompletion downloadCompletion()
    {
        return [this](const KSError &error, const auto &info) { add({error, {}, info}); };
    }
    KSAWSStorage::NoChangesBlock noChanges()
    {
        return [this] { add({{}, {}, {}, {}, true}); };
    }

private:
    mutable QMutex m_mutex;
    QList<Ending> m_endings;
};

// Joins the account server fixture with two loopback servers: the identity service hands out
// temporary keys, and the object store is set up with the same keys. Tests start an operation
// through run or list, then look both at its ending and at the requests the servers took in.
class KSAWSStorageObjectStoreTest : public AccountServerTest
{
protected:
    void SetUp() override
    {
        AccountServerTest::SetUp();
        callbacksThread.start();
        setSetting(KSAWSSettings::kObjectStoreEndpointKey, s3.http().address().toString());
        setSetting(KSAWSSettings::kIdentityEndpointKey, identity.http().address().toString());
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        // The thread's event loop has to end and be waited for here, because destroying a QThread
        // that still runs aborts the program.
        callbacksThread.quit();
        callbacksThread.wait();
        AccountServerTest::TearDown();
    }

    QStringList secrets() const override
    {
        return AccountServerTest::secrets()
            << FakeIdentityServer::kSecretKey << FakeIdentityServer::kSessionToken << "Signature=" << "Credential=";
    }

    // A signed-in storage whose results go to the callbacks thread.
    std::shared_ptr<KSAWSStorage> signedInStorage(int pageSize = 0)
    {
        // Some tests call this once per case, and each call has to start with no stored item left
        // from the case before.
        store().deleteSecret(kCredentialsService, "Account");
        KSAWSStorage::Environment environment;
        environment.now = [this] { return now(); };
        environment.transferTimeoutMs = FakeHttpServer::kAnswerTimeoutMs;
        // Copied when the storage is made, so a test that wants another timeout sets
        // transferTimeoutMs before it calls this.
        environment.objectStoreTransferTimeoutMs = transferTimeoutMs;
        environment.objectStorePageSize = pageSize;
        auto storage = KSAWSStorage::create("lintavo", "us-east-1:5f1c9e4e-pool", "login.lintavo.example", kBucket,
                                            {}, environment);
        EXPECT_TRUE(storage->setCurrentCredentials(signedIn()));
        storage->updateCredentialsProvider();
        storage->setCallbacksThread(&callbacksThread);
        return storage;
    }

    // Runs the operation and waits until it has ended once; fails when it ends again soon after
    // or not on the callbacks thread.
    Ending run(const std::function<void(Endings &)> &operation)
    {
        Endings endings;
        operation(endings);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !endings.all().isEmpty(); }, 5000));
        // A second ending would come soon after the first, so 20 milliseconds more are given to it
        // before the count is checked.
        QTest::qWait(20);
        const QList<Ending> all = endings.all();
        EXPECT_EQ(all.size(), 1);
        if (all.isEmpty())
            return {};
        EXPECT_EQ(all.first().thread, &callbacksThread);
        return all.first();
    }

    QString localFile(const QString &name, const QByteArray &data)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // The marker text keeps a file that cannot be opened apart from an empty one, which gives
        // an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    // The listing of the folder, or the error it failed with.
    Ending list(KSAWSStorage &storage, const QString &folder)
    {
        return run([&](Endings &endings) {
            storage.filesInFolder(folder, [&endings](const KSError &error, const auto &listing) {
                endings.add({error, {}, {}, listing});
            });
        });
    }

    // A thread of its own, so that run can tell a result delivered there from one delivered on the
    // test's thread or the network thread.
    QThread callbacksThread;
    QTemporaryDir folder;
    // Set up with the key id, secret key and session token that the identity service gives out, so
    // the storage has to fetch those before its requests can match.
    FakeS3Server s3{kBucket, FakeIdentityServer::kAccessKeyId, FakeIdentityServer::kSecretKey,
                    FakeIdentityServer::kSessionToken};
    // Reads the fixture's clock, so the expiry of the credentials it issues is measured on the
    // same time line as the storage's own time.
    FakeIdentityServer identity{[this] { return now(); }};
};

// A store's last change with milliseconds, as its listings show it.
const QDateTime kStoredAt(QDate(2024, 3, 1), QTime(8, 30, 15, 734), Qt::UTC);
// HTTP dates carry no fraction, so 08:30:15.734 reads back as 08:30:15; dates from listings are
// cut to the same value.
const QDateTime kStoredAtSeconds(QDate(2024, 3, 1), QTime(8, 30, 15), Qt::UTC);

}  // namespace

TEST_F(KSAWSStorageObjectStoreTest, UploadDateDownloadAndDeleteGoThroughTheUsersFolder)
{
    const auto storage = signedInStorage();
    s3.setNow(kStoredAt);
    const QString source = localFile("source.lntv", "<outline>one</outline>");

    EXPECT_FALSE(run([&](Endings &e) { storage->uploadFile(source, "Plan.lntv", e.completion()); }).error);
    EXPECT_EQ(s3.keys(), QStringList{kUserPrefix + "Plan.lntv"});
    EXPECT_EQ(s3.data(kUserPrefix + "Plan.lntv"), "<outline>one</outline>");

    const Ending date = run([&](Endings &e) {
        storage->fileModificationDate(
            "Plan.lntv", [&e](const KSError &error, const QDateTime &date, const QByteArray &) { e.add({error, date}); });
    });
    EXPECT_FALSE(date.error);
    EXPECT_EQ(date.date, kStoredAtSeconds);

    // Changed (no date, or an earlier one): the file arrives with the object's date.
    const QString target = folder.filePath("Plan.lntv");
    for (const std::optional<QDateTime> &since : {std::optional<QDateTime>(), std::optional(kStoredAtSeconds.addSecs(-1))}) {
        // The local file goes first, so the contents checked below can only come from this
        // download.
        QFile::remove(target);
        const Ending download = run([&](Endings &e) {
            storage->downloadFileIfChanged("Plan.lntv", target, since,
                                                                                 e.downloadCompletion(), e.noChanges());
        });
        EXPECT_FALSE(download.error);
        ASSERT_TRUE(download.info);
        EXPECT_EQ(download.info->modificationDate, kStoredAtSeconds);
        EXPECT_EQ(contents(target), "<outline>one</outline>");
    }

    // Unchanged since a date at or after its last change: only the no-changes block, the local
    // file as it was.
    localFile("Plan.lntv", "local");
    // The first date equals the object's date cut to seconds. The store was given 08:30:15.734,
    // yet the object has to count as unchanged since 08:30:15, or a caller that passes back the
    // date it received would fetch the file anew each time.
    for (const QDateTime &since : {kStoredAtSeconds, kStoredAtSeconds.addSecs(60)}) {
        const Ending unchanged = run([&](Endings &e) {
            storage->downloadFileIfChanged("Plan.lntv", target, since,
                                                                                 e.downloadCompletion(), e.noChanges());
        });
        EXPECT_TRUE(unchanged.noChanges);
        EXPECT_EQ(contents(target), "local");
    }

    EXPECT_FALSE(run([&](Endings &e) { storage->deleteFileWithCompletion("Plan.lntv", e.completion()); }).error);
    EXPECT_TRUE(s3.keys().isEmpty());

    // A missing object: error 13, no information, the local file untouched.
    const Ending missing = run([&](Endings &e) {
        storage->downloadFile("Plan.lntv", target, e.downloadCompletion());
    });
    EXPECT_TRUE(isKSAWSError(missing.error, KSAWSErrorNoData));
    EXPECT_FALSE(missing.info);
    EXPECT_EQ(contents(target), "local");
}

// A deletion of the version with an ETag: that version goes, with "If-Match" signed and sent;
// another version stays (a version conflict); an object gone already counts as deleted.
TEST_F(KSAWSStorageObjectStoreTest, AConditionalDeletionRemovesOnlyTheVersionItNames)
{
    const auto storage = signedInStorage();
    const QString key = kUserPrefix + "Plan.lntv";
    s3.putObject(key, "<outline>one</outline>");
    const QByteArray seen = s3.etag(key);
    enum Case { Named, Another, Gone };
    // The order matters: Another replaces the text, so the tag no longer fits; Named puts the
    // first text back, whose tag is the same again because it is derived from the content; Gone
    // relies on Named having removed the object.
    for (const Case kind : {Another, Named, Gone}) {
        SCOPED_TRACE(int(kind));
        if (kind == Another)
            s3.putObject(key, "<outline>two</outline>");
        else if (kind == Named)
            s3.putObject(key, "<outline>one</outline>");
        const qsizetype before = s3.http().requests().size();
        const Ending ending = run([&](Endings &e) {
            storage->deleteFileWithCompletion("Plan.lntv", KSAWSStorage::Precondition::matching(seen), e.completion());
        });
        if (kind == Another)
            EXPECT_TRUE(isKSAWSClientError(ending.error, KSAWSClientErrorVersionConflict));
        else
            EXPECT_FALSE(ending.error) << ending.error.localizedDescription.toStdString();
        EXPECT_EQ(s3.contains(key), kind == Another);
        QList<QByteArray> deletes;
        for (const FakeHttpServer::Request &request : s3.http().requests().mid(before)) {
            if (request.method == "DELETE")
                deletes << request.header("If-Match");
        }
        // Only Named sends a DELETE. For a changed or missing object the storage finds out by
        // another request first and sends none, so in those cases it does not rely on the store to
        // compare the tag.
        EXPECT_EQ(deletes, kind == Named ? QList<QByteArray>{seen} : QList<QByteArray>());
    }
    EXPECT_EQ(s3.refusedRequests(), 0);
}

TEST_F(KSAWSStorageObjectStoreTest, AnEmptyObjectIsAChangeAndTheByteVariantsCarryTheBytes)
{
    const auto storage = signedInStorage();
    s3.putObject(kUserPrefix + "Empty.lntv", {});
    // The old text makes a target left alone show up: the check needs an empty file, neither "old"
    // nor "(missing)".
    const QString target = localFile("Empty.lntv", "old");
    const Ending empty = run([&](Endings &e) {
        storage->downloadFile("Empty.lntv", target, e.downloadCompletion());
    });
    EXPECT_FALSE(empty.error);
    EXPECT_TRUE(empty.info);
    EXPECT_EQ(contents(target), QByteArray());

    EXPECT_FALSE(run([&](Endings &e) { storage->uploadData("bytes", "Data.lntv", e.completion()); })
                     .error);
    EXPECT_EQ(s3.data(kUserPrefix + "Data.lntv"), "bytes");
    const Ending bytes = run([&](Endings &e) { storage->downloadData("Data.lntv", e.downloadCompletion()); });
    ASSERT_TRUE(bytes.info);
    EXPECT_EQ(bytes.info->data, "bytes");
    // The temporary files are gone.
    EXPECT_TRUE(QDir(KSPaths::temporaryPath()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(KSAWSStorageObjectStoreTest, AListingHoldsTheFolderOwnFilesInWholeSecondsWithTheirETagsAndSizes)
{
    const auto storage = signedInStorage();
    s3.setNow(kStoredAt);
    // Each object's data is its own key, so the sizes can be worked out: a.lntv holds 6 bytes,
    // sub/c.lntv 10. The key folder/ is a bare folder entry and must not be listed as a file.
    for (const char *key : {"a.lntv", "b.lntv", "sub/c.lntv", "sub/deeper/d.lntv", "folder/"})
        s3.putObject(kUserPrefix + key, key);
    s3.putObject("us-east-1:identity-2/other.lntv", "x");

    const auto file = [&](const QString &name) {
        const QString key = kUserPrefix + name;
        return KSAWSStorage::ListedFile{kStoredAtSeconds, s3.etag(key), s3.data(key).size()};
    };
    // The quotation marks are part of the tag, as HTTP defines an ETag, so the value can go into
    // If-Match unchanged.
    EXPECT_EQ(file("a.lntv").etag, '"' + QCryptographicHash::hash("a.lntv", QCryptographicHash::Md5).toHex() + '"');
    const KSAWSStorage::FileListing own{{"a.lntv", file("a.lntv")}, {"b.lntv", file("b.lntv")}};
    // Both names mean the user's top folder. The empty string is not a null one: a null folder is
    // refused as a missing parameter in a later test.
    for (const char *name : {"/", ""}) {
        const Ending listed = list(*storage, name);
        EXPECT_FALSE(listed.error);
        EXPECT_EQ(listed.listing, own) << name;
    }
    // Names are relative to the folder asked for, so the key ending in sub/c.lntv comes back as
    // c.lntv, and sub/deeper/d.lntv is left out.
    const Ending sub = list(*storage, "sub");
    EXPECT_EQ(sub.listing, (KSAWSStorage::FileListing{{"c.lntv", file("sub/c.lntv")}}));
}

TEST_F(KSAWSStorageObjectStoreTest, AListingOfManyPagesHoldsEveryFile)
{
    // Two entries to a page: seven files and one sub-folder make eight entries, thus the four
    // pages expected below.
    const auto storage = signedInStorage(2);
    KSAWSStorage::FileListing expected;
    for (int i = 0; i < 7; ++i) {
        const QString name = QStringLiteral("Outline %1.lntv").arg(i);
        s3.setNow(kStoredAt.addSecs(i));
        s3.putObject(kUserPrefix + name, "x");
        expected.insert(name, {kStoredAtSeconds.addSecs(i), s3.etag(kUserPrefix + name), 1});
    }
    s3.putObject(kUserPrefix + "sub/e.lntv", "x");  // a sub-folder takes a place on a page too

    const Ending listed = list(*storage, "/");
    EXPECT_FALSE(listed.error);
    EXPECT_EQ(listed.listing, expected);
    QList<FakeHttpServer::Request> pages;
    for (const FakeHttpServer::Request &request : s3.http().requests()) {
        if (request.value("list-type") == "2")
            pages << request;
    }
    ASSERT_EQ(pages.size(), 4);
    EXPECT_EQ(pages.first().value("max-keys"), "2");
    EXPECT_TRUE(pages.first().value("continuation-token").isNull());
    EXPECT_FALSE(pages.last().value("continuation-token").isEmpty());
}

TEST_F(KSAWSStorageObjectStoreTest, CredentialsAreKeptUntilShortlyBeforeTheyExpire)
{
    const auto storage = signedInStorage();
    // Set before the first listing, because credentials are fetched when an operation first needs
    // them.
    identity.setLifetimeSeconds(3600);
    EXPECT_FALSE(list(*storage, "/").error);
    EXPECT_FALSE(list(*storage, "/").error);
    EXPECT_EQ(identity.credentialsIssued(), 1);
    // Presented with the account server's token under the developer login; the e-mail stays home.
    EXPECT_EQ(identity.lastIdentityId(), kIdentity);
    EXPECT_EQ(identity.lastToken(), kOpenIdToken);
    EXPECT_FALSE(identity.lastBody().contains("ann@example.org"));
    EXPECT_FALSE(identity.lastBody().contains("login.lintavo.example"));

    // 3000 of the 3600 seconds have gone and 600 are left, more than the five-minute margin, so
    // the kept credentials serve again.
    advance(3000);
    EXPECT_FALSE(list(*storage, "/").error);
    EXPECT_EQ(identity.credentialsIssued(), 1);
    // Now 3400 seconds have gone; the 200 left are fewer than 300, and the next listing fetches
    // new credentials although the old ones have not run out.
    advance(400);  // within five minutes of their expiry
    EXPECT_FALSE(list(*storage, "/").error);
    EXPECT_EQ(identity.credentialsIssued(), 2);
    EXPECT_EQ(s3.refusedRequests(), 0);
    EXPECT_TRUE(requestsFor(kLoginPath).isEmpty());  // the sign-in token was still current
}

TEST_F(KSAWSStorageObjectStoreTest, AnExpiredSignInTokenIsRenewedBeforeCredentialsAreAskedFor)
{
    // The answer carries a different token, so the last token the identity service saw shows
    // whether the renewal came first.
    server.setAnswer(kLoginPath, Answer::reply(
        R"({"IdentityId":"us-east-1:identity-1","Token":"open-id-token-2","AccountId":"account-17"})"));
    const auto storage = signedInStorage();
    // 82800 seconds are 23 hours, which is past the point where the storage still uses the token
    // it signed in with.
    advance(82800);
    EXPECT_FALSE(list(*storage, "/").error);
    EXPECT_EQ(requestsFor(kLoginPath).size(), 1);
    EXPECT_EQ(identity.lastToken(), "open-id-token-2");
}

TEST_F(KSAWSStorageObjectStoreTest, SignedOutEveryOperationFailsBeforeAnythingIsSent)
{
    const auto storage = signedInStorage();
    EXPECT_FALSE(list(*storage, "/").error);  // credentials are kept
    // The kept credentials have not run out, so only the sign-out can stop the operations that
    // follow.
    storage->logout();
    const qsizetype sent = s3.http().requests().size();
    // The file has to exist: a missing one is reported as a missing parameter before the sign-in
    // is looked at.
    const QString source = localFile("source.lntv", "x");
    const QList<std::function<void(Endings &)>> operations = {
        [&](Endings &e) { storage->uploadFile(source, "a.lntv", e.completion()); },
        [&](Endings &e) { storage->downloadFile("a.lntv", folder.filePath("a"), e.downloadCompletion()); },
        [&](Endings &e) { storage->deleteFileWithCompletion("a.lntv", e.completion()); },
        [&](Endings &e) {
            storage->fileModificationDate(
                "a.lntv", [&e](const KSError &error, const QDateTime &, const QByteArray &) { e.add({error}); });
        },
        [&](Endings &e) {
            storage->filesInFolder("/", [&e](const KSError &error, const auto &) { e.add({error}); });
        },
    };
    for (const auto &operation : operations)
        EXPECT_TRUE(isKSAWSError(run(operation).error, KSAWSErrorNotLoggedIn));
    EXPECT_EQ(s3.http().requests().size(), sent);
    EXPECT_EQ(identity.credentialsIssued(), 1);
}

TEST_F(KSAWSStorageObjectStoreTest, ArgumentAndSignInErrorsArriveAfterTheCallReturned)
{
    // The callbacks thread is this one here: an error delivered during the call would be seen.
    auto storage = signedInStorage();
    storage->setCallbacksThread(nullptr);
    // No event is handled between the calls below, so a queued result arrives once qWaitFor runs
    // the event loop, after this has become true. One delivered during a call meets the
    // expectation in record while this is still false.
    bool returned = false;
    QList<KSError> errors;
    const auto record = [&](const KSError &error) {
        EXPECT_TRUE(returned);
        errors << error;
    };
    storage->uploadFile(folder.filePath("missing"), "a.lntv", record);
    storage->uploadFile(localFile("a", "x"), "", record);
    storage->downloadFile("", "/tmp/x", [&](const KSError &error, const auto &) { record(error); });
    storage->deleteFileWithCompletion("", record);
    // A null folder, unlike the empty string, names no folder at all.
    storage->filesInFolder({}, [&](const KSError &error, const auto &) { record(error); });
    storage->logout();
    storage->uploadFile(folder.filePath("missing"), "a.lntv", record);                  // 12 before 5
    storage->uploadFile(localFile("b", "x"), "b.lntv", record);
    returned = true;
    // Five calls were made before the sign-out and two after it. The checks below rely on results
    // arriving in the order of the calls: six argument errors, then the sign-in error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.size() == 7; }));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(isKSAWSError(errors.at(i), KSAWSErrorMissingParameters)) << i;
    EXPECT_EQ(errors.first().localizedDescription, "Invalid operation parameters.");
    EXPECT_TRUE(isKSAWSError(errors.last(), KSAWSErrorNotLoggedIn));
    EXPECT_TRUE(s3.http().requests().isEmpty());
}

TEST_F(KSAWSStorageObjectStoreTest, ServerFaultsEndOnceWithAnError)
{
    // The header announces one byte more than the limit while the body is only the opening tag, so
    // the storage has to end on the header and cannot wait for the rest.
    const auto tooLargePage = [](const QByteArray &start) {
        Answer answer = Answer::reply(start);
        answer.headers = {{"Content-Length", QByteArray::number(KSNetworkThread::kMaxAnswerBytes + 1)}};
        return answer;
    };
    const QByteArray page = R"(<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">)";
    const struct
    {
        const char *name;
        Answer answer;
        // Either the HTTP status, such as 500, or one of the client's own codes. An empty text in
        // the next field leaves the description unchecked.
        qint64 code;
        QString text;
    } faults[] = {
        {"500 with an error document",
         Answer::reply("<Error><Code>InternalError</Code><Message>We encountered an internal error.</Message></Error>",
                       500),
         500, "InternalError: We encountered an internal error."},
        {"500 without one", Answer::reply("", 500), 500, "HTTP 500"},
        {"malformed XML", Answer::reply(page + "<Contents><Key>a</Key>"), KSAWSClientErrorMalformedAnswer, {}},
        {"not a listing", Answer::reply("<html/>"), KSAWSClientErrorMalformedAnswer, {}},
        {"truncated without a token", Answer::reply(page + "<IsTruncated>true</IsTruncated></ListBucketResult>"),
         KSAWSClientErrorIncompleteListing, {}},
        // A page beyond any listing of a user's documents is cut off when it is announced, never
        // waited for.
        {"a page larger than any answer", tooLargePage(page), KSAWSClientErrorTooLarge, {}},
        {"a page larger than any answer, sent whole",
         Answer::reply(page + QByteArray(KSNetworkThread::kMaxAnswerBytes + 1000, ' ')), KSAWSClientErrorTooLarge, {}},
        {"a dropped connection", Answer::drop(), KSAWSClientErrorNoAnswer, {}},
        {"silence", Answer::silence(), KSAWSClientErrorTimedOut, {}},
    };
    for (const auto &fault : faults) {
        SCOPED_TRACE(fault.name);
        // Set before the storage is made, which copies the value. The time is chosen to suit the
        // answer, since silence ends only by running into it.
        transferTimeoutMs = FakeHttpServer::clientTimeoutMs(fault.answer);
        const auto storage = signedInStorage();
        s3.http().setAnswer("/" + kBucket, fault.answer);
        const Ending listed = list(*storage, "/");
        EXPECT_EQ(listed.error.domain, KSAWSClientErrorDomain);
        EXPECT_EQ(listed.error.code, fault.code);
        if (!fault.text.isEmpty()) {
            EXPECT_EQ(listed.error.localizedDescription, fault.text);
        }
        // No listing comes with the error, so a caller cannot take files missing from a broken
        // answer for deleted ones.
        EXPECT_FALSE(listed.listing);
    }
}

// Continuation tokens that come round again, or that never end, end the listing with an error
// after a bounded number of pages.
TEST_F(KSAWSStorageObjectStoreTest, AListingThatNeverEndsFailsAfterABoundedNumberOfPages)
{
    // Builds a well-formed page that says there is more. The token serves as both the file's name
    // and the pointer to the next page.
    const auto page = [](const QByteArray &token) {
        return Answer::reply(R"(<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">)"
                             "<Contents><Key>" + kUserPrefix.toUtf8() + token + "</Key><LastModified>2024-03-01T08:30:15.000Z"
                             "</LastModified></Contents><IsTruncated>true</IsTruncated><NextContinuationToken>" + token
                             + "</NextContinuationToken></ListBucketResult>");
    };
    const struct
    {
        const char *name;
        QList<Answer> pages;  // the last one answers every later request
        // How many pages are fetched before the listing gives up. With A, B, A the third answer
        // repeats a token already seen, so it stops at 3; with A over and over the second does, at
        // 2; with fresh tokens the cap of 5 pages ends it although a sixth answer is ready.
        qsizetype requests;
    } cases[] = {
        {"two tokens in turn", {page("A"), page("B"), page("A")}, 3},
        {"one token again and again", {page("A")}, 2},
        {"a new token on every page", {page("1"), page("2"), page("3"), page("4"), page("5"), page("6")}, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store().deleteSecret(kCredentialsService, "Account");
        // The storage is built here instead of in signedInStorage, because the page cap is part of
        // the environment given at creation.
        KSAWSStorage::Environment environment;
        environment.now = [this] { return now(); };
        environment.objectStoreMaxListingPages = 5;
        auto storage = KSAWSStorage::create("lintavo", "us-east-1:5f1c9e4e-pool", "login.lintavo.example", kBucket, {},
                                            environment);
        ASSERT_TRUE(storage->setCurrentCredentials(signedIn()));
        storage->updateCredentialsProvider();
        storage->setCallbacksThread(&callbacksThread);
        const qsizetype before = s3.http().requests().size();
        s3.http().setAnswers("/" + kBucket, c.pages);

        const Ending listed = list(*storage, "/");
        EXPECT_EQ(listed.error.domain, KSAWSClientErrorDomain);
        EXPECT_EQ(listed.error.code, KSAWSClientErrorIncompleteListing);
        EXPECT_FALSE(listed.listing);
        EXPECT_EQ(s3.http().requests().size() - before, c.requests);
    }
}

// An object, or a local file, larger than a document may be is neither downloaded nor uploaded.
TEST_F(KSAWSStorageObjectStoreTest, AFileLargerThanADocumentMayBeIsNeitherDownloadedNorUploaded)
{
    const auto storage = signedInStorage();
    // Set after the storage was made, so the limit has to be looked up later than that. Exactly
    // 1000 bytes are allowed and 1001 are not.
    setSetting(KSSyncLimits::kMaxDocumentBytesKey, QStringLiteral("1000"));
    s3.putObject(kUserPrefix + "big", QByteArray(1001, 'x'));
    s3.putObject(kUserPrefix + "small", QByteArray(1000, 'x'));
    const QString target = localFile("target", "before");

    const Ending big = run([&](Endings &e) {
        storage->downloadFileIfChanged("big", target, std::nullopt,
                                       e.downloadCompletion(), e.noChanges());
    });
    EXPECT_EQ(big.error.code, KSAWSClientErrorTooLarge);
    EXPECT_EQ(contents(target), "before");
    const Ending small = run([&](Endings &e) {
        storage->downloadFileIfChanged("small", target, std::nullopt,
                                       e.downloadCompletion(), e.noChanges());
    });
    EXPECT_FALSE(small.error);
    EXPECT_EQ(contents(target), QByteArray(1000, 'x'));

    const qsizetype before = s3.http().requests().size();
    const Ending up = run([&](Endings &e) {
        storage->uploadFile(localFile("up", QByteArray(1001, 'y')), "up", e.completion());
    });
    EXPECT_EQ(up.error.code, KSAWSClientErrorTooLarge);
    EXPECT_EQ(s3.http().requests().size(), before);
    defaults().removeObjectForKey(QString::fromLatin1(KSSyncLimits::kMaxDocumentBytesKey));
}

TEST_F(KSAWSStorageObjectStoreTest, TheIdentityServicesRefusalNamesOnlyItsType)
{
    const auto storage = signedInStorage();
    // The message repeats a sign-in token, so the error may carry the status and the type but not
    // this text.
    identity.http().setAnswer("/", Answer::reply(R"({"__type":"NotAuthorizedException","message":"Token )"
                                                 "open-id-token-1 is not valid.\"}",
                                                 400));
    const Ending listed = list(*storage, "/");
    EXPECT_EQ(listed.error, KSError(KSAWSClientErrorDomain, 400, "NotAuthorizedException"));
    // Without credentials no request can be signed, so the object store hears nothing.
    EXPECT_TRUE(s3.http().requests().isEmpty());
}

TEST_F(KSAWSStorageObjectStoreTest, AnEmailConvertedToLowerCaseGetsItsTokenInTheBackground)
{
    server.setAnswer(kLoginPath, Answer::reply(kTokenRecord));
    // The token still has 600 seconds left. The new login follows from the capital letters:
    // converting the address sets the expiry ten seconds into the past.
    const QJsonObject item{{"email", "Ann@Example.org"}, {"pswdHash", kHash}, {"identityId", kIdentity},
                           {"token", kOpenIdToken}, {"tokenExpiration", double(now().addSecs(600).toMSecsSinceEpoch())},
                           {"accountId", "account-17"}};
    store().writeSecret(kCredentialsService, "Account", QJsonDocument(item).toJson());
    const auto storage = makeStorage();
    // No operation is started here; making the storage must be enough to send the login.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsFor(kLoginPath).size() == 1; }));
    EXPECT_EQ(requestsFor(kLoginPath).first().value("email"), "ann@example.org");
    EXPECT_TRUE(storage->isLoggedIn());
}

TEST(KSAWSStorageIdentityTest, OnlyAPlainIdentityIdBecomesAKeyPrefix)
{
    // The id becomes the first part of object keys. An id of us-east-1:a/b would give the prefix
    // us-east-1:a/b/, which lies inside the folder of us-east-1:a. Control characters are refused
    // too, among them 0x7f and 0x85, which a check for values below 0x20 would let through.
    const struct
    {
        QString identityId;
        bool usable;
    } cases[] = {
        {"us-east-1:5f1c9e4e-0000-4000-8000-000000000001", true},
        {"", false},
        {"us-east-1:a/b", false},
        {"/", false},
        {"us-east-1:a\nb", false},
        {"us-east-1:a\tb", false},
        {QStringLiteral("us-east-1:a") + QChar(0x7f), false},
        {QStringLiteral("us-east-1:a") + QChar(0x85), false},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(KSAWSStorage::isUsableIdentityId(entry.identityId), entry.usable) << entry.identityId.toStdString();
}

TEST(KSS3ClientTest, ServerDatesAreCutToWholeSeconds)
{
    const QDateTime expected(QDate(2009, 10, 12), QTime(17, 50, 30), Qt::UTC);
    // 30.999 seconds become 30, not 31. A listing and an HTTP date for the same change must come
    // out equal, or comparing them would show a change that did not happen.
    EXPECT_EQ(KSS3Client::dateFromListing("2009-10-12T17:50:30.999Z"), expected);
    EXPECT_EQ(KSS3Client::dateFromHttpDate("Mon, 12 Oct 2009 17:50:30 GMT"), expected);
    EXPECT_EQ(KSS3Client::httpDate(expected.addMSecs(999)), "Mon, 12 Oct 2009 17:50:30 GMT");
    EXPECT_FALSE(KSS3Client::dateFromHttpDate("yesterday").isValid());
}
