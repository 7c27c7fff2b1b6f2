/*
 * Translates between stored key codes with modifier flags and Qt's key combinations. Both
 * directions and the key equivalents search the same table, so a row added there serves them all.
 * Reading a Qt key has two further steps: a keypad key without its own row falls back to the
 * ordinary key, and a key still not found is looked up among the aliases. The functions keep no
 * state, and what cannot be translated comes back as an empty sequence, an empty string or no
 * combination.
 */
#include "KSKeyCombo.h"

#include <utility>

namespace {

// The key-equivalent characters of keys without a printable one (the desktop's function-key
// range, as the stored shortcuts' keyboard names them).
constexpr char16_t UpArrow = 0xF700;
constexpr char16_t DownArrow = 0xF701;
constexpr char16_t LeftArrow = 0xF702;
constexpr char16_t RightArrow = 0xF703;
constexpr char16_t FunctionKey1 = 0xF704;  // F1 to F20 follow in order
constexpr char16_t ForwardDelete = 0xF728;
constexpr char16_t HomeKey = 0xF729;
constexpr char16_t EndKey = 0xF72B;
constexpr char16_t PageUp = 0xF72C;
constexpr char16_t PageDown = 0xF72D;
constexpr char16_t HelpKey = 0xF746;

// One physical key. The keypad flag tells apart rows that share a Qt key: Key_1 is code 18 in the
// main row and 83 on the keypad.
struct KeyEntry
{
    qint64 code;
    int key;  // Qt::Key
    bool keypad;
    char16_t equivalent;
};

// Each code appears once, and so does each pair of Qt key and keypad flag, so the order of the
// rows does not affect a lookup. Keep both unique when adding a row: a search stops at its first
// match, and a duplicate further down would never be found.
constexpr KeyEntry s_keys[] = {
    {0, Qt::Key_A, false, u'a'},
    {1, Qt::Key_S, false, u's'},
    {2, Qt::Key_D, false, u'd'},
    {3, Qt::Key_F, false, u'f'},
    {4, Qt::Key_H, false, u'h'},
    {5, Qt::Key_G, false, u'g'},
    {6, Qt::Key_Z, false, u'z'},
    {7, Qt::Key_X, false, u'x'},
    {8, Qt::Key_C, false, u'c'},
    {9, Qt::Key_V, false, u'v'},
    {11, Qt::Key_B, false, u'b'},
    {12, Qt::Key_Q, false, u'q'},
    {13, Qt::Key_W, false, u'w'},
    {14, Qt::Key_E, false, u'e'},
    {15, Qt::Key_R, false, u'r'},
    {16, Qt::Key_Y, false, u'y'},
    {17, Qt::Key_T, false, u't'},
    {18, Qt::Key_1, false, u'1'},
    {19, Qt::Key_2, false, u'2'},
    {20, Qt::Key_3, false, u'3'},
    {21, Qt::Key_4, false, u'4'},
    {22, Qt::Key_6, false, u'6'},
    {23, Qt::Key_5, false, u'5'},
    {24, Qt::Key_Equal, false, u'='},
    {25, Qt::Key_9, false, u'9'},
    {26, Qt::Key_7, false, u'7'},
    {27, Qt::Key_Minus, false, u'-'},
    {28, Qt::Key_8, false, u'8'},
    {29, Qt::Key_0, false, u'0'},
    {30, Qt::Key_BracketRight, false, u']'},
    {31, Qt::Key_O, false, u'o'},
    {32, Qt::Key_U, false, u'u'},
    {33, Qt::Key_BracketLeft, false, u'['},
    {34, Qt::Key_I, false, u'i'},
    {35, Qt::Key_P, false, u'p'},
    {36, Qt::Key_Return, false, u'\r'},
    {37, Qt::Key_L, false, u'l'},
    {38, Qt::Key_J, false, u'j'},
    {39, Qt::Key_Apostrophe, false, u'\''},
    {40, Qt::Key_K, false, u'k'},
    {41, Qt::Key_Semicolon, false, u';'},
    {42, Qt::Key_Backslash, false, u'\\'},
    {43, Qt::Key_Comma, false, u','},
    {44, Qt::Key_Slash, false, u'/'},
    {45, Qt::Key_N, false, u'n'},
    {46, Qt::Key_M, false, u'm'},
    {47, Qt::Key_Period, false, u'.'},
    {48, Qt::Key_Tab, false, u'\t'},
    {49, Qt::Key_Space, false, u' '},
    {50, Qt::Key_QuoteLeft, false, u'`'},
    {51, Qt::Key_Backspace, false, u'\b'},
    {53, Qt::Key_Escape, false, u'\x1b'},
    {64, Qt::Key_F17, false, char16_t(FunctionKey1 + 16)},
    {65, Qt::Key_Period, true, u'.'},
    {67, Qt::Key_Asterisk, true, u'*'},
    {69, Qt::Key_Plus, true, u'+'},
    {75, Qt::Key_Slash, true, u'/'},
    {76, Qt::Key_Enter, true, u'\x03'},
    {78, Qt::Key_Minus, true, u'-'},
    {79, Qt::Key_F18, false, char16_t(FunctionKey1 + 17)},
    {80, Qt::Key_F19, false, char16_t(FunctionKey1 + 18)},
    {81, Qt::Key_Equal, true, u'='},
    {82, Qt::Key_0, true, u'0'},
    {83, Qt::Key_1, true, u'1'},
    {84, Qt::Key_2, true, u'2'},
    {85, Qt::Key_3, true, u'3'},
    {86, Qt::Key_4, true, u'4'},
    {87, Qt::Key_5, true, u'5'},
    {88, Qt::Key_6, true, u'6'},
    {89, Qt::Key_7, true, u'7'},
    {90, Qt::Key_F20, false, char16_t(FunctionKey1 + 19)},
    {91, Qt::Key_8, true, u'8'},
    {92, Qt::Key_9, true, u'9'},
    {96, Qt::Key_F5, false, char16_t(FunctionKey1 + 4)},
    {97, Qt::Key_F6, false, char16_t(FunctionKey1 + 5)},
    {98, Qt::Key_F7, false, char16_t(FunctionKey1 + 6)},
    {99, Qt::Key_F3, false, char16_t(FunctionKey1 + 2)},
    {100, Qt::Key_F8, false, char16_t(FunctionKey1 + 7)},
    {101, Qt::Key_F9, false, char16_t(FunctionKey1 + 8)},
    {103, Qt::Key_F11, false, char16_t(FunctionKey1 + 10)},
    {105, Qt::Key_F13, false, char16_t(FunctionKey1 + 12)},
    {106, Qt::Key_F16, false, char16_t(FunctionKey1 + 15)},
    {107, Qt::Key_F14, false, char16_t(FunctionKey1 + 13)},
    {109, Qt::Key_F10, false, char16_t(FunctionKey1 + 9)},
    {111, Qt::Key_F12, false, char16_t(FunctionKey1 + 11)},
    {113, Qt::Key_F15, false, char16_t(FunctionKey1 + 14)},
    {114, Qt::Key_Help, false, HelpKey},
    {115, Qt::Key_Home, false, HomeKey},
    {116, Qt::Key_PageUp, false, PageUp},
    {117, Qt::Key_Delete, false, ForwardDelete},
    {118, Qt::Key_F4, false, char16_t(FunctionKey1 + 3)},
    {119, Qt::Key_End, false, EndKey},
    {120, Qt::Key_F2, false, char16_t(FunctionKey1 + 1)},
    {121, Qt::Key_PageDown, false, PageDown},
    {122, Qt::Key_F1, false, FunctionKey1},
    {123, Qt::Key_Left, false, LeftArrow},
    {124, Qt::Key_Right, false, RightArrow},
    {125, Qt::Key_Down, false, DownArrow},
    {126, Qt::Key_Up, false, UpArrow},
};

// Keys that Qt reports apart from the key that carries them: Shift+Tab, the Enter key outside a
// keypad, and the symbols typed with Shift on a US keyboard.
constexpr std::pair<int, qint64> s_aliases[] = {
    {Qt::Key_Backtab, 48},     {Qt::Key_Enter, 76},      {Qt::Key_Exclam, 18},     {Qt::Key_At, 19},
    {Qt::Key_NumberSign, 20},  {Qt::Key_Dollar, 21},     {Qt::Key_Percent, 23},    {Qt::Key_AsciiCircum, 22},
    {Qt::Key_Ampersand, 26},   {Qt::Key_Asterisk, 28},   {Qt::Key_ParenLeft, 25},  {Qt::Key_ParenRight, 29},
    {Qt::Key_Underscore, 27},  {Qt::Key_Plus, 24},       {Qt::Key_BraceLeft, 33},  {Qt::Key_BraceRight, 30},
    {Qt::Key_Bar, 42},         {Qt::Key_Colon, 41},      {Qt::Key_QuoteDbl, 39},   {Qt::Key_Less, 43},
    {Qt::Key_Greater, 47},     {Qt::Key_Question, 44},   {Qt::Key_AsciiTilde, 50},
};

// Returns the first matching row, or null when there is none. The pointer leads into the static
// table, so it stays valid and nobody frees it.
template<typename Predicate>
const KeyEntry *findKey(Predicate matches)
{
    for (const KeyEntry &entry : s_keys) {
        if (matches(entry))
            return &entry;
    }
    return nullptr;
}

const KeyEntry *keyForCode(qint64 code)
{
    return findKey([code](const KeyEntry &entry) { return entry.code == code; });
}

// The four bits together are 0x1E0000; a stored value with a bit outside them has no key sequence.
constexpr quint64 KnownFlags = KSKeyCombo::Shift | KSKeyCombo::Control | KSKeyCombo::Option | KSKeyCombo::Command;

}  // namespace

