// The editor pane in a shown window over a real store on the test's documents folder, with the
// real documents list model and a recording main window (EditorRecordingWindow). Fixed text
// metrics and the manual clock for every scheduled delay; the store's own timers never fire.
#pragma once

#include "EditorRecordingWindow.h"
#include "foundation/text/FixedTextMeasurer.h"

#include "folders/FileManagerFixture.h"

#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "model/document/DMDocumentInnerObject.h"
#include "platform/KSScheduler.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/editor/LNEditorOutlineView.h"
#include "views/table/KSTableView.h"

#include <QScrollBar>
#include <QVBoxLayout>

class EditorPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list = std::make_unique<LNFileManagerViewModel>(&listView, *store);
        list->setDataSource(&listView);
        FileManagerFixture::load(*store);
        pane = new LNEditorViewController;
        pane->editorOutlineView()->setTextMeasurer(measurer);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane);
        window.resize(360, 420);
        main = std::make_unique<EditorRecordingWindow>(*pane, *store);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        clock.advance(1000);
    }
    void TearDown() override
    {
        main.reset();
        FileManagerFixture::drain();
    }

    // A new document at the top of the store's tree with one row per title (the row's ID too),
    // written to its file and with nothing to undo.
    std::shared_ptr<DMDocument> addDocument(const QString &title, const QStringList &rows = {})
    {
        const auto document =
            std::dynamic_pointer_cast<DMDocument>(store->createDocAtPath(false, title, KSIndexPath{0}));
        EXPECT_TRUE(document);
        if (!document)
            return nullptr;
        for (const QString &id : rows) {
            auto row = KSTreeItem::create<DMDocumentInnerObject>();
            row->setID(id);
            row->setTitle(id);
            document->context()->addChild(row);
        }
        FileManagerFixture::save(*store);
        document->undoManager()->removeAllActions();
        main->take();
        return document;
    }
    // A new store and list model on the same folder, loaded, as after a restart: no document's
    // rows are read yet.
    void restart()
    {
        pane->setDocument(nullptr);
        list.reset();
        store.reset();
        using namespace std::chrono_literals;
        store = std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{1h, 1h, 1h});
        list = std::make_unique<LNFileManagerViewModel>(&listView, *store);
        list->setDataSource(&listView);
        FileManagerFixture::load(*store);
        main = std::make_unique<EditorRecordingWindow>(*pane, *store);
    }
    std::shared_ptr<DMDocument> storedDocument(const QString &id) const
    {
        return std::dynamic_pointer_cast<DMDocument>(store->docByID(id));
    }
    // Opens the document as the window does and waits until rows that are not there yet have
    // been read on the file-processing thread (or could not be).
    void open(const std::shared_ptr<DMDocument> &document)
    {
        pane->setDocument(document);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !pane->opening(); }, 30000));
    }

    LNEditorOutlineViewController &controller() const { return *pane->editorOutlineViewController(); }
    LNFileEditorOutlineViewModel &model() const { return *pane->editorModel(); }
    KSTableView *table() const { return pane->editorOutlineView()->tableView(); }
    QWidget *outline() const { return controller().mainView(); }
    // The titles of the rows the outline shows, in order.
    QStringList shownRows() const
    {
        QStringList titles;
        for (const KSTreeItemPtr &row : model().allVisibleElementsArray())
            titles << FileManagerFixture::titleOf(row);
        return titles;
    }
    QStringList selectedIDs() const { return controller().selectedOutlinesIDS().value_or(QStringList()); }
    // Turns until the search's results are in: they come from worker threads, slice by slice.
    bool findResults()
    {
        return QTest::qWaitFor([this] {
            clock.advance(0);
            return !model().isFindingResults();
        }, 5000);
    }
    // The search text of the outline; "" while the view and the model disagree.
    QString searchText() const
    {
        const QString text = model().filteredString();
        return pane->editorOutlineView()->filteredString() == text
                       && pane->editorOutlineView()->isSearching() == !text.isEmpty()
                   ? text
                   : QStringLiteral("<view and model differ>");
    }
    // Types into whatever has the focus, key by key, as the user does.
    void type(const QString &text)
    {
        for (const QChar character : text)
            QTest::keyClick(QApplication::focusWidget(), character.toLatin1());
    }
    void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    KSManualClock clock;  // first: every scheduled delay waits for it
    FixedTextMeasurer measurer;
    std::unique_ptr<KSDocumentManager> store = FileManagerFixture::makeStore();
    RecordingListDelegate listView;
    std::unique_ptr<LNFileManagerViewModel> list;
    QWidget window;
    LNEditorViewController *pane = nullptr;  // the window's
    std::unique_ptr<EditorRecordingWindow> main;
};
