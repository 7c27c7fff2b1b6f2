/*
 * Checks which locales count as Chinese or Japanese, and how pinned input locales answer for the
 * present input and for what the user may type.
 */
#include "foundation/system/KSLangSource.h"

#include <gtest/gtest.h>

TEST(KSLangSourceTest, ChineseAndJapaneseLocalesAndInputs)
{
    for (const char *name : {"ja_JP", "zh_CN", "zh_TW", "zh_HK"})
        EXPECT_TRUE(KSLangSource::isChineseOrJapanese(QLocale(name))) << name;
    for (const char *name : {"en_US", "ko_KR", "de_DE"})
        EXPECT_FALSE(KSLangSource::isChineseOrJapanese(QLocale(name))) << name;

    // The first pinned locale is the input method's, the others the user's languages.
    struct Case { QStringList locales; bool now, may; };
    // With en_US before zh_TW the present input is not Chinese, but the user may still switch to
    // it: false, then true.
    for (const Case &c : {Case{{"ja_JP"}, true, true}, Case{{"en_US", "zh_TW"}, false, true},
                          Case{{"zh_CN", "en_US"}, true, true}, Case{{"en_US", "ko_KR"}, false, false}}) {
        KSLangSource::setInputLocalesForTesting(c.locales);
        EXPECT_EQ(KSLangSource::isChineseOrJapaneseInput(), c.now) << c.locales.join(' ').toStdString();
        EXPECT_EQ(KSLangSource::mayTypeChineseOrJapanese(), c.may) << c.locales.join(' ').toStdString();
    }
    // Lifts the pin, which would otherwise outlast this test.
    KSLangSource::setInputLocalesForTesting(std::nullopt);
}
