// The preferences window with real clicks and keys, over a real store on a temporary folder, the
// real cloud folder service on a temporary cloud folder and fake account services in the program's
// sync manager: each control writes its setting and the refill reads it back; the sync-type flows
// with their cycles and alerts; the cloud folder's choice; Evernote on and off; the window sizes
// and the fitted pop-up width; the shortcut list; screenshots of both tabs in both styles.
#include "support/ReadableScreenshot.h"
#include "support/Screenshots.h"
#include "support/TestEnvironment.h"
#include "sync/account/FakeAccountService.h"

#include "app/preferences/LNPreferencesWindowController.h"
#include "foundation/controls/KSNavigationController.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/Reachability.h"
#include "model/document/DMAppSettings.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/document/DMSettingsForDevice.h"
#include "store/KSDocumentManager.h"
#include "sync/KSSyncManager.h"
#include "sync/account/AWSAdapter.h"
#include "sync/cloudfolder/KSCloudContainer.h"
#include "sync/cloudfolder/KSCloudFolderChooser.h"
#include "sync/cloudfolder/KSCloudFolderService.h"
#include "views/kit/KSShortcutTableCellView.h"
#include "views/kit/LNShortcutsManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Writes down every alert that shows ("message / informative") and presses the button that the
// test chose for it, else the first.
class AlertAnswerer
{
public:
    // Polls from a timer instead of waiting in the test's own code: an alert may run its own event
    // loop inside the click that caused it, and there only timers and events still get a turn.
    // That is why a test can read `alerts` straight after a mouse click.
    AlertAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A clicked box can still be the active modal widget at the next tick, 5 ms later.
            // Without the comparison it would be written down twice and would use up the answer
            // meant for the next alert.
            if (!alert || alert == m_answered)
                return;
            m_answered = alert;
            alerts << alert->text() + u" / "_s + alert->informativeText();
            // An empty title matches the first button, so a list that has run out and a list
            // holding one empty string act alike. A title that no button has leaves the alert
            // open, and it isn't tried again because m_answered already names it.
            const QString title = answers.isEmpty() ? QString() : answers.takeFirst();
            for (QAbstractButton *button : alert->buttons()) {
                if (title.isEmpty() || button->text() == title) {
                    button->click();
                    return;
                }
            }
        });
        m_timer.start(5);
    }

    // Grows over the life of the object. Tests compare the whole list, so an alert too many fails
    // them as surely as a missing one.
    QStringList alerts;
    QStringList answers;  // button titles, one per alert to come

private:
    QTimer m_timer;
    // A QPointer turns null when its box is destroyed, so a later alert that happens to get the
    // same address still counts as new.
    QPointer<QMessageBox> m_answered;
};

// Writes down each sync cycle asked for.
struct CycleRecorder : KSSyncManagerDelegate
{
    // Counts what was asked for, not what ran. Tests that go through several cases set it back to
    // 0 themselves.
    int cycles = 0;
    std::optional<bool> shouldStartSyncing() override
    {
        ++cycles;
        return false;  // the fakes need not run their passes
    }
};

// Builds the surroundings of the window in a fixed order: the store and its settings first, then
// the three services, then their hand-over to the sync manager. The manager, the user defaults,
// the style and the reachability are shared by the whole process, so SetUp puts them in a known
// state and TearDown takes back what would point into this object.
class PreferencesTest : public ::testing::Test
{
protected:
    // Both fake accounts write into this one journal, so comparing its lines also shows that the
    // other account was left alone.
    Journal journal;
    std::unique_ptr<KSDocumentManager> store;
    // The three services are plain pointers that the fixture owns. The factory hands them to the
    // manager, and TearDown deletes them after that factory is gone.
    FakeAccountService *evernote = nullptr;
    KSCloudFolderService *cloudFolder = nullptr;
    FakeAccountService *aws = nullptr;
    QStringList notices;  // what the cloud folder service told the user
    CycleRecorder cycles;
    // Tests with several cases replace it for each case, which starts them with empty alerts and
    // answers.
    std::unique_ptr<AlertAnswerer> answerer;

    void SetUp() override
    {
        KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
        Reachability::overrideInternetAvailable(true);
        // First among the observers, so that it is asked before the store.
        KSSyncManager::instance().addDelegate(&cycles);
        // Three intervals of an hour, far longer than a test runs, so no timed work of the store
        // comes in between.
        store = std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{1h, 1h, 1h});
        store->setDocumentFactory(std::make_shared<DMDocumentsFactory>());
        store->scanDocumentsFolder();
        // The settings item turns up only after the scan, and settings() is dereferenced further
        // down. A failure here ends SetUp and skips the test body, but TearDown still runs: the
        // service pointers are null then, and deleting null does nothing.
        ASSERT_TRUE(QTest::qWaitFor([this] { return bool(store->appSettings()); }, 5000));

