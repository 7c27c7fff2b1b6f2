// The manager pane on a real store over the test's documents folder, in a shown window, with a
// recording main window: the window opens what the pane proposes, closes on its word, and writes
// every message of the pane as one line ("open Plan", "close", "rename", "option fontSize").
// Dropped files go to an import that works on the same store. Every deferred call waits for the
// test's manual clock.
#pragma once

#include "editing/folders/FileManagerFixture.h"
#include "model/document/DMFolder.h"
#include "model/document/DMSettingsForDevice.h"
#include "views/folders/LNFileManagerOutlineView.h"
#include "shell/import/LNExportManager.h"
#include "views/panes/LNBaseOutlineViewCallBack.h"
#include "views/panes/LNFileManagerViewController.h"
#include "views/panes/LNManagerViewController.h"
#include "views/panes/LNManagerViewControllerProtocols.h"
#include "views/search/LNManagerSearchViewDesignSupported.h"
#include "views/table/KSTableView.h"

#include "platform/KSScheduler.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

class RecordingManagerWindow : public LNBaseManagerViewControllerDelegate,
                               public LNBaseManagerViewControllerDataSource,
                               public LNManagerViewControllerSyncDelegate,
                               public LNBaseOutlineViewCallBack
{
public:
    QStringList log;
    std::shared_ptr<DMDocument> open;

    QStringList take() { return std::exchange(log, {}); }

    void managerOptionChanged(LNBaseManagerViewController *, const QString &key) override
    {
        log << "option " + key;
    }
    void manager_closeCurrent(LNBaseManagerViewController *) override
    {
        log << QStringLiteral("close");
        open.reset();
    }
    void manager_renameCurrent(LNBaseManagerViewController *) override { log << QStringLiteral("rename"); }
    void manager_readOnlyChanged(LNBaseManagerViewController *) override { log << QStringLiteral("read-only"); }
    void manager_didFinishTitleEditing(LNBaseManagerViewController *) override { log << QStringLiteral("title edited"); }
    // As the window does, the document already open is not opened again.
    void proposeToOpenDocument(LNBaseManagerViewController *, const std::shared_ptr<DMDocument> &doc) override
    {
        if (doc && doc == open)
            return;
        log << "open " + (doc ? doc->title() : QStringLiteral("nothing"));
        open = doc;
    }
    void managerDidDeleteAllOutlines(LNBaseManagerViewController *) override { log << QStringLiteral("all deleted"); }
    void proposeToLockDocument(LNBaseManagerViewController *, const std::shared_ptr<DMDocument> &doc) override
    {
        log << "lock " + doc->title();
    }
    void manager_removeSomeItem(LNBaseManagerViewController *) override { log << QStringLiteral("removed"); }

    std::shared_ptr<DMDocument> managerCurrentOpenDocument(LNBaseManagerViewController *) override { return open; }

    void managerViewController_DidStartSync(LNManagerViewController *) override { log << QStringLiteral("sync started"); }
    void managerPaneDidFinishSync(LNManagerViewController *,
                                  const std::optional<KSError> &error) override
    {
        log << (error ? QStringLiteral("sync failed") : QStringLiteral("sync ended"));
    }

    void baseOutlineView_SwitchFocus(LNBaseOutlineView *) override { log << QStringLiteral("switch focus"); }
    bool baseOutlineView_CanSwitchFocus(LNBaseOutlineView *) override { return true; }
};

