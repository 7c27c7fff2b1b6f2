// The account server's requests and the readers of its answers.

#include "AccountTestSupport.h"

#include "sync/account/KSAWSErrorDomain.h"
#include "sync/account/KSAWSUserInfo.h"

#include "services/DeviceIdentifier.h"

#include <QUrlQuery>

namespace {

using Answer = FakeHttpServer::Answer;

// The helpers take a built URL apart: names() keeps the order of its parameters and value()
// decodes one of them. codeOf() folds an error into a number, so the tables below can list
// outcomes as plain codes.
class KSAWSStorageRequestsTest : public AccountServerTest
{
protected:
    static QUrlQuery query(const QString &url) { return QUrlQuery(QUrl(url)); }
    static QStringList names(const QString &url)
    {
        QStringList names;
        for (const auto &item : query(url).queryItems())
            names << item.first;
        return names;
    }
    static QString value(const QString &url, const QString &name)
    {
        // FullyDecoded undoes the percent escapes, so expected values can be written as plain
        // text. A missing parameter gives an empty string, just as an empty one does; names() is
        // what tells the two apart.
        return query(url).queryItemValue(name, QUrl::FullyDecoded);
    }
    static KSAWSUserInfo user(bool subscribe = true)
    {
        KSAWSUserInfo userInfo = KSAWSUserInfo::uiWithEmail("Ann@Example.org", kPassword);
        userInfo.setName("Ann");
        userInfo.setSubscribe(subscribe);
        return userInfo;
    }
    // The code of an error of the account domain; -100 for success.
    static qint64 codeOf(const KSError &error)
    {
        // Code 0 is a real error, the one for no answer, so success needs a number that no error
        // in the tables uses.
        if (!error)
            return -100;
        // EXPECT, not ASSERT: a fatal assertion needs a function that returns void, and this one
        // still has to return the code.
        EXPECT_EQ(error.domain, "KSAWSErrorDomain");
        return error.code;
    }
};

}  // namespace

TEST_F(KSAWSStorageRequestsTest, QueryValuesReachTheServerUnchangedAndEmptyValuesAreLeftOut)
{
    server.setAnswer(kRegisterPath, Answer::reply("Registered"));
    const auto storage = makeStorage();
    // The names hold characters with a meaning of their own in a query (& = + % ?), text beyond
    // ASCII, an emoji of four UTF-8 bytes, outer and doubled spaces, and last the empty name,
    // which must not be sent.
    const QString names[] = {"Ann & Bob", "a=b+c", "100% sure?", "Zoë 日本 \xF0\x9F\x98\x80", "  two  spaces ", ""};
    Outcomes outcomes;
    qsizetype sent = 0;
    for (const QString &name : names) {
        KSAWSUserInfo userInfo = user();
        userInfo.setName(name);
        storage->registerUser(userInfo, false, outcomes.completion());
        // One Outcomes collects the ends of all six registrations, so the number waited for rises
        // from 1 to 6. Waiting inside the loop also makes the server's last request the one for
        // this name.
        ASSERT_TRUE(outcomes.waitFor(++sent));
        const FakeHttpServer::Request request = server.requests().constLast();
        EXPECT_EQ(request.value("name"), name.isEmpty() ? QString() : name) << name.toStdString();
        EXPECT_EQ(request.names().contains("name"), !name.isEmpty()) << name.toStdString();
        EXPECT_EQ(request.value("email"), "ann@example.org");
    }
    EXPECT_EQ(KSAWSStorage::addParamToNameValue("", "name", "value"), "");
}