        // The cloud folder service as the program has it, on the program's settings: nothing
        // chosen, switched on until the user switches it off (as after installation).
        KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
        // The defaults outlive a single test. A folder or token left by an earlier one would make
        // the window open with another sync type.
        for (const QString &key : {KSCloudContainer::cloudFolderKey, KSCloudFolderService::accountTokenKey,
                                   KSSyncServiceIDs::CloudFolder})
            defaults.removeObjectForKey(key);
        QDir(cloudRoot()).removeRecursively();
        QDir().mkpath(cloudRoot());
        evernote = new FakeAccountService(KSSyncServiceIDs::Evernote, &journal);
        cloudFolder = new KSCloudFolderService(withoutTimer());
        // The identifier becomes a folder inside the chosen one: with the cloud root chosen, the
        // outlines go to "Lintavo/Documents" below it.
        cloudFolder->setContainerIdentifier(u"Lintavo"_s);
        cloudFolder->setPauseNotice([this](const QString &message) { notices << message; });
        aws = new FakeAccountService(KSSyncServiceIDs::AWS, &journal);
        settings()->setUseCloudFolder(false);
        KSSyncManager::instance().setSyncServiceFactory(
            std::make_unique<ScriptedFactory>(QList<KSSyncService *>{evernote, cloudFolder, aws}));
        // The window is what is tested: no pass copies anything (a pass needs a data source).
        cloudFolder->setDataSource(nullptr);
        answerer = std::make_unique<AlertAnswerer>();
    }
    void TearDown() override
    {
        // Closes what is still open, such as a sheet or chooser of a test that ended early, while
        // the store and the services it may use still exist.
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
        answerer.reset();
        // The manager outlives the fixture, so it must let go of the recorder before this member
        // is destroyed.
        KSSyncManager::instance().removeDelegate(&cycles);
        // Takes the services out of the manager before they are deleted below. In the other order
        // it could still reach a deleted service.
        KSSyncManager::instance().setSyncServiceFactory(nullptr);
        delete evernote;
        delete cloudFolder;
        delete aws;
        store.reset();
        // An empty optional ends the override, so the next user of Reachability gets neither of
        // the forced answers.
        Reachability::overrideInternetAvailable(std::nullopt);
    }

    // Null when the store has no settings item or one of another type. Tests call it without a
    // check because SetUp has waited for the item.
    DMAppSettings *settings() const { return dynamic_cast<DMAppSettings *>(store->appSettings().get()); }

    static QString cloudRoot() { return TestEnvironment::rootPath() + u"/Cloud"_s; }
    // Empty when no folder is chosen, which the tests use as the sign for "nothing chosen".
    static QString chosenFolder() { return KSUserDefaults::standardUserDefaults().stringForKey(KSCloudContainer::cloudFolderKey); }
    // Syncing with the cloud folder as the window leaves it once switched on.
    void syncWith(const QString &folder)
    {
        // The state lives in three places: the folder in the user defaults, the switch in the
        // document settings and the enabled flag in the service. They are set here directly, so no
        // question is asked, and a window that is already open shows the change only after
        // updateControls().
        KSUserDefaults::standardUserDefaults().setObject(folder, KSCloudContainer::cloudFolderKey);
        settings()->setUseCloudFolder(true);
        cloudFolder->setEnabled(true);
    }

    // Waits for the folder chooser, then picks the folder in it (as its Choose button does), or
    // cancels it for an empty folder.
    static void answerFolderChooser(LNPreferencesWindowController &window, const QString &folder)
    {
        KSCloudFolderChooser *chooser = window.cloudFolderChooser();
        // The dialog comes up some time after the click or choice that asks for it. An ASSERT in a
        // helper returns from the helper only, so the calling test goes on and fails at its own
        // later checks.
        ASSERT_TRUE(QTest::qWaitFor([chooser] { return chooser->fileDialog() && chooser->fileDialog()->isVisible(); }));
        QFileDialog *dialog = chooser->fileDialog();
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(folder);
        // QFileDialog declares accept() protected while QDialog has it public. The call through
        // the base is virtual, so the file dialog's own accept still runs with its checks.
        static_cast<QDialog *>(dialog)->accept();
    }

    std::unique_ptr<LNPreferencesWindowController> open()
    {
        auto window = std::make_unique<LNPreferencesWindowController>(store.get());
        window->move(100, 80);
        window->show();
        // Key events go to the focus widget of the active window, and tests ask
        // QApplication::focusWidget() for it, so the window has to be active before a test types.
        QApplication::setActiveWindow(window.get());
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has one to
        // return.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // Picks the sync type by typing its first letter into the pop-up (one choice, as a click in its
    // menu makes), then lets the 1 s step run at once.
    void chooseSyncType(LNPreferencesWindowController &window, int type)
    {
        // The type is also the row: 0 is "None", 1 "Cloud folder", 2 "Lintavo Server". Their first
        // letters N, C and L differ, so one key finds exactly one row.
        QComboBox *popUp = window.syncTypePopupButton();
        QTest::keyClicks(popUp, popUp->itemText(type).left(1));
        EXPECT_EQ(popUp->currentIndex(), type);
        // The timer runs only when the choice differs from the current type. Starting it again
        // with 0 replaces the remaining wait, and once it is inactive the step has begun, though a
        // chooser, sheet or alert that it leads to may still be open.
        if (window.syncTypeTimer()->isActive()) {
            window.syncTypeTimer()->start(0);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window.syncTypeTimer()->isActive(); }));
        }
        settle({}, 50);
    }

    static QStringList titles(QComboBox *popUp)
    {
        QStringList result;
        for (int i = 0; i < popUp->count(); ++i)
            result << popUp->itemText(i);
        return result;
    }

    // The window is among the manager's delegates only while it waits for Evernote to link or
    // unlink, so this tells whether such a wait is still on.
    bool observing(LNPreferencesWindowController *window) const
    {
        return KSSyncManager::instance().delegates().contains(window);
    }
};

}  // namespace

