/*
 * Checks how keyboard shortcuts get from the built-in command table to stored values, menu items
 * and notifications. The manager is called through static functions, so the steps of a test are
 * tied together by shared state: the standard user defaults, the main menu given to
 * KSCommandDispatcher, the input locales set on KSLangSource and a default table made once per
 * process. Tests that apply a shortcut register a menu first, then read the result from the item,
 * from the stored code and flags, or from a count of notifications. Several expectations hold only
 * while nothing has been stored yet.
 */
#include "views/kit/LNShortcutsManager.h"

#include "foundation/system/KSLangSource.h"
#include "platform/KSNotificationCenter.h"
#include "platform/KSUserDefaults.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/ShortcutMenuItem.h"

#include <QMenu>
#include <QMenuBar>
#include <QMultiHash>

#include <gtest/gtest.h>

namespace {

using enum KSKeyCombo::ModifierFlag;

// The store the manager itself reads and writes, so a test can plant values behind its back or
// look at what it saved.
KSUserDefaults &defaults()
{
    return KSUserDefaults::standardUserDefaults();
}

// Counts the two notifications of the shortcuts.
struct NotificationCounter
{
    // Both callbacks capture this and are registered under it, which is why the destructor has to
    // remove the observer: a later notification would otherwise write to a dead counter. Counting
    // starts at construction, so a test creates the counter after its preparing calls.
    NotificationCounter()
    {
        auto &center = KSNotificationCenter::defaultCenter();
        center.addObserver(this, LNShortcutsManagerShortcutsDidLoadNotification,
                           [this](const KSNotification &) { ++loads; });
        center.addObserver(this, LNShortcutsManagerShortcutsDidChangeNotification,
                           [this](const KSNotification &) { ++changes; });
    }
    ~NotificationCounter() { KSNotificationCenter::defaultCenter().removeObserver(this); }
    int loads = 0;
    int changes = 0;
};

// A main menu holding an item for every command of the table, some in submenus, for the tests
// that apply shortcuts.
class MainMenu
{
public:
    // Spreads the 64 commands over two levels: types 1 to 17 go into Rows inside Outline, 18 to 49
    // into Outline itself and 50 to 64 into Format. A lookup therefore has to descend into
    // submenus to find the first 17.
    MainMenu()
    {
        QMenu *outline = bar.addMenu("Outline");
        QMenu *rows = outline->addMenu("Rows");
        QMenu *format = bar.addMenu("Format");
        for (int type = 1; type <= 64; ++type) {
            const QString identifier = LNShortcutsManager::identifierForType(type);
            QMenu *menu = type <= 17 ? rows : type < 50 ? outline : format;
            menu->addAction(new ShortcutMenuItem(identifier, identifier, menu));
        }
        // The manager finds items through the dispatcher's menu when no menu is passed, so this
        // must come before a test applies or looks up a shortcut.
        KSCommandDispatcher::instance().setMainMenu(&bar);
    }
    // The destructor body runs before the bar is destroyed, so the dispatcher never holds a
    // pointer to a dead menu bar.
    ~MainMenu() { KSCommandDispatcher::instance().setMainMenu(nullptr); }

    // The lookup result is used unchecked, so the identifier must be one from the command table;
    // an unknown one gives a null item.
    QKeySequence shortcutOf(const QString &identifier) const
    {
        return LNShortcutsManager::menuItemForIdentifier(identifier)->shortcut();
    }

    QMenuBar bar;
};

}  // namespace

