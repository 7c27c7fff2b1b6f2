// Whether a Japanese or Chinese keyboard input source is enabled or current, so that the editor
// and its shortcuts can make room for text composition.
//
// Input sources are named by identifiers; on this platform the input method's locale gives the
// current one (Japanese and Chinese map onto the identifiers of the list, any other language to
// its own name), and the enabled ones are the current one and those of the user's languages.
#pragma once

#include <QLocale>
#include <QStringList>

#include <optional>

class KSLangSource
{
public:
    static QStringList japanAndChineseInputSourceIDS();
    static bool containJapaneseOrChineseInputSources();
    static bool currentInputSourceISChineseOrJapanese();

    static QString inputSourceIDForLocale(const QLocale &locale);

    // Tests pin the input sources: the first of `enabledIDs` is the current one. std::nullopt
    // reads the system's again.
    static void setInputSourcesForTesting(const std::optional<QStringList> &enabledIDs);
};