QKeySequence KSKeyCombo::keySequence() const
{
    const KeyEntry *entry = keyForCode(code);
    // Code -1 has no row, so "no shortcut" ends here too. An unknown flag bit rejects the whole
    // combination; dropping just that bit would show a shortcut that differs from the stored one.
    if (!entry || (flags & ~KnownFlags))
        return {};
    Qt::KeyboardModifiers modifiers = modifiersForFlags(flags);
    // Without this, keypad 1 (code 83) would give the same sequence as the main row's 1 (code 18),
    // and reading it back would return 18.
    if (entry->keypad)
        modifiers |= Qt::KeypadModifier;
    // For example, flags 0x120000 with code 1 give Ctrl+Shift+S.
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(entry->key)));
}

// Looks for the exact key first, then for the ordinary key in place of a keypad one, then for an
// alias. The order matters: Key_Plus with the keypad modifier must find its own code 69 before the
// alias turns it into 24, the "=" key.
KSKeyCombo KSKeyCombo::fromKeyCombination(QKeyCombination key)
{
    const int qtKey = key.key();
    const bool keypad = key.keyboardModifiers().testFlag(Qt::KeypadModifier);
    // A keypad key Qt reports without its own entry (arrows and Home with Num Lock off) is the
    // ordinary key of that name.
    const KeyEntry *entry = findKey([&](const KeyEntry &e) { return e.key == qtKey && e.keypad == keypad; });
    // Left from the keypad becomes code 123 here, the same as the arrow key, so a shortcut stored
    // for one answers to both.
    if (!entry && keypad)
        entry = findKey([&](const KeyEntry &e) { return e.key == qtKey && !e.keypad; });
    qint64 code = entry ? entry->code : -1;
    // The modifiers are left alone: Ctrl+Shift+"!" becomes Command and Shift with code 18, which
    // keySequence turns into Ctrl+Shift+1. An Enter reported without the keypad modifier becomes
    // code 76, whose sequence does carry that modifier.
    if (!entry) {
        for (const auto &[aliasKey, aliasCode] : s_aliases) {
            if (aliasKey == qtKey)
                code = aliasCode;
        }
    }
    // Modifiers held with an unknown key are dropped, so that the result equals none(). Callers
    // compare with that, and flags beside code -1 would not match.
    if (code == -1)
        return none();
    // The keypad modifier has no flag of its own; the code alone carries it.
    return KSKeyCombo{flagsForModifiers(key.keyboardModifiers()), code};
}

