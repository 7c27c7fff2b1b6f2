// Whether the keyboard types Chinese or Japanese, so that the editor and its shortcuts can make
// room for text composition (an input method that composes a word over several keys, and takes
// Return to end it).
//
// The input method's locale says what the keyboard types now; the user's languages say what it
// may type (a Chinese or Japanese input method may be a key press away).
#pragma once

#include <QLocale>
#include <QStringList>

#include <optional>

class KSLangSource
{
public:
    // The input method types Chinese or Japanese now.
    static bool isChineseOrJapaneseInput();
    // It does, or one of the user's languages is Chinese or Japanese.
    static bool mayTypeChineseOrJapanese();

    static bool isChineseOrJapanese(const QLocale &locale);

    // Tests pin the locales by name: the first is the input method's, the others the user's
    // languages. std::nullopt reads the system's again.
    static void setInputLocalesForTesting(const std::optional<QStringList> &localeNames);
};
