/*
 * Covers two groups of settings. DMAppSettings is a tree item whose values travel by key and
 * through XML, with the cloud folder choice kept in the user defaults instead. DMSettingsForDevice
 * consists of static accessors over the user defaults, where a first read can store the default
 * and setters can post notifications. To prove that a value was stored, the tests open a second
 * KSUserDefaults on the same file path instead of asking the shared one.
 */
#include "model/document/DMAppSettings.h"
#include "model/document/DMSettingsForDevice.h"
#include "model/xml/EZElement.h"
#include "model/xml/KSTreeItemXML.h"

#include "RecordingNotifier.h"

#include "foundation/design/KSDesignStyleManager.h"
#include "platform/KSNotificationCenter.h"
#include "platform/KSUserDefaults.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(DMAppSettingsTest, DefaultsAndFontSizes)
{
    auto settings = KSTreeItem::create<DMAppSettings>();
    EXPECT_EQ(settings->fontSize(), 18);
    EXPECT_TRUE(settings->showCheckBox());
    EXPECT_TRUE(settings->showModificationDate());
    EXPECT_FALSE(settings->resizableLineForTextSize());
    EXPECT_FALSE(settings->showNotesOnlyForSelectedRow());
    EXPECT_EQ(settings->numerationStyle(), 0);
    EXPECT_TRUE(settings->isContentLoaded());
    // The keys are compared letter by letter and in order, odd spellings included. They also name
    // XML elements, as the settings file test shows for hideCheckedEnements, so a respelled key
    // would no longer match files already written.
    EXPECT_EQ(settings->propertyKeysToSyncArray(),
              (QStringList{u"isExpanded"_s, u"isGroup"_s, u"title"_s, u"fontSize"_s, u"showCheckBox"_s,
                           u"hideCheckedEnements"_s, u"hideUncheckedEnements"_s, u"resizebleLineForTextSize"_s,
                           u"showNotesOnlyForSelectedRow"_s, u"showModificationDate"_s, u"numerationStyle"_s}));

    const QStringList &sizes = DMAppSettings::fontSizeTitlesArray();
    // Fifteen titles fit one for each whole size from 12 to 26 (26 - 12 + 1), and the default of
    // 18 lies within that range.
    ASSERT_EQ(sizes.size(), 15);
    EXPECT_EQ(sizes.first(), u"12"_s);
    EXPECT_EQ(sizes.last(), u"26"_s);
}

// Hiding checked rows is a default like the others (it once always read NO, so the preferences'
// box unticked itself); hiding unchecked rows would hide a new document's first row.
TEST(DMAppSettingsTest, HideCheckedReadsBackAndHideUncheckedAlwaysReadsNo)
{
    auto settings = KSTreeItem::create<DMAppSettings>();
    settings->setHideCheckedElements(true);
    // Storing true is accepted without complaint, yet the value reads back as false.
    settings->setValueForKey(true, u"hideUncheckedEnements"_s);
    EXPECT_TRUE(settings->hideCheckedElements());
    // The typed setter and the key lookup must reach the same value, since syncing goes by key.
    EXPECT_TRUE(settings->valueForKey(u"hideCheckedEnements"_s).toBool());
    EXPECT_FALSE(settings->valueForKey(u"hideUncheckedEnements"_s).toBool());
}

TEST(DMAppSettingsTest, SettingsFile)
{
    auto settings = KSTreeItem::create<DMAppSettings>();
    settings->setID(u".app.settings"_s);
    settings->setFontSize(24);
    settings->setHideCheckedElements(true);
    settings->setShowModificationDate(false);
    EZElement element(u"Document"_s);
    KSTreeItemXML::saveSelfRecursive(*settings, &element, true);
    EZElement *properties = element.firstChildElementNamed(u"Properties"_s);
    ASSERT_TRUE(properties);
    // A true flag is written as the text "1" in an element named after its key.
    EXPECT_EQ(properties->firstChildElementNamed(u"hideCheckedEnements"_s)->value(), u"1"_s);

    // Loading into a fresh item rules out values left over from the one that was saved. The values
    // checked all differ from the defaults (24 against 18, true against false, false against
    // true), so a property that was skipped would be noticed.
    auto read = KSTreeItem::create<DMAppSettings>();
    KSTreeItemXML::loadSelf(*read, &element);
    EXPECT_EQ(read->ID(), u".app.settings"_s);
    EXPECT_EQ(read->fontSize(), 24);
    EXPECT_TRUE(read->hideCheckedElements());
    EXPECT_FALSE(read->showModificationDate());

    // A file from before the date display existed reads it as shown.
    properties->removeChild(properties->firstChildElementNamed(u"showModificationDate"_s));
    auto older = KSTreeItem::create<DMAppSettings>();
    KSTreeItemXML::loadSelf(*older, &element);
    EXPECT_TRUE(older->showModificationDate());
    // Taking one element out must not disturb the properties that are still there.
    EXPECT_EQ(older->fontSize(), 24);
}