// Bits other than the four are ignored here, which is why keySequence checks for them first.
Qt::KeyboardModifiers KSKeyCombo::modifiersForFlags(quint64 flags)
{
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ControlModifier, flags & Command);
    modifiers.setFlag(Qt::MetaModifier, flags & Control);
    modifiers.setFlag(Qt::AltModifier, flags & Option);
    modifiers.setFlag(Qt::ShiftModifier, flags & Shift);
    return modifiers;
}

// The inverse of modifiersForFlags for the four modifiers; others, such as the keypad's, leave no
// trace. Change the two together, or a recorded shortcut would be shown with other modifiers than
// those pressed.
quint64 KSKeyCombo::flagsForModifiers(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ControlModifier)
        flags |= Command;
    if (modifiers & Qt::MetaModifier)
        flags |= Control;
    if (modifiers & Qt::AltModifier)
        flags |= Option;
    if (modifiers & Qt::ShiftModifier)
        flags |= Shift;
    return flags;
}

// Depends on the code alone, so keypad and main-row digits give the same text: codes 18 and 83 are
// both "1". Code 126, the up arrow, gives the single character U+F700.
QString KSKeyCombo::keyEquivalentForCode(qint64 code)
{
    const KeyEntry *entry = keyForCode(code);
    return entry ? QString(QChar(entry->equivalent)) : QString();
}
