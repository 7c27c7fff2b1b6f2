#include "foundation/system/KSLangSource.h"

#include <gtest/gtest.h>

TEST(KSLangSourceTest, JapaneseAndChineseLocalesMapOntoTheKnownInputSources)
{
    const QStringList known = KSLangSource::japanAndChineseInputSourceIDS();
    EXPECT_EQ(known.size(), 8);
    for (const char *name : {"ja_JP", "zh_CN", "zh_TW", "zh_HK"})
        EXPECT_TRUE(known.contains(KSLangSource::inputSourceIDForLocale(QLocale(name)))) << name;
    EXPECT_EQ(KSLangSource::inputSourceIDForLocale(QLocale("zh_TW")), "com.apple.inputmethod.TCIM");
    for (const char *name : {"en_US", "ko_KR", "de_DE"})
        EXPECT_FALSE(known.contains(KSLangSource::inputSourceIDForLocale(QLocale(name)))) << name;
}