TEST_F(PreferencesTest, EachControlWritesItsSettingAndTheRefillReadsItBack)
{
    // A row ties a checkbox to the getter and setter of its setting through member pointers. A
    // control wired to the wrong setting fails at its own row.
    struct Case
    {
        const char *name;
        QCheckBox *(LNPreferencesWindowController::*check)() const;
        bool (DMAppSettings::*get)() const;
        void (DMAppSettings::*set)(bool);
    };
    const Case cases[] = {
        {"adjust heights", &LNPreferencesWindowController::adjustHeightCheck, &DMAppSettings::resizableLineForTextSize,
         &DMAppSettings::setResizableLineForTextSize},
        {"checkboxes", &LNPreferencesWindowController::showCheckboxesCheck, &DMAppSettings::showCheckBox,
         &DMAppSettings::setShowCheckBox},
        // Once always read off again, so that the box unticked itself.
        {"hide checked", &LNPreferencesWindowController::hideCheckedCheck, &DMAppSettings::hideCheckedElements,
         &DMAppSettings::setHideCheckedElements},
        {"notes", &LNPreferencesWindowController::showNotesForOnlySelectedButton,
         &DMAppSettings::showNotesOnlyForSelectedRow, &DMAppSettings::setNotesOfSelectedRowOnly},
        {"dates", &LNPreferencesWindowController::showModificationDateButton, &DMAppSettings::showModificationDate,
         &DMAppSettings::setShowModificationDate},
    };
    auto window = open();
    DMAppSettings *appSettings = settings();
    for (const Case &c : cases) {
        // Written with .* on the dereferenced window because unique_ptr has no ->* operator.
        QCheckBox *check = ((*window).*c.check)();
        // Starts from whatever the setting holds, so the case is independent of the defaults: the
        // click must turn it over, and the refill must bring it back.
        const bool before = (appSettings->*c.get)();
        EXPECT_EQ(check->isChecked(), before) << c.name;
        // A checkbox takes clicks only on its box and text, and the widget can be wider than both.
        // Six pixels from the left edge hits the box, where the centre could miss.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        EXPECT_EQ((appSettings->*c.get)(), !before) << c.name;
        (appSettings->*c.set)(before);
        // The setter above went past the window. The box follows only through this refill, which
        // is the half of the round trip being tested here.
        window->updateControls();
        EXPECT_EQ(check->isChecked(), before) << c.name << " refilled";
    }
    // The pop-ups: numbering style by index; the font size is index + 12.
    EXPECT_EQ(titles(window->numberingStylePopupButton()),
              (QStringList{u"None"_s, u"1."_s, u"1. 1. 1."_s, u"I. A. 1."_s}));
    // Down on a closed pop-up moves one row on and counts as a choice by the user, so the setting
    // is written: row 0 "None" becomes row 1, which is stored as 1.
    QTest::keyClick(window->numberingStylePopupButton(), Qt::Key_Down);
    EXPECT_EQ(appSettings->numerationStyle(), 1);
    // Size 12 is row 0. One step down gives row 1, and 1 + 12 = 13 is what must be stored.
    appSettings->setFontSize(12);
    window->updateControls();
    EXPECT_EQ(window->textSizePopupButton()->currentIndex(), 0);
    QTest::keyClick(window->textSizePopupButton(), Qt::Key_Down);
    EXPECT_EQ(appSettings->fontSize(), 13);
    // The ends of the range: 26 - 12 = 14 is the last of the 15 rows, while 11 would be row -1 and
    // 27 row 15. Both of these show no row at all instead of the nearest one.
    const std::pair<qint64, int> sizes[] = {{26, 14}, {11, -1}, {27, -1}};
    for (const auto &[size, index] : sizes) {
        appSettings->setFontSize(size);
        window->updateControls();
        EXPECT_EQ(window->textSizePopupButton()->currentIndex(), index) << size;
    }
    EXPECT_EQ(window->textSizePopupButton()->count(), 15);
}