TEST(LNShortcutsManagerTest, TheCommandTableNumbersEveryIdentifierBothWays)
{
    const QHash<QString, LNShortcutType> types = LNShortcutsManager::shortcutsTypeDictionary();
    ASSERT_EQ(types.size(), 64);
    // Goes from number to name and back by two routes, the dictionary and the direct lookup. With
    // 64 entries in the dictionary and 64 numbers found in it, no name is used twice.
    for (int type = 1; type <= 64; ++type) {
        const QString identifier = LNShortcutsManager::identifierForType(type);
        EXPECT_EQ(types.value(identifier), type) << identifier.toStdString();
        EXPECT_EQ(LNShortcutsManager::shortcutTypeByIdentifier(identifier), type);
    }
    // The round trip above would also pass with two names swapped, so a few numbers are pinned to
    // their exact text. The stored keys are built from these texts, so changing one would orphan
    // the shortcuts saved under it.
    EXPECT_EQ(LNShortcutsManager::identifierForType(1), "Add new row");
    EXPECT_EQ(LNShortcutsManager::identifierForType(26), "Sync with Evernote / Remove from Evernote");
    EXPECT_EQ(LNShortcutsManager::identifierForType(53), "Strikethrought");
    EXPECT_EQ(LNShortcutsManager::identifierForType(63), "Text Color");
    EXPECT_EQ(LNShortcutsManager::identifierForType(64), "Preferences");
    // Valid numbers run from 1 to 64; the neighbours on both sides get a placeholder text instead
    // of an identifier.
    for (int unknown : {0, 65, -1})
        EXPECT_EQ(LNShortcutsManager::identifierForType(unknown), "Unknown shortcut type");
    // Names are matched with their case, and the placeholder text does not lead back to a type.
    for (const char *unknown : {"", "add new row", "Unknown shortcut type"})
        EXPECT_EQ(LNShortcutsManager::shortcutTypeByIdentifier(unknown), LNShortcutTypeNone) << unknown;
}

TEST(LNShortcutsManagerTest, DefaultsAndLaunchOrder)
{
    // Has to come before the first use of the defaults: the table is made once and depends on the
    // input locales, and with a Chinese or Japanese one "Add new row" would not default to plain
    // Return.
    KSLangSource::setInputLocalesForTesting(QStringList{"en_US"});
    const QHash<QString, KSKeyCombo> table = LNShortcutsManager::defaultShortcutsDictionary();
    EXPECT_EQ(table.size(), 37);
    const QStringList all = LNShortcutsManager::allIdentifiers();
    EXPECT_EQ(all.size(), 37);
    EXPECT_EQ(all.first(), "Add new row");
    EXPECT_EQ(all.last(), "Preferences");

    // A combo is its modifier flags followed by a key code, so {0, 36} is a key without modifiers.
    // A known command without a default and an unknown name both give none, so the result alone
    // does not tell them apart.
    const struct
    {
        const char *identifier;
        KSKeyCombo combo;
    } samples[] = {
        {"Add new row", {0, 36}},
        {"Add aunt row", {Command | Shift, 36}},
        {"Split row (while editing row)", {Option | Shift, 36}},
        {"Move up", {Option | Shift, 126}},
        {"Increase indent", {0, 48}},
        {"Decrease indent", {Shift, 48}},
        {"Switch focus between manager and editor", {0, 97}},
        {"Delete", {0, 117}},
        {"Check/Uncheck all rows", {Shift, 49}},
        {"Show all rows", {Option | Shift, 0}},
        {"Show/Hide checkboxes", {Command | Option, 4}},
        {"Sync", {Command, 1}},
        {"Strikethrought", {Command | Shift, 7}},
        {"Increase Font Size", {Command, 24}},
        {"Preferences", {Command, 43}},
        {"Extract to new outline", KSKeyCombo::none()},
        {"Text Color", KSKeyCombo::none()},
        {"no such command", KSKeyCombo::none()},
    };
    for (const auto &sample : samples)
        EXPECT_EQ(LNShortcutsManager::defaultKeyCombo(sample.identifier), sample.combo)
            << sample.identifier;

    // The order is not numeric: 30 and 28 come between 10 and 11. It names 25 of the 37 commands
    // with a default; the rest, Bold among them, are not touched at launch.
    QStringList expectedOrder;
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 30, 28, 11, 12, 15, 16, 17, 18, 19, 22, 23, 24, 25, 27, 64})
        expectedOrder << LNShortcutsManager::identifierForType(type);
    EXPECT_EQ(LNShortcutsManager::defaultShortcutsIdentifiersArray(), expectedOrder);
    KSLangSource::setInputLocalesForTesting(std::nullopt);
}

