#include "KSLangSource.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace {

std::optional<QStringList> s_pinnedInputSources;

QString currentInputSourceID()
{
    if (s_pinnedInputSources)
        return s_pinnedInputSources->value(0);
    // Only a GUI application has an input method; anything else types in the system's language.
    const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return KSLangSource::inputSourceIDForLocale(gui ? QGuiApplication::inputMethod()->locale() : QLocale::system());
}

}  // namespace

QStringList KSLangSource::japanAndChineseInputSourceIDS()
{
    return {
        QStringLiteral("com.apple.inputmethod.Kotoeri.Japanese"),
        QStringLiteral("com.apple.inputmethod.Roman"),
        QStringLiteral("com.apple.inputmethod.Japanese.Katakana"),
        QStringLiteral("com.apple.inputmethod.Kotoeri.Japanese.Katakana"),
        QStringLiteral("com.apple.inputmethod.TCIM"),
        QStringLiteral("com.apple.inputmethod.TCIM.Cangjie"),
        QStringLiteral("com.apple.inputmethod.SCIM.ITABC"),
        QStringLiteral("com.apple.inputmethod.SCIM"),
    };
}

QString KSLangSource::inputSourceIDForLocale(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::Japanese:
        return QStringLiteral("com.apple.inputmethod.Kotoeri.Japanese");
    case QLocale::Chinese:
        return locale.script() == QLocale::TraditionalHanScript ? QStringLiteral("com.apple.inputmethod.TCIM")
                                                                     : QStringLiteral("com.apple.inputmethod.SCIM");
    default:
        return locale.name();
    }
}

void KSLangSource::setInputSourcesForTesting(const std::optional<QStringList> &enabledIDs)
{
    s_pinnedInputSources = enabledIDs;
}

bool KSLangSource::containJapaneseOrChineseInputSources()
{
    QStringList enabled{currentInputSourceID()};
    if (s_pinnedInputSources) {
        enabled = *s_pinnedInputSources;
    } else {
        for (const QString &language : QLocale::system().uiLanguages())
            enabled << inputSourceIDForLocale(QLocale(language));
    }
    const QStringList known = japanAndChineseInputSourceIDS();
    return std::any_of(enabled.cbegin(), enabled.cend(), [&](const QString &id) { return known.contains(id); });
}

bool KSLangSource::currentInputSourceISChineseOrJapanese()
{
    return japanAndChineseInputSourceIDS().contains(currentInputSourceID());
}