TEST_F(PreferencesTest, DarkModeIsStoredForTheDeviceAndAppliedAtOnce)
{
    // Set before the window opens, because the box takes its state from the style at that moment.
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    auto window = open();
    EXPECT_TRUE(window->darkModeBtn()->isChecked()) << "read from the style when the window opens";
    QTest::mouseClick(window->darkModeBtn(), Qt::LeftButton, {}, QPoint(6, 8));
    // The first click unticks the box. The stored device setting and the running style are checked
    // separately, since either could change without the other.
    EXPECT_EQ(DMSettingsForDevice::designStyle(), KSDesignStyleLight);
    EXPECT_EQ(KSDesignStyleManager::instance().designStyle(), KSDesignStyleLight);
    QTest::mouseClick(window->darkModeBtn(), Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_EQ(DMSettingsForDevice::designStyle(), KSDesignStyleDark);
}

TEST_F(PreferencesTest, WithoutASettingsItemTheControlsReadOffAndWritesAreDropped)
{
    // The fixture's store goes first, so that the only one left is a store that has never scanned
    // a folder and therefore has no settings item.
    store.reset();
    KSDocumentManager empty(KSDocumentManager::Timing{1h, 1h, 1h});
    // Declared after the store it points to, so it is destroyed before it.
    LNPreferencesWindowController window(&empty);
    EXPECT_FALSE(window.settings());
    EXPECT_FALSE(window.showModificationDateButton()->isChecked());
    EXPECT_EQ(window.numberingStylePopupButton()->currentIndex(), 0);
    window.show();
    QTest::mouseClick(window.showCheckboxesCheck(), Qt::LeftButton, {}, QPoint(6, 8));
    QTest::keyClick(window.textSizePopupButton(), Qt::Key_Down);  // no crash, nothing to write to
}

TEST_F(PreferencesTest, ThePopUpShowsTheCurrentSyncTypeAndTheAccount)
{
    auto window = open();
    EXPECT_EQ(titles(window->syncTypePopupButton()), (QStringList{u"None"_s, u"Cloud folder"_s, u"Lintavo Server"_s}));
    EXPECT_EQ(window->syncTypePopupButton()->currentIndex(), 0);

    // Signing in on the fake changes the account only. The pop-up learns of it through the refill
    // on the next line.
    aws->signIn(u"ann@example.com"_s);
    window->updateControls();
    EXPECT_EQ(window->syncTypePopupButton()->currentText(), u"Lintavo Server (ann@example.com)"_s);

    // The cloud folder wins when a folder is chosen and the sync is on on this computer.
    syncWith(cloudRoot());
    window->updateControls();
    // Both types are possible now, as the account is still signed in, and the cloud folder comes
    // first. The account's address is shown only while the server is the current type, so the last
    // title is plain again.
    EXPECT_EQ(window->determineSyncType(), LNPreferencesWindowController::SyncTypeCloudFolder);
    EXPECT_EQ(titles(window->syncTypePopupButton()).last(), u"Lintavo Server"_s);
    // Only the folder is taken away and the switch in the settings stays on. That alone is enough
    // to fall back to the server, and determineSyncType() sees it without a refill.
    KSUserDefaults::standardUserDefaults().removeObjectForKey(KSCloudContainer::cloudFolderKey);
    EXPECT_EQ(window->determineSyncType(), LNPreferencesWindowController::SyncTypeServer);

    // Choosing the current type does nothing: no cycle, no alert.
    window->updateControls();
    QComboBox *popUp = window->syncTypePopupButton();
    // setCurrentIndex() doesn't emit activated(), the signal for a choice by the user, so it is
    // emitted by hand. Row 2 is already the current type after the refill above.
    popUp->setCurrentIndex(2);
    emit popUp->activated(2);
    EXPECT_FALSE(window->syncTypeTimer()->isActive());
    EXPECT_EQ(cycles.cycles, 0);
    EXPECT_TRUE(answerer->alerts.isEmpty());
}

TEST_F(PreferencesTest, NoneWhileSignedInSignsOutAndTurnsTheCloudFolderOff)
{
    aws->signIn(u"ann@example.com"_s);
    // The switch is on but no folder is chosen, so the window still opens on row 2, the server.
    // Choosing "None" has to clear this leftover switch as well as sign out.
    settings()->setUseCloudFolder(true);
    auto window = open();
    ASSERT_EQ(window->syncTypePopupButton()->currentIndex(), 2);
    chooseSyncType(*window, 0);
    EXPECT_EQ(cycles.cycles, 1);
    // Signing out ends later than the choice, so both the account and the pop-up are waited for.
    ASSERT_TRUE(settle([&] { return !aws->linked && window->syncTypePopupButton()->currentIndex() == 0; }));
    // A single line: the account is signed out once, and Evernote, which writes into the same
    // journal, isn't touched.
    EXPECT_EQ(journal.lines(), QStringList{u"unlink AWS"_s});
    EXPECT_FALSE(settings()->useCloudFolder());
    EXPECT_FALSE(cloudFolder->enabled());
    EXPECT_EQ(window->syncTypePopupButton()->currentText(), u"None"_s);
    EXPECT_TRUE(answerer->alerts.isEmpty());
}

TEST_F(PreferencesTest, TheCloudFolderChoiceChoosesAFolderFirstThenAsksBeforeSyncing)
{
    struct Case
    {
        const char *name;
        QString folder;  // what the folder chooser gets: empty cancels it
        QString answer;  // to the confirmation
        bool syncing;
    };
    const QString confirm = u"Are you sure you want to sync your data with the cloud folder? / "_s;
    const Case cases[] = {
        {"chooser cancelled", {}, {}, false},
        {"confirmation cancelled", cloudRoot(), u"Cancel"_s, false},
        {"confirmed", cloudRoot(), u"Sync with Cloud Folder"_s, true},
    };
    // The confirmed case comes last because the checks after the loop look at the state it leaves.
    // Each round puts the account, the folder, the switch and the counter back first.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        answerer = std::make_unique<AlertAnswerer>();
        // When the chooser is cancelled this is a list with one empty answer, and no alert comes
        // to use it.
        answerer->answers = QStringList{c.answer};
        // Signed in on purpose: a cancelled choice has to fall back to a type other than "None",
        // and only a confirmed one may sign the account out.
        aws->signIn(u"ann@example.com"_s);
        KSUserDefaults::standardUserDefaults().removeObjectForKey(KSCloudContainer::cloudFolderKey);
        settings()->setUseCloudFolder(false);
        cycles.cycles = 0;
        auto window = open();
        chooseSyncType(*window, 1);
        answerFolderChooser(*window, c.folder);
        // Row 1 when the cloud folder took over, else row 2, since the account is still signed in.
        const int shown = c.syncing ? 1 : 2;
        // Waits for the pop-up, the timer and the number of alerts together, because the pop-up's
        // row alone may be right before the question has been asked and answered.
        ASSERT_TRUE(settle([&] {
            return window->syncTypePopupButton()->currentIndex() == shown && !window->syncTypeTimer()->isActive()
                && answerer->alerts.size() == (c.folder.isEmpty() ? 0 : 1);
        }));
        settle({}, 50);

        EXPECT_EQ(answerer->alerts, c.folder.isEmpty() ? QStringList() : QStringList{confirm});
        // Nothing is written before the confirmation: a chosen folder with the sync on is syncing.
        EXPECT_EQ(chosenFolder(), c.syncing ? cloudRoot() : QString());
        EXPECT_EQ(settings()->useCloudFolder(), c.syncing);
        EXPECT_EQ(aws->linked, !c.syncing) << "the account is kept unless the cloud folder takes over";
        EXPECT_EQ(window->syncTypePopupButton()->currentIndex(), shown);
        EXPECT_EQ(window->cloudFolderChooser()->folderLabel()->text(),
                  c.syncing ? QDir::toNativeSeparators(cloudRoot()) : u"No folder chosen"_s);
        // The choice asks for a cycle, and so does switching on: the first pass need not wait.
        EXPECT_EQ(cycles.cycles, c.syncing ? 2 : 1);
    }
    // From the last case: the service is on and can use the folder, and it has made its own
    // folders inside the chosen one.
    EXPECT_TRUE(cloudFolder->enabled());
    EXPECT_TRUE(cloudFolder->isAvailable());
    EXPECT_TRUE(QFileInfo(cloudRoot() + u"/Lintavo/Documents"_s).isDir());
}