TEST(LNShortcutsManagerTest, EveryDefaultSurvivesTheKeyTableBothWays)
{
    const QHash<QString, KSKeyCombo> table = LNShortcutsManager::defaultShortcutsDictionary();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const QKeySequence sequence = it.value().keySequence();
        // An assertion, not an expectation, because sequence[0] below needs a key to be there.
        // Code or flags missing from the key table would give an empty sequence.
        ASSERT_EQ(sequence.count(), 1) << it.key().toStdString();
        EXPECT_EQ(KSKeyCombo::fromKeyCombination(sequence[0]), it.value()) << it.key().toStdString();
    }
    // The flags map to Qt's modifiers as Command to CTRL, Control to META, Option to ALT and Shift
    // to SHIFT. Key code 0 is the A key, so a code of 0 must not be taken for "no key".
    EXPECT_EQ(KSKeyCombo({Command | Control, 126}).keySequence(), QKeySequence(Qt::CTRL | Qt::META | Qt::Key_Up));
    EXPECT_EQ(KSKeyCombo({Option | Shift, 0}).keySequence(), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_A));
}

TEST(LNShortcutsManagerTest, ReadingNeedsBothStoredValuesElseTheDefault)
{
    const QString identifier = "Move up";
    const KSKeyCombo fallback{Option | Shift, 126};
    // Nothing is stored for the command at this point, so the answer comes from the default table.
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier(identifier), fallback);

    defaults().setInteger(31, LNShortcutsManager::codeKeyForIdentifier(identifier));
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier(identifier), fallback) << "code without flags";
    // Takes the code away again so that the flags stand alone in the next check. Half a pair is
    // ignored as a whole: the stored half is not mixed with the other half of the default.
    defaults().removeObjectForKey(LNShortcutsManager::codeKeyForIdentifier(identifier));
    defaults().setInteger(Command, LNShortcutsManager::flagsKeyForIdentifier(identifier));
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier(identifier), fallback) << "flags without code";
    defaults().setInteger(31, LNShortcutsManager::codeKeyForIdentifier(identifier));
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier(identifier), KSKeyCombo({Command, 31}));

    // An empty identifier has no default and no storage key, so nothing can be saved under a bare
    // suffix.
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier(""), KSKeyCombo::none());
    EXPECT_EQ(LNShortcutsManager::codeKeyForIdentifier("Move up"), "Move up (code)");
    EXPECT_EQ(LNShortcutsManager::flagsKeyForIdentifier("Move up"), "Move up (flags)");
    EXPECT_EQ(LNShortcutsManager::codeKeyForIdentifier(""), "");
}

TEST(LNShortcutsManagerTest, StoredShortcutsOfIdentifiersWithSlashesReadBackFromTheFile)
{
    MainMenu menu;
    const QString identifier = "Sync with Evernote / Remove from Evernote";
    LNShortcutsManager::setKeyComboForIdentifier({Command | Option, 14}, identifier);
    // A second object opened on the same path must read the values from the file, which shows that
    // they were written out and that the slash in the key survives the file format.
    const KSUserDefaults reopened(defaults().filePath());
    EXPECT_EQ(reopened.integerForKey(LNShortcutsManager::codeKeyForIdentifier(identifier)), 14);
    EXPECT_EQ(reopened.integerForKey(LNShortcutsManager::flagsKeyForIdentifier(identifier)), qint64(Command | Option));
    // A key that was never stored reads as 0, the same number as "no modifiers". Telling the two
    // apart needs a check for presence, not just the integer.
    EXPECT_EQ(reopened.integerForKey(LNShortcutsManager::flagsKeyForIdentifier("Begin/End row editing")), 0);
}

