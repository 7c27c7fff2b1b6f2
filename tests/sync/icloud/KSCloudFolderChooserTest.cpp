/*
 * Drives the folder chooser widget through real clicks and checks that the stored setting, the
 * label, the clear button and the folderChanged signal stay in step. Each test works on scratch
 * defaults handed to the widget, so the user's own settings are not involved. The first test walks
 * through choosing, clearing and cancelling in sequence, with one signal spy counting across all
 * three; the second renders a filled and an empty chooser in both design styles.
 */
#include "sync/icloud/KSCloudFolderChooser.h"

#include "SyncTestSupport.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/ViewPlus.h"
#include "support/ReadableScreenshot.h"
#include "sync/icloud/KSCloudContainer.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(KSCloudFolderChooserTest, ChoosingAndClearingWriteTheSettingAndShowTheFolderAsPlainText)
{
    ScratchDefaults scratch;
    // A folder name that would be markup in a rich-text label.
    const QString folder = scratch.folder.filePath(u"<b>Nextcloud</b>"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    KSCloudFolderChooser chooser(nullptr, &scratch.defaults);
    // Wide enough to show the path whole; the label shortens long paths, and the comparison with
    // the full folder below would then fail.
    chooser.resize(900, chooser.sizeHint().height());
    chooser.show();
    QSignalSpy changes(&chooser, &KSCloudFolderChooser::folderChanged);

    EXPECT_EQ(chooser.folderLabel()->text(), u"No folder chosen"_s);
    EXPECT_FALSE(chooser.clearButton()->isEnabled());

    QTest::mouseClick(chooser.chooseButton(), Qt::LeftButton);
    // The click has already returned, so the dialog must be opened without blocking; a nested
    // exec() would hang the test here.
    QFileDialog *dialog = chooser.fileDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    dialog->setDirectory(folder);
    // QFileDialog declares accept() protected while QDialog has it public. The cast gets past the
    // access check, and virtual dispatch still runs QFileDialog's version, which takes the current
    // directory as the choice.
    static_cast<QDialog *>(dialog)->accept();  // as the dialog's own button does

    EXPECT_EQ(scratch.defaults.stringForKey(KSCloudContainer::cloudFolderKey), folder);
    EXPECT_EQ(chooser.folder(), folder);
    // text() returns the same string whether or not it is rendered as markup, so the format needs
    // its own check.
    EXPECT_EQ(chooser.folderLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(chooser.folderLabel()->text(), folder);
    EXPECT_TRUE(chooser.clearButton()->isEnabled());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toString(), folder);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chooser.fileDialog(); }, 2000)) << "the dialog goes once closed";

    QTest::mouseClick(chooser.clearButton(), Qt::LeftButton);
    // Clearing has to remove the key: a stored empty string would still give a valid QVariant.
    EXPECT_FALSE(scratch.defaults.objectForKey(KSCloudContainer::cloudFolderKey).isValid());
    EXPECT_EQ(chooser.folderLabel()->text(), u"No folder chosen"_s);
    EXPECT_FALSE(chooser.clearButton()->isEnabled());
    EXPECT_EQ(changes.size(), 2);

    // A cancelled choice changes nothing.
    QTest::mouseClick(chooser.chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(chooser.fileDialog());
    chooser.fileDialog()->reject();
    EXPECT_FALSE(scratch.defaults.objectForKey(KSCloudContainer::cloudFolderKey).isValid());
    EXPECT_EQ(changes.size(), 2);
}

TEST(KSCloudFolderChooserTest, ScreenshotsInBothStyles)
{
    ScratchDefaults scratch;
    const QString folder = u"/home/anna/Nextcloud/A folder with a rather long name that must be shortened/Lintavo"_s;
    scratch.defaults.setObject(folder, KSCloudContainer::cloudFolderKey);

    QWidget panel;
    auto *layout = new QVBoxLayout(&panel);
    auto *chosen = new KSCloudFolderChooser(&panel, &scratch.defaults);
    // Separate defaults without the key keep the second chooser in its empty state beside the
    // filled one.
    ScratchDefaults empty;
    auto *none = new KSCloudFolderChooser(&panel, &empty.defaults);
    layout->addWidget(chosen);
    layout->addWidget(none);
    panel.resize(460, panel.sizeHint().height());
    panel.show();
    // Shortening depends on the label's laid-out width, so the window must be on screen before the
    // text is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    EXPECT_TRUE(chosen->folderLabel()->text().contains(u'\u2026')) << "a long path is shortened";
    EXPECT_TRUE(chosen->folderLabel()->text().startsWith(u"/home/"_s));
    EXPECT_EQ(chosen->folderLabel()->toolTip(), folder);

    ViewPlus::setBackgroundColor(&panel, ColorPlus::colorWithHEX(0xFAFAFA));
    ReadableScreenshot::expectReadableWindow(&panel, u"cloud-folder-chooser-light"_s);
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    ViewPlus::setBackgroundColor(&panel, ColorPlus::colorWithHEX(0x2B353D));
    QApplication::processEvents();
    ReadableScreenshot::expectReadableWindow(&panel, u"cloud-folder-chooser-dark"_s);
    // The style manager is one shared instance, so the light style is put back for tests that run
    // later in the same process.
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}
