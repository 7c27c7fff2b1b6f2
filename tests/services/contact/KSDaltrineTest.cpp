#include "services/contact/KSDaltrine.h"
#include "services/contact/KSService.h"
#include "services/contact/KSSupportData.h"

#include "foundation/core/KSFunctions.h"
#include "platform/KSUserDefaults.h"
#include "services/KSServiceSettings.h"

#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// The value stays in the standard defaults after the test; only the keys that SetUp writes are put
// right for the next one.
void setSetting(const char *key, const QString &value)
{
    KSUserDefaults::standardUserDefaults().setObject(value, QString::fromLatin1(key));
}

class KSDaltrineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Name and version appear in the mail subjects as "Lintavo 1.4".
        QCoreApplication::setApplicationName("Lintavo");
        QCoreApplication::setApplicationVersion("1.4");
        // A fixed locale, because the mail subjects end with its name and would otherwise differ
        // between machines.
        QLocale::setDefault(QLocale("de_CH"));
        setSetting(KSServiceSettings::kSupportEmailKey, "support@lintavo.example");
        setSetting(KSServiceSettings::kFacebookWebAddressKey, "https://www.facebook.example/");
        setSetting(KSServiceSettings::kFacebookPageIdentifierKey, "120034005600");
        setSetting(KSServiceSettings::kTwitterWebAddressKey, "https://twitter.example/");
        setSetting(KSServiceSettings::kTwitterAccountNameKey, "lintavo");
        setSetting(KSServiceSettings::kYoutubeWebAddressKey, "https://www.youtube.example/");
        setSetting(KSServiceSettings::kYoutubeChannelPathKey, "user/lintavoapp");
        setSetting(KSServiceSettings::kWebsiteAddressKey, "https://lintavo.example/home?ref=app");
        // The opener replaced here is kept for TearDown. Links are recorded in encoded form, so
        // the tests compare the percent signs too; that form is plain ASCII, which makes Latin-1
        // enough.
        m_previousOpener = setURLOpener([this](const QUrl &url) { opened << QString::fromLatin1(url.toEncoded()); });
    }
    void TearDown() override
    {
        // The recording opener captures this fixture and must not stay in place after it.
        setURLOpener(m_previousOpener);
        // The default becomes the C locale, not the one that was set before SetUp.
        QLocale::setDefault(QLocale::c());
    }

    // "(<machine>; <system> <version>; de_CH)" of this machine.
    static QString systemPart()
    {
        // Machine and system are asked for at run time, so the expected text fits whatever
        // computer runs the tests.
        return QStringLiteral("(%1; %2 %3; de_CH)").arg(deviceMachineName(), operatingSystemName(), systemVersionString());
    }

    QStringList opened;

private:
    URLOpener m_previousOpener;
};

