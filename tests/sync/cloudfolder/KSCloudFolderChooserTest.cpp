/*
 * Drives KSCloudFolderChooser through choosing, storing and clearing a cloud folder, then checks
 * how it looks. Choosing and storing are separate steps: chooseFolder() opens a dialog and hands
 * the answer to a callback, while setFolder() writes the setting, drops the stored account token
 * and updates the label. The first test follows that path in order, and its later counts of
 * folderChanged build on the earlier steps. The second puts a chooser with a folder and one
 * without into a narrow panel and takes pictures in the light and the dark style.
 */
#include "sync/cloudfolder/KSCloudFolderChooser.h"

#include "SyncTestSupport.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/ViewPlus.h"
#include "support/ReadableScreenshot.h"
#include "sync/cloudfolder/KSCloudContainer.h"
#include "sync/cloudfolder/KSCloudFolderService.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(KSCloudFolderChooserTest, TheChooserHandsOnAFolderThatCanServeAndTheSettingShowsAsPlainText)
{
    ScratchDefaults scratch;
    // A folder name that would be markup in a rich-text label.
    const QString folder = scratch.folder.filePath(u"<b>Nextcloud</b>"_s);
    const QString documents = scratch.folder.filePath(u"Documents"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Inner lies within the documents folder, which makes it the pick that has to be refused.
    ASSERT_TRUE(QDir().mkpath(documents + u"/Inner"_s));
    KSCloudFolderChooser chooser(nullptr, &scratch.defaults);
    chooser.setDocumentsFolder(documents);
    // Wide enough for the label to show the whole path, which is compared in full further down; a
    // narrow chooser shortens it.
    chooser.resize(900, chooser.sizeHint().height());
    // Needed for the status label checks: isVisible() is false for a child of a window that is not
    // shown.
    chooser.show();
    QSignalSpy chooseClicks(&chooser, &KSCloudFolderChooser::chooseClicked);
    QSignalSpy changes(&chooser, &KSCloudFolderChooser::folderChanged);

    EXPECT_EQ(chooser.folderLabel()->text(), u"No folder chosen"_s);
    EXPECT_FALSE(chooser.clearButton()->isEnabled());
    // The owner decides what the button does.
    QTest::mouseClick(chooser.chooseButton(), Qt::LeftButton);
    EXPECT_EQ(chooseClicks.size(), 1);
    EXPECT_FALSE(chooser.fileDialog());

    // Each choice answers once, after the dialog has gone: the folder, or nothing when cancelled
    // or refused. A refusal says why.
    QStringList answers, alerts;
    QTimer answerer;
    // The test itself is waiting in an event loop when the refusal appears, so a timer notes the
    // text of the alert and presses its first button.
    QObject::connect(&answerer, &QTimer::timeout, [&alerts] {
        if (auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            alerts << alert->text() + u" / "_s + alert->informativeText();
            alert->buttons().first()->click();
        }
    });
    answerer.start(5);
    // One pick for each outcome: a folder that can serve, a cancelled dialog and a refused folder.
    for (const QString &picked : {folder, QString(), documents + u"/Inner"_s}) {
        SCOPED_TRACE(picked.toStdString());
        // The callback may run only after chooseFolder() has returned, so the wait below looks for
        // the list growing beyond this size.
        const qsizetype before = answers.size();
        chooser.chooseFolder([&answers](const QString &chosen) { answers << chosen; });
        QFileDialog *dialog = chooser.fileDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        if (picked.isEmpty()) {
            dialog->reject();
        } else {
            dialog->setDirectory(picked);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept();  // as the dialog's own button does
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() > before && !chooser.fileDialog(); }, 2000));
    }
    // Cancelling and refusal both answer with an empty string; only the alert tells them apart,
    // and there is exactly one.
    EXPECT_EQ(answers, (QStringList{folder, QString(), QString()}));
    EXPECT_EQ(alerts, QStringList{u"This folder cannot be the cloud folder. / The folder \u201c"_s + documents
                                  + u"/Inner\u201d lies inside the folder where this program keeps its outlines."_s});
    EXPECT_FALSE(scratch.defaults.objectForKey(KSCloudContainer::cloudFolderKey).isValid()) << "choosing writes nothing";

    // Writing the folder forgets the cloud account of the folder before.
    scratch.defaults.setObject(QByteArray("ACCOUNT"), KSCloudFolderService::accountTokenKey);
    chooser.setFolder(folder);
    EXPECT_EQ(scratch.defaults.stringForKey(KSCloudContainer::cloudFolderKey), folder);
    EXPECT_FALSE(scratch.defaults.objectForKey(KSCloudFolderService::accountTokenKey).isValid());
    EXPECT_EQ(chooser.folderLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(chooser.folderLabel()->text(), folder);
    EXPECT_TRUE(chooser.clearButton()->isEnabled());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toString(), folder);
    // The same folder again (its outlines went away, say) is a new account too.
    scratch.defaults.setObject(QByteArray("ACCOUNT"), KSCloudFolderService::accountTokenKey);
    chooser.setFolder(folder);
    EXPECT_FALSE(scratch.defaults.objectForKey(KSCloudFolderService::accountTokenKey).isValid());
    // Still 1: the token was dropped, but the folder did not change, so no signal was sent.
    EXPECT_EQ(changes.size(), 1);

    chooser.setStatus(u"Syncing is paused: <i>why</i>"_s);
    EXPECT_TRUE(chooser.statusLabel()->isVisible());
    EXPECT_EQ(chooser.statusLabel()->textFormat(), Qt::PlainText);
    chooser.setStatus({});
    EXPECT_FALSE(chooser.statusLabel()->isVisible());

    chooser.setFolder({});
    // Clearing removes the key instead of storing an empty path.
    EXPECT_FALSE(scratch.defaults.objectForKey(KSCloudContainer::cloudFolderKey).isValid());
    EXPECT_EQ(chooser.folderLabel()->text(), u"No folder chosen"_s);
    EXPECT_FALSE(chooser.clearButton()->isEnabled());
    // One signal for setting the folder and one for clearing it.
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
    ScratchDefaults empty;
    auto *none = new KSCloudFolderChooser(&panel, &empty.defaults);
    layout->addWidget(chosen);
    layout->addWidget(none);
    // At 460 pixels the long path does not fit, which forces the shortening checked below.
    panel.resize(460, panel.sizeHint().height());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    // The beginning of the path stays readable, and the tooltip carries the part that was cut.
    EXPECT_TRUE(chosen->folderLabel()->text().contains(u'\u2026')) << "a long path is shortened";
    EXPECT_TRUE(chosen->folderLabel()->text().startsWith(u"/home/"_s));
    EXPECT_EQ(chosen->folderLabel()->toolTip(), folder);

    ViewPlus::setBackgroundColor(&panel, ColorPlus::colorWithHEX(0xFAFAFA));
    ReadableScreenshot::expectReadableWindow(&panel, u"cloud-folder-chooser-light"_s);
    // The same widgets are restyled while shown, so the second picture also covers a change of
    // style at run time.
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    ViewPlus::setBackgroundColor(&panel, ColorPlus::colorWithHEX(0x2B353D));
    QApplication::processEvents();
    ReadableScreenshot::expectReadableWindow(&panel, u"cloud-folder-chooser-dark"_s);
    // The style manager is shared by the whole process, so the light style is put back for the
    // tests that follow.
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}