TEST_F(PreferencesTest, AFolderThatCannotServeIsRefusedAndNothingChanges)
{
    // The store's own folder is the yardstick: syncing into it or into a folder around it would
    // mix the outlines with their cloud copy, so both directions are tried.
    const QString documents = store->documentsFolder();
    struct Case
    {
        const char *name;
        QString folder;
        QString reason;
    };
    QList<Case> cases = {
        {"inside the documents folder", documents + u"/Cloud"_s,
         u"lies inside the folder where this program keeps its outlines."_s},
        {"around the documents folder", QFileInfo(documents).path(),
         u"contains the folder where this program keeps its outlines."_s},
    };
    // Root writes to any folder whatever its mode says: the case shows for other users only.
    const QString readOnly = cloudRoot() + u"/read-only"_s;
    QDir().mkpath(readOnly);
    // Reading and entering stay allowed, so the chooser can still go into the folder and only
    // writing is refused.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    if (::access(QFile::encodeName(readOnly).constData(), W_OK) != 0)
        cases.append({"read-only", readOnly, u"cannot be written to."_s});
    // Made beforehand because the chooser is sent into this folder; the refusal must come from
    // where it lies, not from its absence.
    QDir().mkpath(documents + u"/Cloud"_s);

    // One window serves all the cases, so each refusal must also leave it ready for the next
    // attempt.
    auto window = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerer = std::make_unique<AlertAnswerer>();
        // From the Choose button, which chooses the folder first when the sync is off.
        QTest::mouseClick(window->cloudFolderChooser()->chooseButton(), Qt::LeftButton);
        answerFolderChooser(*window, c.folder);
        ASSERT_TRUE(settle([&] { return !answerer->alerts.isEmpty(); }, 2000));
        settle({}, 50);
        // The message shows the path cleaned and with the platform's separators, so the expected
        // text is built in the same way.
        const QString shown = QDir::toNativeSeparators(QDir::cleanPath(c.folder));
        EXPECT_EQ(answerer->alerts, QStringList{u"This folder cannot be the cloud folder. / The folder \u201c"_s
                                                + shown + u"\u201d "_s + c.reason});
        EXPECT_TRUE(chosenFolder().isEmpty());
        EXPECT_FALSE(settings()->useCloudFolder());
        EXPECT_EQ(window->syncTypePopupButton()->currentIndex(), 0);
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A folder chosen before that has gone since: the choice says why it cannot be used.
    const QString gone = cloudRoot() + u"/gone"_s;
    // Written straight into the defaults, since a folder that doesn't exist can't be picked in the
    // chooser. With a folder already chosen, the choice of the type opens no chooser and goes on
    // to check the folder, which is why the alert is a different one from those above.
    KSUserDefaults::standardUserDefaults().setObject(gone, KSCloudContainer::cloudFolderKey);
    answerer = std::make_unique<AlertAnswerer>();
    window->updateControls();
    chooseSyncType(*window, 1);
    ASSERT_TRUE(settle([&] { return !answerer->alerts.isEmpty(); }, 2000));
    EXPECT_EQ(answerer->alerts, QStringList{u"Cloud folder is not available / The folder \u201c"_s + gone
                                            + u"\u201d cannot be found. If it is on a drive or a network share, "
                                              u"connect it."_s});
    EXPECT_FALSE(settings()->useCloudFolder());
    EXPECT_EQ(window->syncTypePopupButton()->currentIndex(), 0);
    EXPECT_FALSE(QFileInfo::exists(gone)) << "a missing folder is never made";
}

TEST_F(PreferencesTest, AnotherFolderWhileSyncingIsANewAccountAndClearAsksThenLeavesBothFolders)
{
    const QString first = cloudRoot() + u"/first"_s, second = cloudRoot() + u"/second"_s;
    QDir().mkpath(first);
    QDir().mkpath(second);
    syncWith(first);
    // Stands for the account made with the first folder. Were it kept, the second folder would be
    // taken for the same account.
    KSUserDefaults::standardUserDefaults().setObject(QByteArray("ACCOUNT"), KSCloudFolderService::accountTokenKey);
    auto window = open();
    ASSERT_EQ(window->syncTypePopupButton()->currentIndex(), 1);

    // Syncing already: no question; the account of the old folder is forgotten.
    QTest::mouseClick(window->cloudFolderChooser()->chooseButton(), Qt::LeftButton);
    answerFolderChooser(*window, second);
    settle({}, 50);
    EXPECT_TRUE(answerer->alerts.isEmpty());
    EXPECT_EQ(chosenFolder(), second);
    EXPECT_FALSE(KSUserDefaults::standardUserDefaults().objectForKey(KSCloudFolderService::accountTokenKey).isValid());
    EXPECT_EQ(window->syncTypePopupButton()->currentIndex(), 1);

    // Clear while syncing asks; Cancel keeps everything.
    const QString kept = second + u"/Lintavo/Documents/struct"_s;
    QDir().mkpath(QFileInfo(kept).path());
    // The temporary QFile creates an empty file and closes it at the end of the statement. The
    // file shows later that stopping the sync deletes nothing in the cloud folder.
    ASSERT_TRUE(QFile(kept).open(QIODevice::WriteOnly));
    answerer->answers = QStringList{u"Cancel"_s};
    QTest::mouseClick(window->cloudFolderChooser()->clearButton(), Qt::LeftButton);
    settle({}, 50);
    const QString question = u"Are you sure you want to stop syncing your data with the cloud folder? / The "
                             u"outlines stay on this computer and in the cloud folder."_s;
    EXPECT_EQ(answerer->alerts, QStringList{question});
    EXPECT_EQ(chosenFolder(), second);
    EXPECT_TRUE(settings()->useCloudFolder());

    // The same answerer goes on, so its list then holds the question twice: once for the cancelled
    // attempt and once for this one.
    answerer->answers = QStringList{u"Stop Syncing"_s};
    QTest::mouseClick(window->cloudFolderChooser()->clearButton(), Qt::LeftButton);
    settle({}, 50);
    EXPECT_EQ(answerer->alerts, (QStringList{question, question}));
    EXPECT_TRUE(chosenFolder().isEmpty());
    EXPECT_FALSE(settings()->useCloudFolder());
    EXPECT_FALSE(cloudFolder->enabled());
    EXPECT_EQ(window->syncTypePopupButton()->currentIndex(), 0);
    // With nothing chosen there is nothing left to clear.
    EXPECT_FALSE(window->cloudFolderChooser()->clearButton()->isEnabled());
    EXPECT_TRUE(QFileInfo::exists(kept));

    // With the sync off there is nothing to ask.
    KSUserDefaults::standardUserDefaults().setObject(first, KSCloudContainer::cloudFolderKey);
    window->updateControls();
    QTest::mouseClick(window->cloudFolderChooser()->clearButton(), Qt::LeftButton);
    settle({}, 50);
    // Still the two alerts from before: the folder is cleared without a third question.
    EXPECT_EQ(answerer->alerts.size(), 2);
    EXPECT_TRUE(chosenFolder().isEmpty());
}