TEST_F(KSDaltrineTest, UrlWithTypeJoinsEachServiceAddressWithTheMakersPage)
{
    // Types 0 to 2 join an address and a path from two settings, while type 3 takes the website
    // address alone and keeps its query. The values -1 and 4 lie just outside the range and give
    // an empty link.
    const struct
    {
        int type;
        QString expected;
    } cases[] = {
        {0, "https://www.facebook.example/120034005600"},
        {1, "https://twitter.example/lintavo"},
        {2, "https://www.youtube.example/user/lintavoapp"},
        {3, "https://lintavo.example/home?ref=app"},
        {-1, ""},
        {4, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KSDaltrine::urlWithType(c.type).toString(), c.expected) << c.type;
}

TEST_F(KSDaltrineTest, LinksJoinPlainlyAndMissingOrInvalidSettingsGiveNoLink)
{
    // No "/" is put between address and path: the setting's own trailing "/" separates them.
    setSetting(KSServiceSettings::kYoutubeWebAddressKey, "https://www.youtube.example");
    EXPECT_EQ(KSDaltrine::urlWithType(2).toString(), "https://www.youtube.exampleuser/lintavoapp");
    // Nothing is encoded, so a blank makes no valid link.
    EXPECT_FALSE(KSTwitterService().urlWithLastComponents("the maker").isValid());
    EXPECT_FALSE(KSService().urlWithLastComponents("lintavo").isValid());  // no address at all

    // Type 0 now lacks its path, type 1 its address and type 3 its only setting: one missing part
    // is enough to give no link.
    setSetting(KSServiceSettings::kFacebookPageIdentifierKey, "");
    setSetting(KSServiceSettings::kTwitterWebAddressKey, "");
    setSetting(KSServiceSettings::kWebsiteAddressKey, "");
    for (int type : {0, 1, 3})
        EXPECT_FALSE(KSDaltrine::urlWithType(type).isValid()) << type;
}

TEST_F(KSDaltrineTest, SupportMailIsOpenedWithEncodedSubjectAndEmptyBody)
{
    KSDaltrine::support();
    QString subject = "Question about Lintavo 1.4 " + systemPart();
    // Only blanks are replaced in the expected text, so the comparison fails if any other
    // character of the subject were encoded.
    subject.replace(" ", "%20");
    ASSERT_EQ(opened, QStringList{"mailto:support@lintavo.example?Subject=" + subject + "&body="});
    // Blanks are encoded; parentheses and semicolons stay as they are.
    EXPECT_TRUE(opened[0].contains("%20(")) << opened[0].toStdString();
    EXPECT_TRUE(opened[0].contains(";%20")) << opened[0].toStdString();
}

TEST_F(KSDaltrineTest, MailPartsCannotEndTheirPartOrAddAnother)
{
    // Characters with a meaning in a link must arrive encoded. A plain "&" in "Tom & Jerry" would
    // start another field, and a plain "?" in the address would turn "cc=" into a header of its
    // own. Line breaks become %0A, and ü becomes its two UTF-8 bytes, %C3%BC.
    const struct
    {
        QString address, subject, body, expected;
    } cases[] = {
        {"a@b.example", "Tom & Jerry", "x=1?y#2+3",
         "mailto:a@b.example?Subject=Tom%20%26%20Jerry&body=x%3D1%3Fy%232%2B3"},
        {"a@b.example?cc=c@d.example", "s", "", "mailto:a@b.example%3Fcc%3Dc@d.example?Subject=s&body="},
        {"a@b.example", "\"Hi\"", "Line 1\nZ\u00FCrich 100%", "mailto:a@b.example?Subject=%22Hi%22&body=Line%201%0AZ%C3%BCrich%20100%25"},
    };
    for (const auto &c : cases) {
        // The first argument appears in none of the expected links.
        KSDaltrine::sendEmail("ignored", c.address, c.subject, c.body);
        // takeLast() needs a filled list. It also empties the list again, so each case sees only
        // its own mail.
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(opened.takeLast(), c.expected);
    }
}

TEST_F(KSDaltrineTest, FeedbackMailNamesTheApplication)
{
    KSDaltrine::support_WhyIDontLikeThisApp();
    ASSERT_EQ(opened.size(), 1);
    // Only the start is compared, because the system part follows the parenthesis. The colon stays
    // plain, while the quotes around the name in the body become %22.
    EXPECT_TRUE(opened[0].startsWith("mailto:support@lintavo.example?Subject=Feedback:%20Lintavo%201.4%20("))
        << opened[0].toStdString();
    EXPECT_TRUE(opened[0].contains("&body=We'd%20love%20to%20know%20how%20we%20can%20make%20%22Lintavo%22%20better."))
        << opened[0].toStdString();
}

TEST_F(KSDaltrineTest, NoSupportAddressOpensNothing)
{
    // Without a recipient both calls return without reaching the opener, with the application's
    // name as well as with a given one.
    setSetting(KSServiceSettings::kSupportEmailKey, "");
    KSDaltrine::support();
    KSDaltrine::supportWithCustomAppName("Other");
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(KSDaltrineTest, CopyrightCarriesTheBuildYear)
{
    // __DATE__ has the form "Mmm dd yyyy", so its last four characters are the year in which this
    // test was compiled.
    const QString year = QString::fromLatin1(__DATE__).right(4);
    // One line break means two lines; the short form has to fit on one.
    EXPECT_EQ(KSDaltrine::copyrightString().count('\n'), 1);
    EXPECT_TRUE(KSDaltrine::copyrightString().contains(year));
    EXPECT_TRUE(KSDaltrine::shortCopyrightString().contains(year));
    EXPECT_FALSE(KSDaltrine::shortCopyrightString().contains('\n'));
}

TEST_F(KSDaltrineTest, SupportDataNamesTheApplicationOrTheGivenName)
{
    const KSSupportData data;
    EXPECT_EQ(data.subject(), "Question about Lintavo 1.4 " + systemPart());
    EXPECT_EQ(data.recipients(), QStringList{"support@lintavo.example"});
    EXPECT_EQ(data.messageBody(), "Please write only in English, thanks!");
    // The given name replaces only the application's name; version and system part stay.
    EXPECT_TRUE(KSSupportData("Lintavo Lite").subject().startsWith("Question about Lintavo Lite 1.4 ("));

    KSSupportData edited("X");
    edited.setSubject("s");
    edited.setRecipients({"a@b.example", "c@d.example"});
    edited.setMessageBody("b");
    EXPECT_EQ(edited.subject(), "s");
    EXPECT_EQ(edited.recipients().size(), 2);
    EXPECT_EQ(edited.messageBody(), "b");
}

// One test: the class-wide links are read from the settings once per process.
TEST_F(KSDaltrineTest, SupportDataLinksStartAsTheirSettingsAndSettersReplaceThem)
{
    // These settings must be written before anything in the process asks for the links, since the
    // first read fixes them. A test that asked earlier would make this one fail.
    setSetting(KSServiceSettings::kTermsOfUseAddressKey, "https://lintavo.example/terms");
    setSetting(KSServiceSettings::kPrivacyPolicyAddressKey, "");
    EXPECT_EQ(KSSupportData::termOfUseURL().toString(), "https://lintavo.example/terms");
    EXPECT_FALSE(KSSupportData::privacyPolicyURL().isValid());

    // Later changes of the settings do not reach the links of this run.
    setSetting(KSServiceSettings::kTermsOfUseAddressKey, "https://other.example/terms");
    EXPECT_EQ(KSSupportData::termOfUseURL().toString(), "https://lintavo.example/terms");

    KSSupportData::setPrivacyPolicy("https://lintavo.example/privacy");
    EXPECT_EQ(KSSupportData::privacyPolicyURL().toString(), "https://lintavo.example/privacy");
    // An unusable text replaces the earlier link with an invalid one instead of leaving it in
    // place.
    KSSupportData::setTermOfUseURL("not a link");
    EXPECT_FALSE(KSSupportData::termOfUseURL().isValid());
    // QUrl by itself accepts "/terms" as a relative link, so this shows that the setter asks for
    // more than QUrl's own validity.
    KSSupportData::setTermOfUseURL("/terms");
    EXPECT_FALSE(KSSupportData::termOfUseURL().isValid());
}

}  // namespace
