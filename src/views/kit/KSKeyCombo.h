// A keyboard shortcut as the program stores it: modifier flags and a virtual key code. The codes
// name the physical keys of a US keyboard (0 is A, 36 Return, 49 Space, 123 to 126 the arrows)
// and the flags are Shift 0x20000, Control 0x40000, Option 0x80000 and Command 0x100000, added
// together; flags 0 with key code -1 is no shortcut. Stored shortcuts use these numbers, so they
// read the same on every installation.
//
// One table maps key codes to Qt keys and back. The flags map Command to Ctrl, Control to Meta,
// Option to Alt and Shift to Shift. A key code, or a flag bit, that the table does not know gives
// no key sequence: the command then has no shortcut on screen, whatever is stored.
#pragma once

#include <QKeySequence>
#include <QString>

struct KSKeyCombo
{
    enum ModifierFlag : quint64 {
        Shift = 0x20000,
        Control = 0x40000,
        Option = 0x80000,
        Command = 0x100000,
    };

    quint64 flags = 0;
    qint64 code = -1;

    static KSKeyCombo none() { return {}; }
    friend bool operator==(const KSKeyCombo &, const KSKeyCombo &) = default;

    // Empty for no shortcut and for a code or flags that the table does not know.
    QKeySequence keySequence() const;
    // The combination of a pressed or recorded key; none when the key has no code. A symbol typed
    // with Shift on a US keyboard ("!", "+") is read as the key that carries it ("1", "=").
    static KSKeyCombo fromKeyCombination(QKeyCombination key);

    static Qt::KeyboardModifiers modifiersForFlags(quint64 flags);
    static quint64 flagsForModifiers(Qt::KeyboardModifiers modifiers);

    // The key equivalent a menu item shows for a key code: the key's character, lower case ("a",
    // "1", "=", " " for Space, "\r" for Return, "\t" for Tab, "\x1b" for Escape, a private-use
    // character for arrows and function keys); "" for a code the table does not know.
    static QString keyEquivalentForCode(qint64 code);
};