class ManagerPaneTest : public ::testing::Test
{
protected:
    KSManualClock clock;  // first: every deferred call of the pane waits for it
    std::unique_ptr<KSDocumentManager> store = FileManagerFixture::makeStore();
    std::unique_ptr<LNExportManager> importer;
    RecordingManagerWindow recorder;
    QWidget window;
    LNManagerViewController *pane = nullptr;  // owned by the window

    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        makeImporter();
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(260, 420);
        makePane();
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        FileManagerFixture::load(*store);
        settle();
        recorder.take();
    }
    void TearDown() override
    {
        removePane();
        FileManagerFixture::drain();
        LNExportManager::setInstance(nullptr);
        importer.reset();
        DMSettingsForDevice::setOpenedDocumentID(QString());
    }

    // The import of dropped files, on the test's store.
    void makeImporter()
    {
        LNExportManager::setInstance(nullptr);
        LNExportManager::Environment environment;
        environment.store = store.get();
        environment.hasDocsWithCompletion = [](std::function<void(bool)> completion) { completion(false); };
        environment.handleOpenURL = [](const QUrl &) { return false; };
        importer = std::make_unique<LNExportManager>(environment);
        LNExportManager::setInstance(importer.get());
    }
    void makePane()
    {
        pane = new LNManagerViewController(store.get());
        pane->setDelegate(&recorder);
        pane->setDataSource(&recorder);
        pane->setSyncDelegate(&recorder);
        pane->setCallBack(&recorder);
        window.layout()->addWidget(pane);
    }
    void removePane()
    {
        delete pane;
        pane = nullptr;
    }
    // The store written and made again on the same folder, with a new pane whose first load has
    // not run yet, as at a start of the program.
    void restartWithoutLoading()
    {
        FileManagerFixture::save(*store);
        removePane();
        recorder.open.reset();
        using namespace std::chrono_literals;
        store.reset();
        store = std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{1h, 1h, 1h});
        makeImporter();
        makePane();
        recorder.take();
    }

    // Every deferred call that is due by then has run (the tree's 0.1 s selection check, the
    // search field's half-second report).
    void settle(qint64 milliseconds = 600) { clock.advance(milliseconds); }

    LNFileManagerViewController *controller() const { return pane->fileManagerController(); }
    LNFileManagerOutlineView *tree() const { return controller()->view(); }
    LNFileManagerViewModel *model() const { return controller()->model(); }

    // A new document (or folder) at the index path of the store's tree, with one row per title.
    KSDocumentInfoPtr add(bool isGroup, const QString &title, const KSIndexPath &path, const QStringList &rows = {})
    {
        const KSDocumentInfoPtr node = store->createDocAtPath(isGroup, title, path);
        if (const auto doc = std::dynamic_pointer_cast<DMDocument>(node)) {
            for (const QString &row : rows) {
                auto item = KSTreeItem::create<DMDocumentInnerObject>();
                item->setTitle(row);
                doc->context()->addChild(item);
            }
        }
        settle();
        recorder.take();
        return node;
    }
    // Work { Plan, Notes }, Budget, Ideas; Plan has two rows.
    void addStandardTree()
    {
        add(true, QStringLiteral("Work"), KSIndexPath{0});
        add(false, QStringLiteral("Plan"), KSIndexPath{0, 0}, {QStringLiteral("first"), QStringLiteral("second")});
        add(false, QStringLiteral("Notes"), KSIndexPath{0, 1});
        add(false, QStringLiteral("Budget"), KSIndexPath{1});
        add(false, QStringLiteral("Ideas"), KSIndexPath{2});
        if (const KSTreeItemPtr work = item(QStringLiteral("Work")))
            work->setIsExpanded(true);
        settle();
        // The turn of the event loop ends, as it would after the user's own actions: it closes
        // the undo step that the additions made, so a test's first undo takes back its own step.
        QCoreApplication::processEvents();
        recorder.take();
    }

    // The item of the title anywhere in the store's tree.
    KSTreeItemPtr item(const QString &title) const
    {
        KSTreeItemPtr found;
        std::function<void(const KSTreeItemPtr &)> walk = [&](const KSTreeItemPtr &parent) {
            for (const KSTreeItemPtr &child : parent->childItems()) {
                if (!found && FileManagerFixture::titleOf(child) == title)
                    found = child;
                walk(child);
            }
        };
        if (store->data())
            walk(store->data());
        return found;
    }
    std::shared_ptr<DMDocument> document(const QString &title) const
    {
        return std::dynamic_pointer_cast<DMDocument>(item(title));
    }
    qsizetype rowOf(const QString &title) const
    {
        const KSTreeItemPtr found = item(title);
        return found ? model()->indexOfItem(found) : KSNotFound;
    }
    // The titles of the rows the tree shows, in order.
    QStringList shownTitles() const
    {
        QStringList titles;
        for (qsizetype row = 0; row < model()->totalItemsCount(); ++row)
            titles << FileManagerFixture::titleOf(model()->itemAtIndex(row));
        return titles;
    }
    QStringList selectedTitles() const
    {
        QStringList titles;
        for (const qsizetype row : tree()->currentSelectedRowsArray())
            titles << FileManagerFixture::titleOf(model()->itemAtIndex(row));
        return titles;
    }
    // Selects exactly the rows of the titles, as clicks would; a document opens once the event
    // loop turns.
    void select(const QStringList &titles)
    {
        tree()->clearSelection();
        QList<qsizetype> rows;
        for (const QString &title : titles)
            rows << rowOf(title);
        if (rows.size() == 1)
            tree()->selectRowAtIndexPath(KSIndexPath{rows.first()});
        else
            tree()->selectRowWithIndexes(rows);
        settle(0);
    }
    // Opens the document in the recording window, as a click on its row does.
    void openDocument(const QString &title)
    {
        select({title});
        ASSERT_EQ(recorder.open, document(title));
        recorder.take();
    }
    void search(const QString &text)
    {
        QLineEdit *field = pane->searchView()->textField();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        settle();
    }
};
