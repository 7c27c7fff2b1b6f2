// Two computers on one account against s3rver, a local S3-compatible server (the npm package that
// `scripts/install-deps --tests` installs), started by the test on 127.0.0.1: another computer's
// upload that lands between a pass's listing and its upload or its deletion, and two uploads of
// one object within one second. s3rver ignores "If-Match" and "If-None-Match" on PUT and DELETE
// (only GET honours "If-None-Match"), so what keeps the other computer's edit here is the look at
// the object right before the PUT or the DELETE; the tests of the fake store prove the headers.

#include "AccountServiceFixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// s3rver on a free port of 127.0.0.1, with a data folder of its own and the bucket made at its
// start; it knows one access key ("S3RVER") and does not check signatures of version 4. Killed
// with the object.
class S3rver
{
public:
    inline static const QString kProgram = QStringLiteral(LINTAVO_S3RVER);

    S3rver(const QString &folder, const QString &bucket)
        : m_folder(folder)
    {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        m_process.setProgram(kProgram);
        m_process.setArguments({u"-d"_s, folder, u"-a"_s, u"127.0.0.1"_s, u"-p"_s, u"0"_s, u"--silent"_s,
                                u"--configure-bucket"_s, bucket});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~S3rver()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Its address once it listens ("http://127.0.0.1:<port>"); empty when it did not start.
    QString start()
    {
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return {};
        // It names the port that it was given once it listens.
        static const QRegularExpression listening(u"^S3rver listening on 127\\.0\\.0\\.1:(\\d+)"_s);
        QElapsedTimer waited;
        waited.start();
        while (m_process.state() == QProcess::Running && waited.elapsed() < 20000) {
            m_process.waitForReadyRead(100);
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                const QRegularExpressionMatch match = listening.match(line);
                if (match.hasMatch())
                    return u"http://127.0.0.1:"_s + match.captured(1);
            }
        }
        return {};
    }

    // The file that holds the object's bytes; s3rver gives its modification time as the object's.
    QString objectFile(const QString &name) const
    {
        QDirIterator files(m_folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (QFileInfo(path).fileName() == name + u"._S3rver_object"_s)
                return path;
        }
        return {};
    }

private:
    const QString m_folder;
    QProcess m_process;
};

}  // namespace

class AccountS3rverTest : public AccountServiceTest
{
protected:
    void SetUp() override
    {
        AccountServiceTest::SetUp();
        ASSERT_TRUE(QFileInfo(S3rver::kProgram).isExecutable())
            << "s3rver is missing at " << S3rver::kProgram.toStdString() << ": run scripts/install-deps --tests";
        const QString address = s3rver.start();
        ASSERT_FALSE(address.isEmpty()) << "s3rver did not start";
        setSetting(KSAWSSettings::kObjectStoreEndpointKey, address);
        identity.setAccessKeyId(u"S3RVER"_s);
        // A slow machine's node takes its time.
        objectStoreTimeoutMs = 10000;
    }

    // The rows of the server's object, read from s3rver's data folder.
    QStringList rowsOnServer(const QString &name)
    {
        const QString stored = s3rver.objectFile(name);
        const QString scratch = TestEnvironment::rootPath() + u"/scratch/"_s + name;
        QDir().mkpath(QFileInfo(scratch).path());
        QFile::remove(scratch);
        EXPECT_TRUE(QFile::copy(stored, scratch)) << name.toStdString();
        return rowsAt(scratch);
    }
    static QStringList sorted(QStringList rows)
    {
        rows.sort();
        return rows;
    }
    // Another pass on each computer finds nothing to do.
    void expectInStep(std::initializer_list<AccountDevice *> computers)
    {
        for (AccountDevice *computer : computers) {
            logLines.clear();
            computer->runPass();
            EXPECT_TRUE(logLines.lines().contains(u"AWS::No changes detected, finish syncing."_s))
                << logLines.lines().join(u'\n').toStdString();
        }
    }

    S3rver s3rver{TestEnvironment::rootPath() + u"/s3rver"_s, kBucket};
};