// Two items share the identifier "Sync". The nested menu was added to First before the later item,
// so the search enters it and meets the deep item first.
TEST(LNShortcutsManagerTest, ApplyingSetsTheFirstItemOfTheMenuDepthFirst)
{
    QMenuBar bar;
    QMenu *first = bar.addMenu("First");
    QMenu *nested = first->addMenu("Nested");
    auto *deep = new ShortcutMenuItem("deep", "Sync", nested);
    nested->addAction(deep);
    auto *later = new ShortcutMenuItem("later", "Sync", first);
    first->addAction(later);
    // An item that holds a submenu is searched into, never compared itself.
    auto *holder = new ShortcutMenuItem("holder", "Bold", &bar);
    holder->setMenu(new QMenu(&bar));
    bar.insertAction(first->menuAction(), holder);

    EXPECT_EQ(LNShortcutsManager::menuItemForIdentifier("Sync", &bar), deep);
    EXPECT_EQ(LNShortcutsManager::menuItemForIdentifier("Bold", &bar), nullptr);
    EXPECT_EQ(LNShortcutsManager::menuItemForIdentifier("", &bar), nullptr);

    // Setting a shortcut takes no menu argument and works on the dispatcher's menu, so the bar has
    // to be registered before the call.
    KSCommandDispatcher::instance().setMainMenu(&bar);
    LNShortcutsManager::setKeyComboForIdentifier({Command | Shift, 1}, "Sync");
    EXPECT_EQ(deep->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Only the first match gets the shortcut; a second item with the same identifier stays without
    // one.
    EXPECT_TRUE(later->shortcut().isEmpty());
    // With this context Qt fires the action only while a widget it was added to has the focus, so
    // the menu item does not take the key throughout the window.
    EXPECT_EQ(deep->shortcutContext(), Qt::WidgetShortcut);
    // The bar is a local of this test, so the dispatcher must let go of it before it is destroyed.
    KSCommandDispatcher::instance().setMainMenu(nullptr);
}

TEST(LNShortcutsManagerTest, UnknownStoredKeysGiveNoShortcutAndClearingStoresNone)
{
    MainMenu menu;
    // Either half can spoil the pair. The first three have a code that gives no key; the last two
    // have code 36, which with flags 0 is Return, so there it is the flags that are refused.
    const struct
    {
        qint64 code;
        qint64 flags;
    } unknown[] = {{10, 0}, {52, int(Command)}, {500, 0}, {36, 0x800000}, {36, -1}};
    for (const auto &stored : unknown) {
        defaults().setInteger(stored.code, LNShortcutsManager::codeKeyForIdentifier("Sync"));
        defaults().setInteger(stored.flags, LNShortcutsManager::flagsKeyForIdentifier("Sync"));
        // Both values are stored, so the default does not step in: a pair that cannot be shown
        // leaves the item empty instead of bringing back Ctrl+S.
        LNShortcutsManager::setupShortcuts();
        EXPECT_TRUE(menu.shortcutOf("Sync").isEmpty()) << stored.code << " " << stored.flags;
    }
    // A value that is no number counts as not stored.
    defaults().setObject(QStringLiteral("Return"), LNShortcutsManager::codeKeyForIdentifier("Sync"));
    // The flags are still -1 from the last pass, yet the default comes back, because the code
    // alone counts as missing.
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier("Sync"), KSKeyCombo({Command, 1}));

    // Clearing is a stored state of its own: code -1 with flags 0. Were the two values removed
    // instead, the next read would return the default and the user could never switch a shortcut
    // off.
    LNShortcutsManager::setKeyComboForIdentifier(KSKeyCombo::none(), "Edit note");
    EXPECT_TRUE(menu.shortcutOf("Edit note").isEmpty());
    EXPECT_EQ(defaults().integerForKey("Edit note (code)"), -1);
    EXPECT_EQ(defaults().integerForKey("Edit note (flags)"), 0);
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier("Edit note"), KSKeyCombo::none());
}

