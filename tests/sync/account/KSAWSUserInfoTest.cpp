/*
 * Checks how typed text becomes account data. Line breaks are removed and long text is cut, the
 * e-mail is also put in lower case, and of the password only an MD5 digest is kept. The digest
 * function is first checked against known values, so the last test can use it to work out the hash
 * it expects.
 */
#include "sync/account/KSAWSUserInfo.h"
#include "sync/account/StringMD5.h"

#include <gtest/gtest.h>

TEST(KSAWSUserInfoTest, DigestsAreMD5OfTheUtf8BytesUpToTheFirstZero)
{
    // The length 5 is passed to fromUtf16 because it would otherwise stop at the zero itself, and
    // the cut made by the digest would go untested.
    const struct
    {
        QString text;
        const char *digest;
    } cases[] = {
        // The test suite of RFC 1321.
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {QString("1234567890").repeated(8), "57edf4a22be3c955ac49da2e2107b67a"},
        {QString::fromUtf8("pässwörd"), "12841e4ba5e37d2fbfc78458c6714ade"},
        {QString::fromUtf16(u"ab\0cd", 5), "187ef4436122d1cc2f40dc2b92f0eba0"},  // the digest of "ab"
    };
    for (const auto &c : cases)
        EXPECT_EQ(StringMD5::MD5Digest(c.text), c.digest) << c.text.toStdString();
}

TEST(KSAWSUserInfoTest, TextsLoseLineBreaksAndAreCutTo254Units)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    // A "\n" is removed anywhere, a "\r" only at the ends. 252 letters and the emoji make exactly
    // 254 units and stay whole.
    const struct
    {
        QString typed;
        QString email;  // what setEmail keeps
        QString name;   // what setName keeps
    } cases[] = {
        {"", "", ""},
        {"  Foo@Example.COM\n", "  foo@example.com", "  Foo@Example.COM"},
        {"\r\nfoo@x.org\r\n", "foo@x.org", "foo@x.org"},
        {"foo\n@x.org", "foo@x.org", "foo@x.org"},
        {"foo\r@x.org", "foo\r@x.org", "foo\r@x.org"},
        {QString::fromUtf16(u"\u2028Ann\u0085\u2029"), "ann", "Ann"},
        {QString(300, 'a'), QString(254, 'a'), QString(254, 'a')},
        {QString(252, 'b') + emoji, QString(252, 'b') + emoji, QString(252, 'b') + emoji},
        // The cut would split the pair: its high half goes too.
        {QString(253, 'c') + emoji, QString(253, 'c'), QString(253, 'c')},
    };
    for (const auto &c : cases) {
        KSAWSUserInfo userInfo;
        userInfo.setEmail(c.typed);
        userInfo.setName(c.typed);
        EXPECT_EQ(userInfo.email(), c.email) << c.typed.toStdString();
        EXPECT_EQ(userInfo.name(), c.name) << c.typed.toStdString();
    }
}

TEST(KSAWSUserInfoTest, KeepsOnlyTheDigestOfTheNormalisedPassword)
{
    const KSAWSUserInfo userInfo = KSAWSUserInfo::uiWithEmail("Ann@Example.org", "secret\r\n");
    EXPECT_EQ(userInfo.email(), "ann@example.org");
    EXPECT_EQ(userInfo.pswdHash(), StringMD5::MD5Digest("secret"));
    EXPECT_TRUE(userInfo.subscribe());

    EXPECT_EQ(KSAWSUserInfo::uiWithEmail("a@b.org", "").pswdHash(), "d41d8cd98f00b204e9800998ecf8427e");
    // A null password has no digest at all, while the empty one above has the digest of the empty
    // string.
    EXPECT_EQ(KSAWSUserInfo::uiWithEmail("a@b.org", QString()).pswdHash(), "");
}