TEST_F(PreferencesTest, AFolderThatWentAwayPausesTheSyncWhichStaysChosenAndSaysWhy)
{
    const QString folder = cloudRoot() + u"/share"_s;
    QDir().mkpath(folder);
    syncWith(folder);
    ASSERT_TRUE(cloudFolder->isAvailable());
    // Renaming makes the path vanish as an unmounted drive would, while the choice and the switch
    // stay as they were.
    ASSERT_TRUE(QDir().rename(folder, folder + u"-unmounted"_s));
    // The next pass finds out, on the sync thread.
    QObject timer;
    cloudFolder->sync(&timer);
    ASSERT_TRUE(settle([&] { return !notices.isEmpty(); }));

    auto window = open();
    // The type rests on the choice and the switch, not on whether the folder can be reached, so a
    // pause doesn't look like "None".
    EXPECT_EQ(window->syncTypePopupButton()->currentIndex(), 1);
    QLabel *status = window->cloudFolderChooser()->statusLabel();
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), u"Syncing is paused: "_s + notices.first());
    saveScreenshot(window.get(), u"LNPreferencesWindowController_general_paused"_s);

    ASSERT_TRUE(QDir().rename(folder + u"-unmounted"_s, folder));
    // The service holds on to the problem it found until a pass looks again. The folder's return
    // alone changes nothing, and the window needs its own refill after that.
    cloudFolder->sync(&timer);
    ASSERT_TRUE(settle([&] { return cloudFolder->folderProblem() == KSCloudContainer::FolderProblem::None; }));
    window->updateControls();
    EXPECT_FALSE(status->isVisible());
    // Still only the notice of the pause: the recovery is silent.
    EXPECT_EQ(notices.size(), 1);
}

// The cloud folder was switched off before the sheet opened: a cancelled sheet left no sync at
// all, without a word. It goes off only once an account is signed in.
TEST_F(PreferencesTest, TheServerChoiceOpensTheSignInSheetAndOnlyASignInEndsTheCloudFolder)
{
    for (const bool signIn : {false, true}) {
        SCOPED_TRACE(signIn ? "signed in" : "cancelled");
        syncWith(cloudRoot());
        auto window = open();
        ASSERT_EQ(window->syncTypePopupButton()->currentIndex(), 1);
        chooseSyncType(*window, 2);
        LNLoginWindowController *sheet = window->loginWindowController();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->parentWidget(), window.get());
        // The window is the sheet's delegate, which is how it hears that the sheet has ended, and
        // the sheet gets the window's own account service for its requests.
        EXPECT_EQ(sheet->delegate(), window.get());
        EXPECT_EQ(sheet->authorizationControllerDataSource()->authorisationNetworkUserSession(nullptr),
                  window->awsServerSide());
        EXPECT_TRUE(settings()->useCloudFolder()) << "nothing changes while the sheet is open";
        EXPECT_TRUE(cloudFolder->enabled());

        if (signIn)
            aws->signIn(u"bob@example.com"_s);
        // The sheet is rejected in both rounds. What decides is whether the account is signed in
        // when it closes, not the way it was closed.
        sheet->reject();
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(settings()->useCloudFolder(), !signIn);
        EXPECT_EQ(cloudFolder->enabled(), !signIn);
        EXPECT_EQ(chosenFolder(), cloudRoot()) << "the folder stays chosen";
        EXPECT_EQ(window->syncTypePopupButton()->currentText(),
                  signIn ? u"Lintavo Server (bob@example.com)"_s : u"Cloud folder"_s);
        EXPECT_TRUE(answerer->alerts.isEmpty());
    }

    // Signed in already, the server's choice needs no sheet: it only ends the cloud folder.
    syncWith(cloudRoot());
    // The account is still signed in, but the folder is chosen and switched on again, so the
    // window opens on row 1.
    auto window = open();
    ASSERT_EQ(window->syncTypePopupButton()->currentIndex(), 1);
    chooseSyncType(*window, 2);
    EXPECT_FALSE(window->loginWindowController());
    EXPECT_FALSE(settings()->useCloudFolder());
    EXPECT_EQ(window->syncTypePopupButton()->currentText(), u"Lintavo Server (bob@example.com)"_s);
}