TEST(DMAppSettingsTest, UseCloudFolderIsPerComputerAndReported)
{
    auto settings = KSTreeItem::create<DMAppSettings>();
    EXPECT_TRUE(settings->useCloudFolder());
    RecordingNotifier notifier;
    settings->setEventsNotifier(&notifier);
    settings->setUseCloudFolder(false);
    settings->setUseCloudFolder(true);
    // The value is already true, so this call must not report. Of the three calls only true to
    // false and false to true count, which gives the 2 lines below.
    settings->setUseCloudFolder(true);
    EXPECT_EQ(notifier.lines.size(), 2);
    settings->setUseCloudFolder(false);
    KSUserDefaults reopened(KSUserDefaults::standardUserDefaults().filePath());
    EXPECT_FALSE(reopened.boolForKey(u"useiCloud"_s));
}

TEST(DMSettingsForDeviceTest, DefaultsAndFirstReadWrites)
{
    EXPECT_EQ(DMSettingsForDevice::designStyle(), 0);
    EXPECT_TRUE(DMSettingsForDevice::openedDocumentID().isNull());
    // Has to come before the first pushesEnabled call, because that read stores the default and
    // the key would then be present.
    EXPECT_FALSE(KSUserDefaults::standardUserDefaults().objectForKey(u"DMSettingsForDevice_pushesEnabled"_s).isValid());

    EXPECT_TRUE(DMSettingsForDevice::pushesEnabled());
    EXPECT_FALSE(DMSettingsForDevice::autocompletion());
    KSUserDefaults reopened(KSUserDefaults::standardUserDefaults().filePath());
    EXPECT_TRUE(reopened.boolForKey(u"DMSettingsForDevice_pushesEnabled"_s));
    // A false from boolForKey does not show on its own that anything was stored. Checking the
    // object first tells a written false from an absent key.
    EXPECT_TRUE(reopened.objectForKey(u"DMSettingsForDevice_autocompletion"_s).isValid());
    EXPECT_FALSE(reopened.boolForKey(u"DMSettingsForDevice_autocompletion"_s));
}

TEST(DMSettingsForDeviceTest, SettersStoreAndAnnounce)
{
    QStringList posted;
    KSNotificationCenter &center = KSNotificationCenter::defaultCenter();
    // The address of posted serves as the observer identity for both names, so a single
    // removeObserver call later drops both registrations.
    for (const QString &name :
         {u"DMSettingsForDeviceAutocompletionDidUpdate"_s, u"DMSettingsForDevicePushesEnabledDidUpdate"_s})
        center.addObserver(static_cast<const void *>(&posted), name, [&posted, name](const KSNotification &) { posted << name; });

    DMSettingsForDevice::setAutocompletion(true);
    DMSettingsForDevice::setPushesEnabled(false);
    EXPECT_TRUE(DMSettingsForDevice::autocompletion());
    EXPECT_FALSE(DMSettingsForDevice::pushesEnabled());
    // The list is compared right after the setters, so the notifications must arrive during the
    // calls, once each and in call order.
    EXPECT_EQ(posted, (QStringList{u"DMSettingsForDeviceAutocompletionDidUpdate"_s,
                                   u"DMSettingsForDevicePushesEnabledDidUpdate"_s}));
    // The callbacks hold a reference to posted, a local variable, so they must be gone before this
    // test returns.
    center.removeObserver(&posted);

    DMSettingsForDevice::setOpenedDocumentID(u"DOC-1"_s);
    EXPECT_EQ(DMSettingsForDevice::openedDocumentID(), u"DOC-1"_s);
    // An empty ID clears the stored one, and reading then gives a null string again.
    DMSettingsForDevice::setOpenedDocumentID({});
    EXPECT_TRUE(DMSettingsForDevice::openedDocumentID().isNull());

    DMSettingsForDevice::setDesignStyle(KSDesignStyleDark);
    EXPECT_EQ(DMSettingsForDevice::designStyle(), KSDesignStyleDark);
    // Setting the style must also reach the design style manager, not just the stored value.
    EXPECT_EQ(KSDesignStyleManager::instance().designStyle(), KSDesignStyleDark);
}

} // namespace