TEST_F(KSAWSStorageRequestsTest, EachRequestSendsItsParametersInOrder)
{
    const auto storage = makeStorage();
    const QString base = server.address().toString();

    // loginUrl() takes no user info: its email and hash come from the credentials stored here.
    ASSERT_TRUE(storage->setCurrentCredentials(KSAWSCredentials::credentialsWithUserInfo(user())));
    const QString login = storage->loginUrl();
    EXPECT_TRUE(login.startsWith(base + kLoginPath + "?st=" + kAccessToken + "&")) << login.toStdString();
    // Comparing the whole list catches a missing, an extra and a moved parameter alike.
    EXPECT_EQ(names(login), (QStringList{"st", "email", "hash", "pool", "provider", "bid", "did", "appv"}));
    EXPECT_EQ(value(login, "email"), "ann@example.org");
    EXPECT_EQ(value(login, "hash"), kHash);
    EXPECT_EQ(value(login, "pool"), "us-east-1:5f1c9e4e-pool");
    EXPECT_EQ(value(login, "provider"), "login.lintavo.example");
    EXPECT_EQ(value(login, "bid"), "org.lintavo.Lintavo");
    EXPECT_EQ(value(login, "did"), deviceIdentifier());
    EXPECT_EQ(value(login, "appv"), "2.4");

    const QString subscribed = storage->registerUrlWithUI(user(true));
    EXPECT_TRUE(subscribed.startsWith(base + kRegisterPath + "?st=" + kAccessToken + "&"));
    EXPECT_EQ(names(subscribed), (QStringList{"st", "name", "email", "hash", "cntry", "sbscrbd", "sbsc", "did", "bid",
                                              "tzt", "tzn", "pro", "appv"}));
    EXPECT_EQ(value(subscribed, "cntry"), "DE");
    EXPECT_EQ(value(subscribed, "sbscrbd"), "1");
    EXPECT_EQ(value(subscribed, "sbsc"), "yes");
    EXPECT_EQ(value(subscribed, "pro"), "0");
    const QString unsubscribed = storage->registerUrlWithUI(user(false));
    // user(false) still sets the name to Ann, yet it is dropped from the URL once the subscription
    // is off.
    EXPECT_FALSE(names(unsubscribed).contains("name"));
    EXPECT_EQ(value(unsubscribed, "sbscrbd"), "0");
    EXPECT_EQ(value(unsubscribed, "sbsc"), "no");

    storage->setWayToDistribute("site");
    const QString restore = storage->restoreUrlWithEmail(" Ann@Example.ORG\n");
    EXPECT_TRUE(restore.startsWith(base + kRestorePath + "?st=" + kAccessToken + "&"));
    EXPECT_EQ(names(restore), (QStringList{"st", "product", "email", "pn", "bid", "appv", "dstr"}));
    EXPECT_EQ(value(restore, "product"), "lintavo");
    // The line break is gone and the letters are lower case, but the leading space stays: only
    // line breaks are trimmed.
    EXPECT_EQ(value(restore, "email"), " ann@example.org");
    EXPECT_EQ(value(restore, "pn"), "Lintavo");
    EXPECT_EQ(value(restore, "dstr"), "site");

    // This request carries a token of its own as st. The new password is passed in plain text and
    // goes out as its MD5 digest in nhash, while ohash is the digest the user info already holds.
    const QString change = storage->changePasswordURL(user(), kNewPassword);
    EXPECT_TRUE(change.startsWith(base + kChangePasswordPath + "?st=" + kChangePasswordToken + "&"));
    EXPECT_EQ(names(change), (QStringList{"st", "bid", "email", "ohash", "nhash"}));
    EXPECT_EQ(value(change, "ohash"), kHash);
    EXPECT_EQ(value(change, "nhash"), StringMD5::MD5Digest(kNewPassword));
}

TEST_F(KSAWSStorageRequestsTest, TztIsTheZoneOffsetInWholeHoursTruncatedTowardZero)
{
    // 19800 seconds are 5.5 hours and give 5; -12600 seconds are -3.5 hours and give -3, where
    // rounding down would give -4.
    const struct
    {
        int offsetSeconds;
        const char *tzt;
    } cases[] = {{19800, "5"}, {-12600, "-3"}, {0, "0"}, {-3600, "-1"}};
    for (const auto &c : cases) {
        // A zone made from an offset has no daylight saving time, so the expected hours do not
        // depend on the day the test runs.
        const QTimeZone zone(c.offsetSeconds);
        const QString url = makeStorage(zone)->registerUrlWithUI(user());
        EXPECT_EQ(value(url, "tzt"), c.tzt) << c.offsetSeconds;
        EXPECT_EQ(value(url, "tzn"), QString::fromUtf8(zone.id()));
    }
}