TEST(LNShortcutsManagerTest, ValuesAreWrittenOnlyWhenTheyChangeButEveryChangeIsAnnounced)
{
    MainMenu menu;
    NotificationCounter counter;
    // Values stored as text read as the same numbers; a write would store them as numbers.
    defaults().setObject(QStringLiteral("11"), "Bold (code)");
    defaults().setObject(QString::number(Command), "Bold (flags)");
    // The same combo as the stored one: the texts stay as they are, but the item still gets its
    // key and the change is still announced.
    LNShortcutsManager::setKeyComboForIdentifier({Command, 11}, "Bold");
    EXPECT_EQ(defaults().objectForKey("Bold (code)").typeId(), QMetaType::QString);
    EXPECT_EQ(menu.shortcutOf("Bold"), QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(counter.changes, 1);

    // Only the flags differ, yet the code turns from text into a number too: a changed pair is
    // written as a whole.
    LNShortcutsManager::setKeyComboForIdentifier({Command | Shift, 11}, "Bold");
    EXPECT_EQ(defaults().objectForKey("Bold (code)").typeId(), QMetaType::LongLong);
    EXPECT_EQ(defaults().integerForKey("Bold (flags)"), qint64(Command | Shift));
    EXPECT_EQ(counter.changes, 2);
    EXPECT_EQ(counter.loads, 0);
    // An empty identifier is dropped before the announcement, so the count stays at 2.
    LNShortcutsManager::setKeyComboForIdentifier({Command, 11}, "");
    EXPECT_EQ(counter.changes, 2);
}

TEST(LNShortcutsManagerTest, LaunchAppliesTheUserDefinableShortcutsAndAnnouncesOneLoad)
{
    MainMenu menu;
    const KSKeyCombo bold{Command | Shift, 11};
    // Set directly on the item and not through the manager, so nothing about Bold is in the
    // defaults when the launch runs.
    LNShortcutsManager::menuItemForIdentifier("Bold")->setShortcut(bold.keySequence());
    defaults().setInteger(31, "Move up (code)");
    defaults().setInteger(Command, "Move up (flags)");
    NotificationCounter counter;

    // Goes through the launch list only. Each command there gets its stored combo or else its
    // default, and the whole pass announces one load and no single changes.
    LNShortcutsManager::setupShortcuts();
    EXPECT_EQ(counter.loads, 1);
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(menu.shortcutOf("Move up"), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(menu.shortcutOf("Sync"), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(menu.shortcutOf("Check/Uncheck selected rows"), QKeySequence(Qt::Key_Space));
    // The launch also stores a default it fell back to: Sync had no value before, and now has its
    // code 1.
    EXPECT_EQ(defaults().integerForKey("Sync (code)"), 1);
    // Outside the preferences' list: the menu's own key sequence stays, nothing is stored.
    EXPECT_EQ(menu.shortcutOf("Bold"), bold.keySequence());
    // The command has a default, the Right key, but is not on the launch list, so its item stays
    // empty until the defaults are restored.
    EXPECT_TRUE(menu.shortcutOf("Expand group").isEmpty());
    EXPECT_FALSE(defaults().objectForKey("Bold (code)").isValid());
}

TEST(LNShortcutsManagerTest, RestoringStoresAppliesAndAnnouncesEveryDefault)
{
    MainMenu menu;
    LNShortcutsManager::setKeyComboForIdentifier({Option, 11}, "Bold");
    LNShortcutsManager::setKeyComboForIdentifier({Command, 31}, "Move up");
    // Gives a shortcut to a command without a default, to see that restoring leaves it alone.
    LNShortcutsManager::setKeyComboForIdentifier({Command, 32}, "Extract to new outline");
    NotificationCounter counter;

    LNShortcutsManager::restoreDefaultShortcuts();
    // One announcement for each of the 37 defaults, including those whose value was already right;
    // the three calls above came before the counter and are not in it.
    EXPECT_EQ(counter.changes, 37);
    EXPECT_EQ(menu.shortcutOf("Bold"), QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(defaults().integerForKey("Bold (flags)"), qint64(Command));
    EXPECT_EQ(menu.shortcutOf("Move up"), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Up));
    EXPECT_EQ(menu.shortcutOf("Expand group"), QKeySequence(Qt::Key_Right));
    // A command without a default keeps what it has.
    EXPECT_EQ(menu.shortcutOf("Extract to new outline"), QKeySequence(Qt::CTRL | Qt::Key_U));
    // Resetting a single command without a default does nothing and announces nothing, hence still
    // 37.
    LNShortcutsManager::resetKeyCombo("Extract to new outline");
    EXPECT_EQ(counter.changes, 37);
}

TEST(LNShortcutsManagerTest, AnItemSlotCannotReenterWhileAShortcutIsApplied)
{
    MainMenu menu;
    ShortcutMenuItem *sync = LNShortcutsManager::menuItemForIdentifier("Sync");
    // Giving the item a new shortcut emits changed, so this slot calls back into the manager in
    // the middle of its own call.
    QObject::connect(sync, &QAction::changed,
                     [] { LNShortcutsManager::setKeyComboForIdentifier({Command, 0}, "Sync"); });
    LNShortcutsManager::setKeyComboForIdentifier({Command | Shift, 1}, "Sync");
    // The outer call wins in the store as well as on the item. Had the inner one got through,
    // Command with code 0 would have replaced the value being applied.
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier("Sync"), KSKeyCombo({Command | Shift, 1}));
    EXPECT_EQ(sync->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
}

namespace {

// Every default and alternate key, with the command it runs; two entries with one key collide.
QMultiHash<QString, QString> commandsByKey()
{
    QMultiHash<QString, QString> commands;
    const QHash<QString, KSKeyCombo> table = LNShortcutsManager::defaultShortcutsDictionary();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // Alternates are extra keys that work beside the main one, so they can collide just as
        // well. "Switch focus between manager and editor" adds both F6 and Ctrl+Tab.
        QList<KSKeyCombo> keys = LNShortcutsManager::alternateKeyCombos(it.key());
        keys.prepend(it.value());
        // The portable text serves as the hash key because it is the same on every platform and
        // equal for equal key sequences.
        for (const KSKeyCombo &key : keys)
            commands.insert(key.keySequence().toString(QKeySequence::PortableText), it.key());
    }
    return commands;
}

// Uses expectations throughout, so one run reports every offending key. Portable text spells
// Qt::META as "Meta", which is what the Super check looks for, and a key with two entries runs two
// commands.
void expectNoSuperAndNoSharedKey()
{
    const QMultiHash<QString, QString> commands = commandsByKey();
    for (const QString &key : commands.uniqueKeys()) {
        EXPECT_FALSE(key.contains(u"Meta")) << key.toStdString() << ": the desktop keeps Super chords";
        EXPECT_EQ(commands.count(key), 1) << key.toStdString() << " runs " << commands.values(key).join(u", ").toStdString();
    }
}

}  // namespace

TEST(LNShortcutsManagerTest, NoDefaultUsesSuperAndNoTwoCommandsShareAKey)
{
    // The locales go first because the check builds the default table, whose key for "Add new row"
    // depends on them.
    KSLangSource::setInputLocalesForTesting(QStringList{"en_US"});
    expectNoSuperAndNoSharedKey();
    KSLangSource::setInputLocalesForTesting(std::nullopt);
}

TEST(LNShortcutsManagerTest, AlternateKeysStayBesideTheUsersShortcutAndCountAsTaken)
{
    MainMenu menu;
    LNShortcutsManager::restoreDefaultShortcuts();  // every command's item shows its default
    // The first sequence is the command's main key and the alternate follows, so shortcut()
    // returns the main one.
    EXPECT_EQ(LNShortcutsManager::menuItemForIdentifier("Switch focus between manager and editor")->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::Key_Tab)}));
    // Replaces the first key only: F6 goes, Ctrl+Tab stays.
    LNShortcutsManager::setKeyComboForIdentifier({0, 98}, "Switch focus between manager and editor");  // F7
    EXPECT_EQ(LNShortcutsManager::menuItemForIdentifier("Switch focus between manager and editor")->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::Key_F7), QKeySequence(Qt::CTRL | Qt::Key_Tab)}));
    // Without a main key the alternate moves to the front and is still active, so clearing a
    // command does not silence it completely.
    LNShortcutsManager::setKeyComboForIdentifier(KSKeyCombo::none(), "Increase indent");
    EXPECT_EQ(LNShortcutsManager::menuItemForIdentifier("Increase indent")->shortcuts(),
              QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right)});

    // The second field is the command being edited, which is left out of the search so that its
    // own key is no conflict. An empty result means the key is free: F6 is free again because the
    // user moved to F7, whereas the alternate Ctrl+Tab is still taken.
    const struct
    {
        KSKeyCombo combo;
        const char *except;
        const char *user;
    } keys[] = {
        {{Command, 48}, "Move up", "Switch focus between manager and editor"},  // an alternate
        {{0, 98}, "Move up", "Switch focus between manager and editor"},       // the user's own
        {{0, 97}, "Move up", ""},                                              // F6, given up
        {{Shift, 48}, "Move up", "Decrease indent"},
        {{Shift, 48}, "Decrease indent", ""},                                  // its own key
        {{Command, 11}, "Move up", "Bold"},                                    // outside the list
        {KSKeyCombo::none(), "Move up", ""},
    };
    for (const auto &key : keys)
        EXPECT_EQ(LNShortcutsManager::commandUsingKeyCombo(key.combo, key.except), key.user) << key.user;
    // The program's own items count too: a key runs one thing.
    QAction *quit = menu.bar.actions().first()->menu()->addAction("Quit Lintavo");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // An item without an identifier is reported by its text.
    EXPECT_EQ(LNShortcutsManager::commandUsingKeyCombo({Command, 12}, "Move up"), "Quit Lintavo");
}