// Both computers edit one outline; B's upload lands after A's pass has listed the folder and before
// its upload. A's upload does not replace B's version: the next passes merge the two, and both
// computers end with every row.
TEST_F(AccountS3rverTest, AnotherComputersUploadBetweenTheListingAndTheUploadIsMergedNotOverwritten)
{
    AccountDevice &a = addDevice(u"A"_s);
    AccountDevice &b = addDevice(u"B"_s);
    const QString name = sharedOutline(a, b, u"plan"_s);
    // Dated after the synced version, whatever the clock's second.
    editLocally(a.path(name), u"from A"_s, localDate(a.path(name)).addSecs(1));
    editLocally(b.path(name), u"from B"_s, localDate(b.path(name)).addSecs(1));

    const QStringList journal = a.runPass([&] { b.runPass(); });
    EXPECT_TRUE(journal.contains(u"syncEnded AWS"_s));
    EXPECT_EQ(rowsOnServer(name), (QStringList{u"base"_s, u"from B"_s}));
    EXPECT_TRUE(logLines.lines().contains(
        u"AWS::Another version of the file reached the server first; the next pass merges the two: "_s + name));
    EXPECT_EQ(rowsAt(a.path(name)), (QStringList{u"base"_s, u"from A"_s}));

    a.runPass();
    b.runPass();
    EXPECT_EQ(sorted(rowsAt(a.path(name))), (QStringList{u"base"_s, u"from A"_s, u"from B"_s}));
    EXPECT_EQ(rowsAt(b.path(name)), rowsAt(a.path(name)));
    EXPECT_EQ(rowsOnServer(name), rowsAt(a.path(name)));
    expectInStep({&a, &b});
}

// A deletes an outline that B edits; B's upload lands after A's pass has listed the folder and
// before its DELETE. s3rver ignores "If-Match" on DELETE too: the deletion's look at the object
// finds B's version and leaves it, and B's edit comes back to A.
TEST_F(AccountS3rverTest, AnotherComputersUploadBetweenTheListingAndTheDeleteIsKept)
{
    AccountDevice &a = addDevice(u"A"_s);
    AccountDevice &b = addDevice(u"B"_s);
    const QString name = sharedOutline(a, b, u"plan"_s);
    QFile::remove(a.path(name));
    editLocally(b.path(name), u"from B"_s, localDate(b.path(name)).addSecs(1));

    const QStringList journal = a.runPass([&] { b.runPass(); });
    EXPECT_TRUE(journal.contains(u"syncEnded AWS"_s));
    EXPECT_TRUE(logLines.lines().contains(u"SYNC::File deleted here was changed on the server meanwhile, kept: "_s + name));
    EXPECT_EQ(rowsOnServer(name), (QStringList{u"base"_s, u"from B"_s}));

    a.runPass();
    EXPECT_EQ(rowsAt(a.path(name)), (QStringList{u"base"_s, u"from B"_s}));
    EXPECT_EQ(rowsAt(b.path(name)), rowsAt(a.path(name)));
    expectInStep({&a, &b});
}

// A uploads twice within one second (the store gives both versions one date): B, which took in the
// first, tells the second from it by its ETag and takes it in too.
TEST_F(AccountS3rverTest, TwoUploadsOfOneObjectWithinOneSecondBothReachTheOtherComputer)
{
    AccountDevice &a = addDevice(u"A"_s);
    AccountDevice &b = addDevice(u"B"_s);
    const QString name = id(u"plan"_s);
    newDocument(a.path(name), {u"first"_s});
    a.runPass();
    b.runPass();
    ASSERT_EQ(rowsAt(b.path(name)), QStringList{u"first"_s});
    const QDateTime first = localDate(b.path(name));

    editLocally(a.path(name), u"second"_s, first.addSecs(1));
    a.runPass();
    // Within the second of the first upload, for the store.
    const QString stored = s3rver.objectFile(name);
    ASSERT_FALSE(stored.isEmpty());
    ASSERT_TRUE(KSFileManager::instance().setModificationDate(first, stored));

    b.runPass();
    EXPECT_EQ(rowsAt(b.path(name)), (QStringList{u"first"_s, u"second"_s}));
    EXPECT_EQ(localDate(b.path(name)), first);
    EXPECT_EQ(rowsOnServer(name), rowsAt(b.path(name)));
    expectInStep({&a, &b});
    EXPECT_EQ(rowsAt(a.path(name)), rowsAt(b.path(name)));
}