TEST_F(PreferencesTest, EvernoteWithoutANetworkIsRefusedAndLeavesNoObserverBehind)
{
    Reachability::overrideInternetAvailable(false);
    // Switched off first so that the click ticks the box, which is the request to link.
    evernote->setEnabled(false);
    auto window = open();
    QTest::mouseClick(window->evernoteCheck(), Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_EQ(answerer->alerts,
              QStringList{u"No internet connection. / Please check your connection and try again."_s});
    EXPECT_FALSE(window->evernoteCheck()->isChecked());
    EXPECT_FALSE(evernote->enabled());
    // Nothing in the journal: the refusal comes before the service is asked to link.
    EXPECT_TRUE(journal.lines().isEmpty());
    // No link callback follows: closing the window must still leave the manager.
    LNPreferencesWindowController *gone = window.get();
    window.reset();
    EXPECT_FALSE(KSSyncManager::instance().delegates().contains(gone));
    KSSyncManager::instance().serviceUnlinked(KSSyncServiceIDs::Evernote);  // reaches nobody gone
}

TEST_F(PreferencesTest, EvernoteLinksWithTheWindowAndEachCallbackEndsTheObserving)
{
    // The three ways in which a link attempt can end. The manager's callback is a member pointer,
    // so one body serves them all and only the alert and the final state differ.
    struct Case
    {
        const char *name;
        void (KSSyncManager::*callback)(const QString &);
        QStringList alerts;
        bool enabledAfter;
    };
    const Case cases[] = {
        {"linked", &KSSyncManager::serviceLinked,
         {u"Now all outlines sync with notes in the \"Outlines\" notebook. / After first sync, notes can be moved "
          u"to another notebook while still synced."_s},
         true},
        {"failed", &KSSyncManager::serviceLinkFailed, {u"Failed to login to Evernote / "_s}, false},
        {"cancelled", &KSSyncManager::serviceLinkingCanceled, {}, false},
    };
    for (const Case &c : cases) {
        journal.clear();
        // The first case leaves the fake linked, so the later ones depend on this line to start
        // with an unticked box.
        evernote->setEnabled(false);
        evernote->setIsLinking(false);
        answerer = std::make_unique<AlertAnswerer>();
        auto window = open();
        ASSERT_FALSE(window->evernoteCheck()->isChecked());
        QTest::mouseClick(window->evernoteCheck(), Qt::LeftButton, {}, QPoint(6, 8));
        EXPECT_EQ(journal.lines(), QStringList{u"link Evernote (window)"_s}) << c.name;
        // The service is switched on as soon as the link starts, so the failed and the cancelled
        // case have something to take back.
        EXPECT_TRUE(evernote->enabled()) << c.name;
        EXPECT_TRUE(observing(window.get())) << c.name;

        // The fake only writes the request down. The test plays the rest: it sets the flags as a
        // finished link leaves them, then calls the manager's callback.
        if (c.enabledAfter)
            evernote->linked = true;
        evernote->setIsLinking(false);
        (KSSyncManager::instance().*c.callback)(KSSyncServiceIDs::Evernote);
        settle({}, 50);
        EXPECT_EQ(answerer->alerts, c.alerts) << c.name;
        EXPECT_EQ(evernote->enabled(), c.enabledAfter) << c.name;
        EXPECT_EQ(window->evernoteCheck()->isChecked(), c.enabledAfter) << c.name;
        // However the attempt ends, the window must stop observing. If it stayed on the list,
        // later reports would reach it as well.
        EXPECT_FALSE(observing(window.get())) << c.name;
    }

    // Off: signed out and disabled; the unlinked report refreshes the window.
    journal.clear();
    evernote->setEnabled(true);
    evernote->linked = true;
    auto window = open();
    ASSERT_TRUE(window->evernoteCheck()->isChecked());
    QTest::mouseClick(window->evernoteCheck(), Qt::LeftButton, {}, QPoint(6, 8));
    // The request to sign out and the switching off happen within the click. Only the report that
    // ends the observing comes later, hence the wait below.
    EXPECT_EQ(journal.lines(), QStringList{u"unlink Evernote"_s});
    EXPECT_FALSE(evernote->enabled());
    ASSERT_TRUE(settle([&] { return !observing(window.get()); }));
    EXPECT_FALSE(window->evernoteCheck()->isChecked());
}

TEST_F(PreferencesTest, TabsKeepOneWindowSizeAndThePopUpWidthIsClamped)
{
    auto window = open();
    const QRect free = window->screen()->availableGeometry();
    // At the top of the free area the window has the most room below it, so its full height isn't
    // cut by the screen's edge.
    window->move(window->x(), free.top());
    const QRect opened = window->geometry();
    EXPECT_EQ(opened.height(), LNPreferencesWindowController::kWindowHeight);
    QTabBar *tabs = window->tabView()->tabBar();
    for (int round = 0; round < 2; ++round) {
        // The window opens on tab 0, so going to 1 and then to 0 makes every click a real change.
        // The second round would show a size that drifts a little each time.
        for (const int tab : {1, 0}) {
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
            ASSERT_EQ(window->tabView()->currentIndex(), tab);
            EXPECT_EQ(window->geometry(), opened) << "tab " << tab;
        }
    }
    // A height the user gave stays on every tab.
    window->resize(window->width(), 520);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(window->height(), 520);
    // Moved low on the screen, it ends at the bottom of the free area, its top edge kept, and
    // the shortcut list scrolls.
    ASSERT_LT(window->minimumHeight(), 450);
    window->move(window->x(), free.bottom() - 470);
    // Read back instead of computed, because move() places the frame while geometry() leaves the
    // frame out.
    const int lowTop = window->geometry().top();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_EQ(window->geometry().top(), lowTop);
    EXPECT_LT(window->height(), 520);
    EXPECT_TRUE(ReadableScreenshot::liesOnScreen(window.get()));
    const int low = window->height();
    // A widget that is no page of the tabs, like null, must leave the size alone.
    QWidget stranger;
    window->updateWindowSizeForTabViewItem(&stranger);
    window->updateWindowSizeForTabViewItem(nullptr);
    EXPECT_EQ(window->height(), low);

    // The width is clamped to 120 to 300: a short title gets the lower end, 80 wide letters the
    // upper end.
    EXPECT_EQ(window->popUpButtonForString(u"None"_s), 120);
    EXPECT_EQ(window->popUpButtonForString(QString(80, u'W')), 300);
    const int fitted = window->popUpButtonForString(u"Lintavo Server (someone@example.com)"_s);
    // Strictly between the two ends, so the comparison with the pop-up below tests a fitted width
    // and not a clamped one.
    EXPECT_GT(fitted, 120);
    EXPECT_LT(fitted, 300);
    aws->signIn(u"someone@example.com"_s);
    window->updateControls();
    EXPECT_EQ(window->syncTypePopupButton()->width(), fitted);
}

TEST_F(PreferencesTest, TheShortcutListStoresARecordedShortcutAndRestoresTheDefaults)
{
    auto window = open();
    QTableWidget *table = window->shortCutsTableView();
    const QStringList ids = LNPreferencesWindowController::identifiers();
    ASSERT_EQ(table->rowCount(), ids.size());
    EXPECT_EQ(table->rowHeight(0), 24);
    // The shortcut list is on the second tab, and its cells take clicks and focus only while that
    // tab is shown.
    QTest::mouseClick(window->tabView()->tabBar(), Qt::LeftButton, {},
                      window->tabView()->tabBar()->tabRect(1).center());

    auto *cell = qobject_cast<KSShortcutTableCellView *>(table->cellWidget(0, 0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->recorderControlIdentifier(), ids.first());
    EXPECT_EQ(cell->mainTitleLabel()->text(), ids.first());
    const KSKeyCombo original = LNShortcutsManager::keyComboForIdentifier(ids.first());
    QTest::mouseClick(cell->recorderControl(), Qt::LeftButton);
    // The click puts the focus on a widget of the recorder, so the key is sent to whichever widget
    // has it now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    // Ctrl+Alt+B as the program stores it: Ctrl becomes Command, Alt becomes Option, and the B key
    // is code 11.
    const KSKeyCombo recorded({KSKeyCombo::Command | KSKeyCombo::Option, 11});
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier(ids.first()), recorded);

    QTest::mouseClick(window->restoreDefaultsButton(), Qt::LeftButton);
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier(ids.first()),
              LNShortcutsManager::defaultKeyCombo(ids.first()));
    // The cell fetched before the restore is read again, so its recorder must show the restored
    // key in place: empty if the command had no shortcut at the start, filled if it had one.
    EXPECT_EQ(cell->recorderControl()->keySequence().isEmpty(), original == KSKeyCombo::none());
}

