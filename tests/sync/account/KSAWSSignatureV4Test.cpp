// The signer, pinned by the published examples of the signing algorithm for the object store
// (example bucket, example key, 24 May 2013, us-east-1): the canonical request, the string to sign
// and the signature of a ranged GET and of a listing.

#include "sync/account/KSAWSSignatureV4.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kEmptyPayloadHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const QDateTime kExampleTime(QDate(2013, 5, 24), QTime(0, 0), Qt::UTC);

KSAWSTemporaryCredentials exampleCredentials()
{
    return {"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", {}, {}};
}

struct Example
{
    const char *name;
    KSAWSSignableRequest request;
    QByteArray canonicalRequest;
    QByteArray stringToSign;
    QByteArray signature;
};

}  // namespace

TEST(KSAWSSignatureV4Test, ThePublishedExamplesSignAsDocumented)
{
    const QList<Example> examples = {
        {"GET /test.txt with a range",
         {"GET", "/test.txt", {}, {{"Host", "examplebucket.s3.amazonaws.com"}, {"Range", "bytes=0-9"}},
          kEmptyPayloadHash},
         "GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
         "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
         "x-amz-date:20130524T000000Z\n\nhost;range;x-amz-content-sha256;x-amz-date\n"
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
         "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972",
         "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        {"GET /?max-keys=2&prefix=J",
         // Given out of order: the canonical query sorts by name.
         {"GET", "/", {{"prefix", "J"}, {"max-keys", "2"}}, {{"Host", "examplebucket.s3.amazonaws.com"}},
          kEmptyPayloadHash},
         "GET\n/\nmax-keys=2&prefix=J\nhost:examplebucket.s3.amazonaws.com\n"
         "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
         "x-amz-date:20130524T000000Z\n\nhost;x-amz-content-sha256;x-amz-date\n"
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
         "df57d21db20da04d7fa30298dd4488ba3a2b47ca3a489c74750e0f1e7df1b9b7",
         "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
    };
    for (Example example : examples) {
        SCOPED_TRACE(example.name);
        const QByteArray authorization =
            KSAWSSignatureV4::sign(example.request, exampleCredentials(), kExampleTime, "us-east-1", "s3");
        const QByteArray canonical = KSAWSSignatureV4::canonicalRequest(example.request);
        EXPECT_EQ(canonical.toStdString(), example.canonicalRequest.toStdString());
        const QByteArray toSign = KSAWSSignatureV4::stringToSign(canonical, kExampleTime, "us-east-1", "s3");
        EXPECT_EQ(toSign.toStdString(), example.stringToSign.toStdString());
        EXPECT_EQ(KSAWSSignatureV4::signature(exampleCredentials().secretKey, kExampleTime, "us-east-1", "s3", toSign),
                  example.signature);
        EXPECT_EQ(authorization,
                  "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, SignedHeaders="
                      + KSAWSSignatureV4::signedHeaders(example.request) + ", Signature=" + example.signature);
    }
}

TEST(KSAWSSignatureV4Test, ASessionTokenIsSentAndSigned)
{
    KSAWSSignableRequest request{"PUT", "/a", {}, {{"Host", "h"}}, kEmptyPayloadHash};
    KSAWSTemporaryCredentials credentials = exampleCredentials();
    credentials.sessionToken = "session";
    const QByteArray authorization = KSAWSSignatureV4::sign(request, credentials, kExampleTime, "eu-west-1", "s3");
    EXPECT_TRUE(authorization.contains("SignedHeaders=host;x-amz-content-sha256;x-amz-date;x-amz-security-token,"))
        << authorization.toStdString();
    EXPECT_TRUE(authorization.contains("/20130524/eu-west-1/s3/aws4_request"));
    EXPECT_TRUE(KSAWSSignatureV4::canonicalRequest(request).contains("x-amz-security-token:session\n"));
}

TEST(KSAWSSignatureV4Test, UriEncodingKeepsOnlyUnreservedCharacters)
{
    const struct
    {
        QString text;
        bool keepSlash;
        QByteArray encoded;
    } cases[] = {
        {"az-AZ_09.~", false, "az-AZ_09.~"},
        {"a b+c=d&e", false, "a%20b%2Bc%3Dd%26e"},
        {"id:1/My Outline.lntv", true, "id%3A1/My%20Outline.lntv"},
        {"a/b", false, "a%2Fb"},
        {QString::fromUtf8("Zürich*"), true, "Z%C3%BCrich%2A"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(KSAWSSignatureV4::uriEncode(entry.text, entry.keepSlash), entry.encoded) << entry.text.toStdString();
}
