// A disk that fills up under the program: the store's writes fail (by injection: the test cannot
// count on mounting a small file system), the main window shows why and where, a quit asks what
// to do with the changes, and "Try Again" after space was freed writes them and quits. Nothing
// typed is lost on the way. And a recovery journal that cannot be written is shown there too.
#include "support/FileThreadMark.h"
#include "app/delegate/AppDelegate.h"
#include "app/delegate/LNSaveFailureBar.h"
#include "app/delegate/LNWindow.h"

#include "model/archive/KSAtomicFile.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "store/KSDocumentManager.h"
#include "store/journal/KSRecoveryJournal.h"
#include "sync/KSSyncManager.h"
#include "sync/KSSyncServiceFactory.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class SaveFailureTest : public ::testing::Test
{
protected:
    SaveFailureTest()
    {
        // The store answers the program's sync manager; without services its cycles end at once.
        KSSyncManager::instance().setSyncServiceFactory(std::make_unique<KSSyncServiceFactory>());
        store.setDocumentFactory(std::make_shared<DMDocumentsFactory>());
        store.scanDocumentsFolder();
        EXPECT_TRUE(QTest::qWaitFor([this] { return store.rawData() != nullptr; }, 10000));
    }
    ~SaveFailureTest() override { KSAtomicFile::setFailingStepForTesting(std::nullopt); }

    // Waits until the file-processing thread has done all that was queued so far and its
    // reports have reached the main thread.
    static void drain()
    {
        ASSERT_TRUE(drainFileThread());
    }

    KSDocumentManager store{KSDocumentManager::Timing{1h, 1h, 1h}};
};

}  // namespace

TEST_F(SaveFailureTest, AFullDiskShowsInTheWindowAQuitAsksAndTryAgainSavesOnceThereIsRoom)
{
    auto doc = std::dynamic_pointer_cast<DMDocument>(store.documentFactory()->createDocument());
    doc->setTitle(u"Plans"_s);
    auto row = KSTreeItem::create<DMDocumentInnerObject>();
    row->setTitle(u"written"_s);
    doc->context()->addChild(row);
    doc->setModified(true);
    store.rawData()->addChild(doc);
    store.rawData()->setModified(true);
    store.saveModifiedDocs();
    drain();
    ASSERT_FALSE(store.saveFailure());

    LNWindow window;
    QStringList journal;
    AppDelegate::Environment environment;
    environment.store = &store;
    environment.quit.terminate = [&journal] { journal << u"terminate"_s; };
    environment.quit.askAboutUnsavedChanges = [&journal](const QString &reason) {
        journal << u"asked: "_s + reason;
        // The user makes room, then tries again.
        KSAtomicFile::setFailingStepForTesting(std::nullopt);
        return LNQuitCoordinator::UnsavedChoice::TryAgain;
    };
    AppDelegate delegate(&window, nullptr, environment);
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    LNSaveFailureBar *bar = delegate.saveFailureBar();
    EXPECT_FALSE(bar->isVisible());

    // The disk is full: the write of the document fails as a full disk makes it fail.
    KSAtomicFile::setFailingStepForTesting(KSAtomicFile::Step::Write, ENOSPC);
    row->setTitle(u"typed on a full disk"_s);
    store.saveModifiedDocs();
    drain();
    ASSERT_TRUE(store.saveFailure());
    EXPECT_EQ(store.saveFailure()->errorNumber, ENOSPC);
    EXPECT_TRUE(store.needToSave()) << "the change is kept for the next save";
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->message(), QCoreApplication::applicationName() + u" cannot save: the disk is full"_s);
    EXPECT_TRUE(bar->folderText().endsWith(store.documentsFolder())) << bar->folderText().toStdString();
    // Across the top of the window's content.
    const QRect shown(bar->mapTo(&window, QPoint()), bar->size());
    EXPECT_TRUE(window.rect().contains(shown));
    EXPECT_LT(shown.top(), window.height() / 4);
    const auto written = [&doc] {
        QFile file(doc->path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_TRUE(written().contains("written"));
    EXPECT_FALSE(written().contains("typed on a full disk"));

    // Another save while the disk stays full changes nothing.
    store.saveModifiedDocs();
    drain();
    EXPECT_TRUE(bar->isVisible());

    delegate.quitCoordinator().requestQuit();
    ASSERT_TRUE(QTest::qWaitFor([&journal] { return journal.contains(u"terminate"_s); }, 10000))
        << journal.join(u'\n').toStdString();
    EXPECT_EQ(journal, (QStringList{u"asked: the disk is full"_s, u"terminate"_s}));
    EXPECT_FALSE(store.saveFailure());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(store.needToSave());
    EXPECT_TRUE(written().contains("typed on a full disk"));
}

// A file stands where the recovery folder should be: from the start the window says that crash
// protection is off, why and where; once the folder can be made, the next record is written and the
// line goes.
TEST(JournalProblemTest, ARecoveryFolderThatCannotBeMadeIsShownUntilItCanBe)
{
    KSSyncManager::instance().setSyncServiceFactory(std::make_unique<KSSyncServiceFactory>());
    QTemporaryDir data;
    const QString folder = data.filePath(u"Recovery"_s);
    {
        QFile inTheWay(folder);
        ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    }
    KSDocumentManager store{KSDocumentManager::Timing{1h, 1h, 1h}};
    store.setDocumentFactory(std::make_shared<DMDocumentsFactory>());
    store.enableRecoveryJournal(folder);
    store.scanDocumentsFolder();
    ASSERT_TRUE(QTest::qWaitFor([&store] { return store.rawData() != nullptr; }, 10000));
    auto doc = std::dynamic_pointer_cast<DMDocument>(store.documentFactory()->createDocument());
    auto row = KSTreeItem::create<DMDocumentInnerObject>();
    doc->context()->addChild(row);
    doc->setModified(true);
    store.rawData()->addChild(doc);
    store.saveModifiedDocs();
    ASSERT_TRUE(drainFileThread());

    LNSaveFailureBar bar(store);
    ASSERT_TRUE(QTest::qWaitFor([&bar] { return !bar.journalText().isEmpty(); }, 5000));
    EXPECT_FALSE(bar.isHidden());
    EXPECT_TRUE(bar.message().isEmpty()) << "the documents are saved";
    EXPECT_TRUE(bar.journalText().startsWith(u"Crash protection is off"_s)) << qPrintable(bar.journalText());
    EXPECT_TRUE(bar.journalText().contains(u"a file is in the place of its folder"_s));
    EXPECT_TRUE(bar.journalText().endsWith(folder)) << qPrintable(bar.journalText());

    ASSERT_TRUE(QFile::remove(folder));
    row->setTitle(u"typed"_s);
    store.recoveryJournal()->recordNow();
    EXPECT_TRUE(QTest::qWaitFor([&bar] { return bar.isHidden(); }, 5000));
    EXPECT_TRUE(bar.journalText().isEmpty());
    EXPECT_TRUE(store.recoveryJournal()->hasFile(doc->ID()));
}