// A launch stored every default, so installations hold the earlier defaults (Super chords, Tab
// switching panes) as if chosen: they give way once, a later choice of the user's stays.
TEST(LNShortcutsManagerTest, EarlierDefaultsStoredByALaunchGiveWayOnceButAChoiceStays)
{
    MainMenu menu;
    // Writes the pair straight into the defaults, past the manager, the way an earlier launch
    // would have left it.
    const auto store = [](const char *identifier, KSKeyCombo combo) {
        defaults().setInteger(combo.code, LNShortcutsManager::codeKeyForIdentifier(identifier));
        defaults().setInteger(qint64(combo.flags), LNShortcutsManager::flagsKeyForIdentifier(identifier));
    };
    store("Move up", {Command | Control, 126});
    store("Switch focus between manager and editor", {0, 48});
    store("Sync", {Command | Shift, 1});  // a choice
    // The first two pairs equal earlier defaults and are replaced in the store and on the items.
    // The Sync pair equals none, so it is kept.
    LNShortcutsManager::setupShortcuts();
    EXPECT_EQ(menu.shortcutOf("Move up"), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Up));
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier("Move up"), KSKeyCombo({Option | Shift, 126}));
    EXPECT_EQ(menu.shortcutOf("Switch focus between manager and editor"), QKeySequence(Qt::Key_F6));
    EXPECT_EQ(menu.shortcutOf("Sync"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));

    // The very pair that was replaced above, now set by the user. The second launch must keep it,
    // so matching an earlier default is not enough once the replacement has been done.
    LNShortcutsManager::setKeyComboForIdentifier({0, 48}, "Switch focus between manager and editor");
    LNShortcutsManager::setupShortcuts();
    EXPECT_EQ(menu.shortcutOf("Switch focus between manager and editor"), QKeySequence(Qt::Key_Tab));
}

