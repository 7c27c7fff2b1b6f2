/*
 * Decides from locales whether Chinese or Japanese is, or may be, typed. Both queries use
 * inputLocale for the present keyboard; the wider one goes on to the user's languages. Pinned
 * locales replace both sources.
 */
#include "KSLangSource.h"

#include <QGuiApplication>
#include <QInputMethod>

#include <algorithm>

namespace {

// Read and written without a lock, so pin the locales while no other thread asks.
std::optional<QStringList> s_pinnedLocales;

QLocale inputLocale()
{
    // value(0) instead of first() lets an empty pinned list through without an out-of-range
    // access.
    if (s_pinnedLocales)
        return QLocale(s_pinnedLocales->value(0));
    // Only a GUI application has an input method; anything else types in the system's language.
    const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return gui ? QGuiApplication::inputMethod()->locale() : QLocale::system();
}

}  // namespace

bool KSLangSource::isChineseOrJapanese(const QLocale &locale)
{
    // Script and territory play no part: "zh_TW" and "zh_CN" both count.
    return locale.language() == QLocale::Japanese || locale.language() == QLocale::Chinese;
}

bool KSLangSource::isChineseOrJapaneseInput()
{
    return isChineseOrJapanese(inputLocale());
}

bool KSLangSource::mayTypeChineseOrJapanese()
{
    if (isChineseOrJapaneseInput())
        return true;
    // Entry 0 is the input method's locale and was checked above. Pinned as {"en_US", "ja_JP"},
    // the input query says false and this one true.
    const QStringList languages = s_pinnedLocales ? s_pinnedLocales->mid(1) : QLocale::system().uiLanguages();
    return std::any_of(languages.cbegin(), languages.cend(),
                       [](const QString &language) { return isChineseOrJapanese(QLocale(language)); });
}

void KSLangSource::setInputLocalesForTesting(const std::optional<QStringList> &localeNames)
{
    s_pinnedLocales = localeNames;
}