TEST_F(KSAWSStorageRequestsTest, WithoutAUsableServerAddressNothingIsSent)
{
    const QString port = QString::number(server.port());
    const QString addresses[] = {"", "http://example.org", "http://192.168.1.20:" + port, "ftp://127.0.0.1:" + port,
                                 "https://", "not an address"};
    for (const QString &address : addresses) {
        setSetting(KSAWSSettings::kAccountServerAddressKey, address);
        const auto storage = makeStorage();
        EXPECT_EQ(storage->registerUrlWithUI(user()), "") << address.toStdString();
        Outcomes outcomes;
        storage->logInWithUserInfo(user(), outcomes.completion());
        storage->restorePassword("ann@example.org", outcomes.completion());
        // The sign-in and the restore share one Outcomes. Their order does not matter, since both
        // must end with code 0.
        ASSERT_TRUE(outcomes.waitFor(2));
        for (const KSError &error : outcomes.errors())
            EXPECT_EQ(codeOf(error), 0) << address.toStdString();
        EXPECT_EQ(storage->currentCredentials(), std::nullopt);
    }
    // Nor without the access token.
    setSetting(KSAWSSettings::kAccountServerAddressKey, server.address().toString());
    // The working address is put back first, so the empty URL below is due to the missing token.
    setSetting(KSServiceSettings::kAccountAccessTokenKey, "");
    EXPECT_EQ(makeStorage()->restoreUrlWithEmail("ann@example.org"), "");
    // Every call above has ended; one that had asked the server would have ended on its answer.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(KSAWSStorageRequestsTest, TheSignInReaderTellsRefusalsFromTokenRecords)
{
    const auto storage = makeStorage();
    const KSAWSCredentials requested = KSAWSCredentials::credentialsWithUserInfo(user());
    // Refusals are matched exactly: another capital or a trailing line break turns 15 or 7 into 8.
    // No answer (0) differs from an empty one (8). A token record needs IdentityId, Token and
    // AccountId in an object; an empty AccountId or a number as IdentityId is refused.
    const struct
    {
        std::optional<QByteArray> body;
        qint64 code;
    } cases[] = {
        {std::nullopt, 0},
        {"Need update", 15},
        {"Invalid email", 6},
        {"Invalid password", 7},
        {"Need Update", 8},
        {"invalid password", 8},
        {"Invalid password\n", 8},
        {"", 8},
        {"<html><body>502 Bad Gateway</body></html>", 8},
        {R"({"IdentityId":"id","Token":"token"})", 8},
        {R"({"IdentityId":"id","Token":"token","AccountId":""})", 8},
        {R"({"IdentityId":7,"Token":"token","AccountId":"17"})", 8},
        {R"(["id","token","17"])", 8},
        {kTokenRecord, -100},
    };
    for (const auto &c : cases) {
        // Stored anew for each case, so none depends on what the one before left behind. A token
        // record is kept only while there are credentials for it to go with.
        ASSERT_TRUE(storage->setCurrentCredentials(requested));
        const std::string label = c.body ? c.body->toStdString() : "(no answer)";
        EXPECT_EQ(codeOf(storage->processUpdateTokenResponse(c.body, requested)), c.code) << label;
    }
    // The token record was stored, with its expiry on this machine's clock.
    const KSAWSCredentials expected{"ann@example.org", kHash, "us-east-1:identity-1", kOpenIdToken,
                                    now().addSecs(82800), "account-17"};
    // This relies on the token record being the last row of the table. The e-mail and hash are
    // those of the request, and the token ends 82800 seconds, or 23 hours, after now().
    EXPECT_EQ(storage->currentCredentials(), expected);
}

TEST_F(KSAWSStorageRequestsTest, TheOtherReadersCompareTheWholeAnswer)
{
    constexpr qint64 ok = -100;
    // Each body goes through all three readers, since a text that means success to one is unknown
    // to the others: "Changed" gives 3, 11 and success. The fallback is 3 for registering and 11
    // for the other two, and "Need update" has its own code only in the first two.
    const struct
    {
        std::optional<QByteArray> body;
        qint64 registerCode, restoreCode, changeCode;
    } cases[] = {
        {std::nullopt, 0, 0, 0},
        {"Need update", 15, 15, 11},
        {"Registered", ok, 11, 11},
        {"Already registered", 2, 11, 11},
        {"The password sent by email", 3, ok, 11},
        {"No such account", 3, 10, 10},
        {"Changed", 3, 11, ok},
        {"Wrong password", 3, 11, 7},
        {"registered", 3, 11, 11},
        {"Need Update", 3, 11, 11},
        {"Changed\n", 3, 11, 11},
        {"", 3, 11, 11},
        {"<html><body>500 Internal Server Error</body></html>", 3, 11, 11},
    };
    for (const auto &c : cases) {
        const std::string label = c.body ? c.body->toStdString() : "(no answer)";
        EXPECT_EQ(codeOf(KSAWSStorage::validateRegisterResponse(c.body)), c.registerCode) << label;
        EXPECT_EQ(codeOf(KSAWSStorage::processRestoreResponse(c.body)), c.restoreCode) << label;
        EXPECT_EQ(codeOf(KSAWSStorage::processChangePasswordResponse(c.body)), c.changeCode) << label;
    }
    // Both readers give code 11 for an unknown answer, so the text is what tells the user which
    // operation failed.
    EXPECT_EQ(KSAWSStorage::processRestoreResponse("?").localizedDescription,
              "Unable to restore password. Please try again later.");
    EXPECT_EQ(KSAWSStorage::processChangePasswordResponse("?").localizedDescription,
              "Unable to change password. Please try again later.");
    EXPECT_EQ(KSAWSStorage::validateRegisterResponse(std::nullopt).localizedDescription,
              "Unable to connect to auth server.");
}