// The default table is made once per process, so each input-source case runs in a test of its
// own (every test case runs in its own process).
TEST(LNShortcutsManagerTest, WithAJapaneseOrChineseInputSourceAddNewRowDefaultsToCommandReturn)
{
    // One Chinese or Japanese locale among several is enough to move the default away from plain
    // Return.
    KSLangSource::setInputLocalesForTesting(QStringList{"en_US", "zh_CN"});
    EXPECT_EQ(LNShortcutsManager::defaultKeyCombo("Add new row"), KSKeyCombo({Command, 36}));
    expectNoSuperAndNoSharedKey();
    KSLangSource::setInputLocalesForTesting(QStringList{"en_US"});
    EXPECT_EQ(LNShortcutsManager::defaultKeyCombo("Add new row"), KSKeyCombo({Command, 36}))
        << "the table keeps what it found when it was made";
    KSLangSource::setInputLocalesForTesting(std::nullopt);
}

TEST(LNShortcutsManagerTest, TheInputSourceFixRunsOncePerInstallation)
{
    MainMenu menu;
    KSLangSource::setInputLocalesForTesting(QStringList{"en_US"});
    // The fix acts on a command whose value is plain Return, so the launch puts that value in
    // place first.
    LNShortcutsManager::setupShortcuts();
    EXPECT_EQ(menu.shortcutOf("Add new row"), QKeySequence(Qt::Key_Return));

    // Without such an input source the fix leaves Return, and does not run again later.
    LNShortcutsManager::fixEnterShortcutForJapaneseOnce();
    // The flag is set even though nothing was changed, so enabling a Japanese source later does
    // not make the once-only variant act.
    EXPECT_TRUE(defaults().boolForKey("automaticUpdateEnterShortCutAtFirstStart"));
    KSLangSource::setInputLocalesForTesting(QStringList{"ja_JP"});
    LNShortcutsManager::fixEnterShortcutForJapaneseOnce();
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier("Add new row"), KSKeyCombo({0, 36}));

    // Run for itself (a fresh installation with the source enabled): Return becomes Command+Return.
    LNShortcutsManager::fixEnterShortcutForJapanese();
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier("Add new row"), KSKeyCombo({Command, 36}));
    EXPECT_EQ(menu.shortcutOf("Add new row"), QKeySequence(Qt::CTRL | Qt::Key_Return));
    // A shortcut other than plain Return is the user's and stays.
    LNShortcutsManager::setKeyComboForIdentifier({Shift | Option, 36}, "Add new row");
    LNShortcutsManager::fixEnterShortcutForJapanese();
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier("Add new row"), KSKeyCombo({Shift | Option, 36}));
    KSLangSource::setInputLocalesForTesting(std::nullopt);
}