// Esc once recorded "Esc", and a key of another command was taken without a word (two commands
// then shared it).
TEST_F(PreferencesTest, TheRecorderCancelsWithEscAndRefusesAKeyAnotherCommandUses)
{
    auto window = open();
    window->tabView()->setCurrentIndex(1);
    const QStringList ids = LNPreferencesWindowController::identifiers();
    const QString moveUp = ids.at(5);
    // The row is taken by number, so this fails at once if the order of the list changes, before
    // another command's shortcut is tested by mistake.
    ASSERT_EQ(moveUp, u"Move up"_s);
    auto *cell = qobject_cast<KSShortcutTableCellView *>(window->shortCutsTableView()->cellWidget(5, 0));
    ASSERT_TRUE(cell);
    const KSKeyCombo original = LNShortcutsManager::keyComboForIdentifier(moveUp);

    QTest::mouseClick(cell->recorderControl(), Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier(moveUp), original);
    // The stored combination and the one on display are checked apart: a cancelled recording must
    // also put the old keys back into the field.
    EXPECT_EQ(cell->recorderControl()->keySequence(), original.keySequence());
    EXPECT_FALSE(cell->recorderControl()->hasFocus());
    EXPECT_TRUE(window->isVisible()) << "the first Esc only ends the recording";

    // Shift+Tab outdents.
    QTest::mouseClick(cell->recorderControl(), Qt::LeftButton);
    // Qt reports Shift+Tab as the key Backtab with Shift held, so this is what a real keyboard
    // would send.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(settle([&] { return !answerer->alerts.isEmpty(); }));
    EXPECT_EQ(answerer->alerts, QStringList{u"Shift+Tab is already the shortcut of \u201cDecrease indent\u201d. / "
                                            u"Choose another key, or first give that command another shortcut."_s});
    // The refused key goes nowhere: "Move up" keeps its old shortcut in the store and in the
    // field.
    EXPECT_EQ(LNShortcutsManager::keyComboForIdentifier(moveUp), original);
    EXPECT_EQ(cell->recorderControl()->keySequence(), original.keySequence());

    // Out of the recorder, Esc closes the window, as it closes a dialog. (The desktop hands the
    // activation back to the window when the alert has gone; the offscreen platform does not.)
    ASSERT_TRUE(settle([] { return !QApplication::activeModalWidget(); }));
    QApplication::setActiveWindow(window.get());
    // Clicking a tab takes the focus out of the recorder, which would otherwise use the Esc to end
    // a recording.
    QTest::mouseClick(window->tabView()->tabBar(), Qt::LeftButton, {}, window->tabView()->tabBar()->tabRect(0).center());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// The shortcut list and the sign-in sheet once stayed light in the dark style, and a disabled
// "Clear" looked as usable as "Choose..." there.
TEST_F(PreferencesTest, BothTabsAndTheSignInSheetAreReadableInBothStyles)
{
    for (const auto &[style, suffix] : {std::pair{KSDesignStyleLight, "light"}, std::pair{KSDesignStyleDark, "dark"}}) {
        // The round for the light style leaves a folder chosen, while the first picture of each
        // round needs the state without one, where "Clear" is disabled.
        KSUserDefaults::standardUserDefaults().removeObjectForKey(KSCloudContainer::cloudFolderKey);
        KSDesignStyleManager::instance().setDesignStyle(style);
        auto window = open();
        QCoreApplication::processEvents();
        ASSERT_FALSE(window->cloudFolderChooser()->clearButton()->isEnabled());
        ReadableScreenshot::expectReadableWindow(window.get(),
                                                 u"LNPreferencesWindowController_general_none_%1"_s.arg(suffix));
        window.reset();

        syncWith(cloudRoot() + u"/Nextcloud/Outlines"_s);
        // Made before the window opens, so that the folder is there when the window looks at it
        // and no problem shows in the picture.
        QDir().mkpath(chosenFolder());
        window = open();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->syncTypePopupButton()->currentText(), u"Cloud folder"_s) << suffix;
        // What the folder is for, under it.
        EXPECT_TRUE(window->cloudFolderChooser()->explanationLabel()->isVisible());
        EXPECT_EQ(window->cloudFolderChooser()->explanationLabel()->text(),
                  u"Lintavo keeps your outlines in this folder. A program such as Nextcloud or Syncthing carries "
                  u"the folder to your other computers."_s);
        ReadableScreenshot::expectReadableWindow(window.get(), u"LNPreferencesWindowController_general_%1"_s.arg(suffix));
        window->tabView()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        const QImage shortcuts = ReadableScreenshot::expectReadableWindow(
            window.get(), u"LNPreferencesWindowController_shortcuts_%1"_s.arg(suffix));
        const auto *cell = qobject_cast<KSShortcutTableCellView *>(window->shortCutsTableView()->cellWidget(0, 0));
        ASSERT_TRUE(cell);
        // Compares a single pixel near the cell's corner, moved into the window's coordinates,
        // with the colour for the style. This catches rows that stay light in the dark style even
        // when their text can still be read.
        EXPECT_EQ(shortcuts.pixelColor(cell->mapTo(window.get(), QPoint(2, 2))),
                  KSShortcutTableCellView::backgroundColorForStyle(style))
            << "the rows follow the style";

        window->tabView()->setCurrentIndex(0);
        // No account is signed in here, so choosing the server opens the sheet. With an account it
        // would only switch the cloud folder off.
        chooseSyncType(*window, 2);
        LNLoginWindowController *sheet = window->loginWindowController();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        // A picture taken during the transition would show half-moved content. A sheet without a
        // navigation controller has no transition to wait for.
        ASSERT_TRUE(QTest::qWaitFor([sheet] {
            return !sheet->navigationController() || !sheet->navigationController()->runningTransition();
        }));
        // Without an account server the sheet holds its message and Close only.
        ReadableScreenshot::expectReadableWindow(sheet, u"LNLoginWindowController_no_server_%1"_s.arg(suffix));
        sheet->reject();
    }
}