TEST(LNShortcutsManagerTest, TheOnceFlagAppliesTheFixOnTheFirstLaunchOnly)
{
    MainMenu menu;
    KSLangSource::setInputLocalesForTesting(QStringList{"zh_TW"});
    // With a Chinese source the default is already Command+Return, so plain Return has to be
    // planted. Both halves are needed, or the pair would be ignored.
    defaults().setInteger(36, "Add new row (code)");  // Return, stored by an earlier launch
    defaults().setInteger(0, "Add new row (flags)");
    LNShortcutsManager::setupShortcuts();
    // Runs after the shortcuts are set up, as at a launch: setup shows the stored Return, then the
    // fix turns it into Command+Return.
    LNShortcutsManager::fixEnterShortcutForJapaneseOnce();
    EXPECT_EQ(menu.shortcutOf("Add new row"), QKeySequence(Qt::CTRL | Qt::Key_Return));

    LNShortcutsManager::setKeyComboForIdentifier({0, 36}, "Add new row");  // the user wants Return back
    LNShortcutsManager::setupShortcuts();
    // The flag from the first run holds this one back. Without it each launch would undo the
    // user's choice of plain Return.
    LNShortcutsManager::fixEnterShortcutForJapaneseOnce();
    EXPECT_EQ(menu.shortcutOf("Add new row"), QKeySequence(Qt::Key_Return));
    KSLangSource::setInputLocalesForTesting(std::nullopt);
}
