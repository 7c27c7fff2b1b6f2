// The main window's controller with both real panes over a real store on a temporary folder: the
// manager pane's width and hidden state with what is stored, the focus, opening documents by ID,
// closing the open document when the tree loses it, extracting rows, the windows it opens (the
// preferences, a fake about window, the open panel), the keys that reach it, tool tips that follow
// shortcut changes, and screenshots in both design styles.
#include "support/FileThreadMark.h"
#include "support/ReadableScreenshot.h"
#include "sync/SyncTestSupport.h"

#include "app/menus/LNMainMenu.h"
#include "app/preferences/LNPreferencesWindowController.h"
#include "app/window/LNSplitView.h"
#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "editing/folders/LNFileManagerViewModel.h"
#include "foundation/controls/KSDesignSupportedButton.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/BundleAppParameters.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "store/KSDocumentManager.h"
#include "sync/KSSyncManager.h"
#include "platform/KSUserDefaults.h"
#include "services/ads/KSAdvertisingAppsList.h"
#include "services/analytics/KSAnalytics.h"
#include "services/news/KSNewsCenter.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/editor/LNEditorOutlineView.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/KSShortcutTableCellView.h"
#include "views/kit/LNShortcutsManager.h"
#include "views/kit/ShortcutMenuItem.h"
#include "shell/lock/LNEnterPasswordView.h"
#include "views/panes/LNEditorViewController.h"
#include "views/folders/LNFileCell.h"
#include "views/folders/LNFileManagerOutlineView.h"
#include "views/panes/LNFileManagerViewController.h"
#include "views/panes/LNManagerViewController.h"
#include "views/table/KSTableView.h"
#include "shell/syncbutton/LNSyncControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QKeySequenceEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTableWidget>
#include <QTest>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kWindowWidth = 1000;

// Writes down the screen events ("Window / Shown / <value>").
class AnalyticsRecorder : public KSAnalytics
{
public:
    AnalyticsRecorder() { KSAnalytics::setInstance(this); }
    ~AnalyticsRecorder() override { KSAnalytics::setInstance(nullptr); }
    void sendEvent(const QString &category, const QString &action, const QString &label,
                   std::optional<double>) override
    {
        events << category + u" / "_s + action + u" / "_s + label;
    }
    QStringList events;
};

KSUserDefaults &defaults()
{
    return KSUserDefaults::standardUserDefaults();
}

double storedFraction()
{
    return defaults().doubleForKey(QString::fromLatin1(LNSplitView::kOpenManagerWidthKey));
}

bool storedHidden()
{
    return defaults().boolForKey(QString::fromLatin1(LNSplitView::kManagerHiddenStateKey));
}

// The rows of a document, one title per row, children indented by two spaces.
QString rowsOf(const std::shared_ptr<DMDocument> &document)
{
    QStringList lines;
    std::function<void(const KSTreeItemPtr &, int)> walk = [&](const KSTreeItemPtr &item, int depth) {
        for (const KSTreeItemPtr &child : item->childItems()) {
            const auto row = std::dynamic_pointer_cast<DMDocumentInnerObject>(child);
            lines << QString(depth * 2, u' ') + (row ? row->title() : u"?"_s);
            walk(child, depth + 1);
        }
    };
    if (document && document->context())
        walk(document->context(), 0);
    return lines.join(u'\n');
}

class MainWindowTest : public ::testing::Test
{
protected:
    KSManualClock clock;  // the panes' and the controller's deferred calls
    AnalyticsRecorder analytics;
    std::unique_ptr<KSDocumentManager> store;
    std::unique_ptr<QMainWindow> window;
    LNSplitView *splitView = nullptr;
    QStringList imported;

    void SetUp() override
    {
        KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
        defaults().removeObjectForKey(QString::fromLatin1(LNSplitView::kOpenManagerWidthKey));
        defaults().removeObjectForKey(QString::fromLatin1(LNSplitView::kManagerHiddenStateKey));
        store = std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{1h, 1h, 1h});
        store->setDocumentFactory(std::make_shared<DMDocumentsFactory>());
    }
    void TearDown() override
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            top->close();
        window.reset();
        drain();
        store.reset();
    }

    // The window with the controller, shown and active, the store's folder loaded.
    void open(int width = kWindowWidth)
    {
        window = std::make_unique<QMainWindow>();
        splitView = new LNSplitView(store.get());
        splitView->setFileImporter([this](const QString &path) {
            imported << QFileInfo(path).fileName();
            return true;
        });
        window->setCentralWidget(splitView);
        window->resize(width, 600);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        store->scanDocumentsFolder();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !store->isLoading() && store->appSettings(); }, 5000));
        settle();
        // Past the outline controllers' guard against adds within 0.1 s of their creation.
        clock.advance(500);
    }

    // Runs what is due now (the panes' next-turn calls) and lets the divider finish moving.
    void settle()
    {
        clock.advance(0);
        QApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([this] { return splitView->dividerAnimationTarget() < 0; }, 3000));
        clock.advance(0);
        QApplication::processEvents();
    }

    static void drain()
    {
        ASSERT_TRUE(drainFileThread());
    }

    LNManagerViewController *manager() const { return splitView->managerViewController(); }
    LNEditorViewController *editor() const { return splitView->editorViewController(); }
    int managerWidth() const { return splitView->splitter()->sizes().value(0); }
    LNFileManagerViewModel *listModel() const { return manager()->fileManagerController()->model(); }

    // A document (or folder) at the top of the tree, or inside the folder given, with one row per
    // title.
    KSDocumentInfoPtr add(bool isGroup, const QString &title, const QStringList &rows = {},
                          const KSDocumentInfoPtr &folder = nullptr)
    {
        const KSIndexPath path = folder ? folder->indexPath().indexPathByAddingIndex(0) : KSIndexPath{0};
        const KSDocumentInfoPtr node = store->createDocAtPath(isGroup, title, path);
        if (const auto document = std::dynamic_pointer_cast<DMDocument>(node)) {
            if (!document->isContentLoaded())
                document->loadContent();
            for (const QString &title : rows) {
                auto row = KSTreeItem::create<DMDocumentInnerObject>();
                row->setID(title);
                row->setTitle(title);
                document->context()->addChild(row);
            }
        }
        settle();
        return node;
    }
    std::shared_ptr<DMDocument> addDocument(const QString &title, const QStringList &rows = {},
                                            const KSDocumentInfoPtr &folder = nullptr)
    {
        return std::dynamic_pointer_cast<DMDocument>(add(false, title, rows, folder));
    }
    void openDocument(const std::shared_ptr<DMDocument> &document)
    {
        splitView->proposeToOpenDocument(manager(), document);
        settle();
    }

    QSplitterHandle *handle() const { return splitView->splitter()->handle(1); }
    // Drags the divider with the mouse so that the manager pane ends that wide.
    void dragDividerTo(int x)
    {
        QSplitterHandle *divider = handle();
        const QPoint start = divider->rect().center();
        QTest::mousePress(divider, Qt::LeftButton, {}, start);
        const QPoint end(start.x() + (x - managerWidth()), start.y());
        QMouseEvent move(QEvent::MouseMove, end, divider->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(divider, &move);
        QTest::mouseRelease(divider, Qt::LeftButton, {}, end);
        QApplication::processEvents();
    }

    // The alert that shows now, closed; its text or "" when none shows.
    static QString takeAlert()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *alert = qobject_cast<QMessageBox *>(top); alert && alert->isVisible()) {
                const QString text = alert->text();
                alert->close();
                return text;
            }
        }
        return QString();
    }
};

// ---- width and hidden state ----------------------------------------------------------------------

TEST_F(MainWindowTest, FreshInstallationOpensTheManagerAtAFifthOfTheWidthAndStoresIt)
{
    defaults().removeObjectForKey(QString::fromLatin1(LNSplitView::kOpenManagerWidthKey));
    open();
    EXPECT_NEAR(managerWidth(), 0.2 * splitView->splitter()->width(), 1);
    EXPECT_DOUBLE_EQ(storedFraction(), 0.2);
    EXPECT_FALSE(splitView->isManagerHidden());

    // A width stored in points (above 1) counts as absent.
    window.reset();
    defaults().setDouble(260, QString::fromLatin1(LNSplitView::kOpenManagerWidthKey));
    open();
    EXPECT_DOUBLE_EQ(storedFraction(), 0.2);
}

TEST_F(MainWindowTest, StoredStateIsAppliedAtLoad)
{
    defaults().setDouble(0.3, QString::fromLatin1(LNSplitView::kOpenManagerWidthKey));
    defaults().setBool(true, QString::fromLatin1(LNSplitView::kManagerHiddenStateKey));
    open();
    EXPECT_EQ(managerWidth(), 0);
    EXPECT_TRUE(splitView->isManagerHidden());

    splitView->showHideManager();
    settle();
    EXPECT_NEAR(managerWidth(), 0.3 * splitView->splitter()->width(), 1);
    EXPECT_FALSE(storedHidden());
    EXPECT_DOUBLE_EQ(storedFraction(), 0.3);
}

TEST_F(MainWindowTest, DividerDragsAroundTheHiddenThreshold)
{
    defaults().setDouble(0.2, QString::fromLatin1(LNSplitView::kOpenManagerWidthKey));
    open();
    const int width = splitView->splitter()->width();
    struct Case
    {
        int x;
        bool hidden;
        bool recorded;  // the width becomes the stored fraction
    };
    // 15 points still records its width; 8 points keeps the width stored before.
    const Case cases[] = {{300, false, true}, {15, true, true}, {250, false, true}, {8, true, false}};
    double fraction = storedFraction();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        manager()->makeFirstResponder();
        dragDividerTo(c.x);
        // The mouse lands within the handle's grab margin of the point aimed at.
        EXPECT_NEAR(managerWidth(), c.x, 2);
        if (c.recorded)
            fraction = double(managerWidth()) / width;
        EXPECT_EQ(splitView->isManagerHidden(), c.hidden);
        EXPECT_EQ(storedHidden(), c.hidden);
        EXPECT_NEAR(storedFraction(), fraction, 1e-9);
        // A hidden manager gives the focus to the editor.
        EXPECT_EQ(splitView->responderState(), c.hidden ? LNResponderStateEditor : LNResponderStateManager);
    }
}

// The documents list once kept its rows 180 pixels wide, so that in a narrower pane its dates hid
// behind a horizontal scroll bar. At the narrowest the window goes, the rows are as wide as the
// pane, and each date shows whole.
TEST_F(MainWindowTest, AtTheWindowsMinimumWidthTheDocumentsListFitsThePaneWithItsDates)
{
    open();
    const KSDocumentInfoPtr folder = add(true, u"Projects"_s);
    addDocument(u"Garden"_s, {}, folder);
    addDocument(u"Weekly plans"_s);
    window->resize(window->minimumSizeHint().width(), 560);
    settle();
    ASSERT_EQ(window->width(), window->minimumSizeHint().width());
    LNFileManagerOutlineView *list = manager()->fileManagerController()->view();
    KSTableView *table = list->tableView();
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    const int paneWidth = table->viewport()->width();
    int dates = 0;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        EXPECT_EQ(table->visualRect(table->model()->index(row, 0)).width(), paneWidth) << row;
        auto *cell = qobject_cast<LNFileCell *>(list->laidOutCellForRow(row));
        ASSERT_TRUE(cell);
        const QLabel *date = cell->dateLabel();
        if (date->isHidden())
            continue;
        ++dates;
        const QRect inRow(date->mapTo(cell, QPoint(0, 0)), date->size());
        EXPECT_LE(inRow.right(), paneWidth) << cell->title().toStdString();
        EXPECT_LE(date->fontMetrics().horizontalAdvance(date->text()), date->width()) << cell->title().toStdString();
        EXPECT_FALSE(date->text().contains(u'\u2026')) << cell->title().toStdString() << ": "
                                                        << date->text().toStdString();
    }
    EXPECT_EQ(dates, 2);
}

TEST_F(MainWindowTest, ResizingTheWindowKeepsTheManagersShare)
{
    defaults().setDouble(0.25, QString::fromLatin1(LNSplitView::kOpenManagerWidthKey));
    open(800);
    window->resize(1200, 600);
    QApplication::processEvents();
    EXPECT_NEAR(managerWidth(), 0.25 * splitView->splitter()->width(), 1);
    EXPECT_DOUBLE_EQ(storedFraction(), 0.25);
}

// ---- focus ---------------------------------------------------------------------------------------

TEST_F(MainWindowTest, HidingTheManagerWithTheFocusMovesItToTheEditorOnlyWithADocument)
{
    for (const bool withDocument : {false, true}) {
        SCOPED_TRACE(withDocument);
        open();
        if (withDocument)
            openDocument(addDocument(u"Plans"_s, {u"one"_s}));
        manager()->makeFirstResponder();
        ASSERT_EQ(splitView->responderState(), LNResponderStateManager);
        EXPECT_TRUE(manager()->isActive());

        splitView->setIsManagerHidden(true);
        settle();
        EXPECT_TRUE(splitView->isManagerHidden());
        EXPECT_TRUE(storedHidden());
        EXPECT_EQ(splitView->responderState(), withDocument ? LNResponderStateEditor : LNResponderStateManager);
        EXPECT_EQ(editor()->isActive(), withDocument);
        window.reset();
        defaults().setBool(false, QString::fromLatin1(LNSplitView::kManagerHiddenStateKey));
    }
}

TEST_F(MainWindowTest, SwitchingTheFocusBetweenThePanes)
{
    open();
    // From the manager only while a document is open; from the editor always.
    EXPECT_FALSE(splitView->baseOutlineView_CanSwitchFocus(manager()));
    EXPECT_TRUE(splitView->baseOutlineView_CanSwitchFocus(editor()));
    openDocument(addDocument(u"Plans"_s, {u"one"_s}));
    EXPECT_TRUE(splitView->baseOutlineView_CanSwitchFocus(manager()));

    splitView->baseOutlineView_SwitchFocus(manager());
    EXPECT_EQ(splitView->responderState(), LNResponderStateEditor);

    // From the editor a hidden manager is shown first.
    splitView->setIsManagerHidden(true);
    settle();
    splitView->baseOutlineView_SwitchFocus(editor());
    EXPECT_EQ(splitView->responderState(), LNResponderStateManager);
    settle();
    EXPECT_FALSE(splitView->isManagerHidden());
}

TEST_F(MainWindowTest, APopupOrAnotherWindowLeavesTheResponderStateAlone)
{
    open();
    manager()->makeFirstResponder();
    ASSERT_EQ(splitView->responderState(), LNResponderStateManager);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    other.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(splitView->responderState(), LNResponderStateManager);
}

// ---- documents -----------------------------------------------------------------------------------

TEST_F(MainWindowTest, OpeningByIDFindsDocumentsAnywhereAndAlertsOtherwise)
{
    open();
    const KSDocumentInfoPtr folder = add(true, u"Work"_s);
    const auto inside = addDocument(u"Inside"_s, {u"row"_s}, folder);
    folder->setIsExpanded(false);
    const auto other = addDocument(u"Other"_s);
    openDocument(other);

    splitView->editorPaneProposesDocument(editor(), inside->ID());
    settle();
    EXPECT_EQ(splitView->selectedDocument(), inside);
    EXPECT_TRUE(folder->isExpanded());
    EXPECT_EQ(manager()->fileManagerController()->selectedOutlinesIDS(), QStringList{inside->ID()});
    EXPECT_EQ(takeAlert(), QString());

    for (const QString &id : {folder->ID(), u"NO-SUCH-ID"_s}) {
        SCOPED_TRACE(id.toStdString());
        splitView->editorPaneProposesDocument(editor(), id);
        EXPECT_EQ(takeAlert(), u"Can't open document"_s);
        EXPECT_EQ(splitView->selectedDocument(), inside);
    }
    EXPECT_TRUE(splitView->editorHasDocument(editor(), other->ID()));
    EXPECT_FALSE(splitView->editorHasDocument(editor(), folder->ID()));
}

TEST_F(MainWindowTest, DeletingOrCuttingTheOpenDocumentClosesIt)
{
    open();
    const auto open = addDocument(u"Open"_s, {u"row"_s});
    const auto other = addDocument(u"Other"_s);
    openDocument(open);

    // Another document goes: the editor stays.
    store->deleteDocWithID(other->ID());
    settle();
    EXPECT_EQ(splitView->selectedDocument(), open);

    // The open one goes: the manager pane's report closes it.
    store->deleteDocWithID(open->ID());
    settle();
    EXPECT_EQ(splitView->selectedDocument(), nullptr);

    // Rows cut from the tree: a document the tree no longer holds is closed, one it holds stays.
    const auto kept = addDocument(u"Kept"_s);
    editor()->setDocument(open);
    splitView->managerCutItemsArray(manager(), {});
    EXPECT_EQ(splitView->selectedDocument(), nullptr);
    editor()->setDocument(kept);
    splitView->managerCutItemsArray(manager(), {});
    EXPECT_EQ(splitView->selectedDocument(), kept);
}

TEST_F(MainWindowTest, ExtractedRowsBecomeANewDocumentWithOnlyThoseRows)
{
    open();
    const auto source = addDocument(u"Source"_s, {u"A"_s, u"B"_s, u"C"_s});
    openDocument(source);
    editor()->editorOutlineViewController()->selectOutlinesWithIDS({u"B"_s});
    editor()->extractToNewOutlineSelected();
    settle();

    const std::shared_ptr<DMDocument> made = splitView->selectedDocument();
    ASSERT_TRUE(made);
    EXPECT_NE(made, source);
    EXPECT_EQ(rowsOf(made), u"B"_s);
    EXPECT_EQ(rowsOf(source), u"A\nC"_s);

    // The end of the new document's title edit adds no empty first row.
    ASSERT_TRUE(manager()->isOutlineItemTitleEditing());
    manager()->endEditing();
    clock.advance(1000);
    QApplication::processEvents();
    EXPECT_EQ(rowsOf(made), u"B"_s);
}

TEST_F(MainWindowTest, FirstRowOfANewDocumentGoesOnlyToThatDocument)
{
    open();
    const auto other = addDocument(u"Other"_s, {u"keep"_s});

    for (const bool switchAway : {false, true}) {
        SCOPED_TRACE(switchAway);
        splitView->manager_addDocument();
        settle();
        const std::shared_ptr<DMDocument> added = splitView->selectedDocument();
        ASSERT_TRUE(added);
        ASSERT_NE(added, other);
        ASSERT_TRUE(manager()->isOutlineItemTitleEditing());
        manager()->endEditing();
        if (switchAway)
            splitView->editorPaneProposesDocument(editor(), other->ID());
        // At once: what the user types next goes into the first row.
        clock.advance(0);
        QApplication::processEvents();
        EXPECT_EQ(added->context()->childCount(), switchAway ? 0 : 1);
        if (!switchAway) {
            auto *title = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget());
            ASSERT_TRUE(title && editor()->isAncestorOf(title)) << "the first row is being edited";
            QTest::keyClicks(title, u"Milk"_s);
            EXPECT_EQ(title->toPlainText(), u"Milk"_s);
        }
        EXPECT_EQ(rowsOf(other), u"keep"_s);
        clock.advance(500);
    }
}

// ---- windows -------------------------------------------------------------------------------------

TEST_F(MainWindowTest, PreferencesAreRaisedWhileShownAndMadeAnewAfterAClose)
{
    open();
    splitView->showSystemPreferences();
    LNPreferencesWindowController *first = splitView->preferencesWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->minimumSize(), first->size());

    splitView->showSystemPreferences();
    EXPECT_EQ(splitView->preferencesWindow(), first);

    first->close();
    splitView->showSystemPreferences();
    EXPECT_NE(splitView->preferencesWindow(), nullptr);
    EXPECT_TRUE(splitView->preferencesWindow()->isVisible());
    EXPECT_EQ(analytics.events, QStringList(2, u"Window / Shown / Preferences"_s));
}

// Ctrl+, opens the preferences, as on the Linux desktops; the menu item shows the key, and the
// preferences' shortcut list records another one for it like for the other commands.
TEST_F(MainWindowTest, ThePreferencesKeyIsCtrlCommaAndTheUserMayRecordAnother)
{
    open();
    LNMainMenu::build(window->menuBar(), splitView->menuCommands());
    LNShortcutsManager::setupShortcuts();
    ShortcutMenuItem *item = LNShortcutsManager::menuItemForIdentifier(u"Preferences"_s);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), u"Preferences..."_s);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    editor()->makeFirstResponder();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Comma, Qt::ControlModifier);
    LNPreferencesWindowController *preferences = splitView->preferencesWindow();
    ASSERT_TRUE(preferences);
    ASSERT_TRUE(preferences->isVisible());

    const int row = int(LNPreferencesWindowController::identifiers().indexOf(u"Preferences"_s));
    ASSERT_GE(row, 0);
    QApplication::setActiveWindow(preferences);
    preferences->tabView()->setCurrentIndex(1);
    auto *cell = qobject_cast<KSShortcutTableCellView *>(preferences->shortCutsTableView()->cellWidget(row, 0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->recorderControl()->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QTest::mouseClick(cell->recorderControl(), Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J));
    preferences->close();

    QApplication::setActiveWindow(window.get());
    editor()->makeFirstResponder();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_FALSE(splitView->preferencesWindow()->isVisible()) << "the old key is free again";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(splitView->preferencesWindow()->isVisible());
    KSCommandDispatcher::instance().setMainMenu(nullptr);
}

// Another program's text reaches the clipboard as bytes, and Qt's own reading of them drops a
// U+FEFF at their start as if they began a file. Pasted, it stays a character, whether the paste
// goes into the title being edited or becomes rows.
TEST_F(MainWindowTest, APastedTextKeepsTheZeroWidthNoBreakSpaceItStartsWith)
{
    open();
    LNMainMenu::build(window->menuBar(), splitView->menuCommands());
    LNShortcutsManager::setupShortcuts();
    const auto plans = addDocument(u"Plans"_s, {u"Milk"_s});
    openDocument(plans);
    const auto offer = [](const QByteArray &utf8) {
        auto *data = new QMimeData;
        data->setData(u"text/plain"_s, utf8);
        QApplication::clipboard()->setMimeData(data);
    };
    const auto pasteKey = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier); };

    editor()->editorOutlineViewController()->selectOutlinesWithIDS({u"Milk"_s});
    editor()->makeFirstResponder();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // Begin/End row editing
    clock.advance(1000);
    auto *title = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(title && editor()->isAncestorOf(title)) << "the row is being edited";
    QTest::keyClick(title, Qt::Key_End);
    offer("\xEF\xBB\xBF and honey");
    pasteKey();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(rowsOf(plans), u"Milk\uFEFF and honey"_s);

    offer("\xEF\xBB\xBF" "Bread\nButter");
    pasteKey();
    settle();
    EXPECT_EQ(rowsOf(plans), u"Milk\uFEFF and honey\n\uFEFFBread\nButter"_s);
    KSCommandDispatcher::instance().setMainMenu(nullptr);
}

// "Hide checked rows" once unticked itself when the preferences opened again, and new outlines
// never took it. It stays ticked in a new window and after a restart, and new outlines hide their
// checked rows.
TEST_F(MainWindowTest, HidingCheckedRowsStaysChosenAndNewOutlinesTakeIt)
{
    open();
    splitView->showSystemPreferences();
    LNPreferencesWindowController *preferences = splitView->preferencesWindow();
    ASSERT_TRUE(preferences);
    ASSERT_FALSE(preferences->hideCheckedCheck()->isChecked());
    QTest::mouseClick(preferences->hideCheckedCheck(), Qt::LeftButton, {}, QPoint(6, 8));
    preferences->close();
    splitView->showSystemPreferences();
    ASSERT_NE(splitView->preferencesWindow(), preferences);
    EXPECT_TRUE(splitView->preferencesWindow()->hideCheckedCheck()->isChecked()) << "a new window";
    splitView->preferencesWindow()->close();

    splitView->manager_addDocument();
    settle();
    const std::shared_ptr<DMDocument> added = splitView->selectedDocument();
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->hideCheckedElements());
    EXPECT_FALSE(added->hideUncheckedElements());
    manager()->endEditing();
    settle();

    // A restart: the store saves, and a new window reads the folder again.
    store->saveModifiedDocs();
    drain();
    window.reset();
    store = std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{1h, 1h});
    store->setDocumentFactory(std::make_shared<DMDocumentsFactory>());
    open();
    splitView->showSystemPreferences();
    EXPECT_TRUE(splitView->preferencesWindow()->hideCheckedCheck()->isChecked()) << "after a restart";
}

// Stands in for the news centre: records where the news window was asked for.
class NewsCenterDouble : public KSNewsCenter
{
public:
    NewsCenterDouble() { KSNewsCenter::setInstance(this); }
    ~NewsCenterDouble() override { KSNewsCenter::setInstance(nullptr); }
    KSNewsWindowController *openNewsWindowFrom(const QString &source) override
    {
        openedFrom << source;
        return nullptr;
    }
    QStringList openedFrom;
};

TEST_F(MainWindowTest, TheNewsButtonFollowsTheBadgeAndOpensTheNewsWindow)
{
    NewsCenterDouble news;
    news.setNeedShowBadge(true);
    open();
    KSDesignSupportedButton *button = editor()->newsButton();
    // Without a feed nothing new can come: stored news raise no button.
    EXPECT_FALSE(button->isVisible());
    KSUserDefaults::standardUserDefaults().setObject(u"https://news.example"_s, u"newsFeedAddress"_s);
    KSUserDefaults::standardUserDefaults().setObject(u"token"_s, u"newsAccessToken"_s);
    news.setNeedShowBadge(false);
    news.setNeedShowBadge(true);
    EXPECT_TRUE(button->isVisible());
    news.setNeedShowBadge(false);
    EXPECT_FALSE(button->isVisible());
    news.setNeedShowBadge(true);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(news.openedFrom, QStringList{u"Badge"_s});
}

TEST_F(MainWindowTest, TheAboutWindowIsSingleAndHasTheControllerAsDelegate)
{
    open();
    const std::shared_ptr<KSAdvertisingAppsList> apps = KSAdvertisingAppsList::createWithEnvironment({0, [](auto &) {}});
    int made = 0;
    splitView->setWindowFactory(KSAboutWindowController::staticMetaObject, [&] {
        ++made;
        return new KSAboutWindowController(apps.get());
    });

    splitView->aboutButtonPressed();
    auto *first = qobject_cast<KSAboutWindowController *>(splitView->windowController());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->delegate(), splitView);
    EXPECT_TRUE(first->showRateTheApp());

    QPointer<QWidget> previous = first;
    splitView->aboutButtonPressed();
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(previous.isNull());  // closed and dropped
    EXPECT_EQ(analytics.events, QStringList(2, u"Window / Shown / About"_s));

    // Only the classes of the list open.
    splitView->presentWindowWithClass(QWidget::staticMetaObject);
    EXPECT_EQ(made, 2);
    EXPECT_NE(splitView->windowController(), nullptr);
}

TEST_F(MainWindowTest, OpenPanelIsModelessAndImportsTheLastChosenFileFirst)
{
    open();
    splitView->showOpenDocumentDialog();
    QFileDialog *panel = splitView->openPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowModality(), Qt::NonModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(panel->nameFilters().join(u';'), u"Outlines (*.opml *.lnd)"_s);

    emit panel->filesSelected({u"/tmp/a.opml"_s, u"/tmp/b.lnd"_s, u"/tmp/c.opml"_s});
    EXPECT_EQ(imported, (QStringList{u"c.opml"_s, u"b.lnd"_s, u"a.opml"_s}));
    imported.clear();
    emit panel->rejected();
    EXPECT_TRUE(imported.isEmpty());
}

// ---- keys ----------------------------------------------------------------------------------------

TEST_F(MainWindowTest, BuildLineKeysCopyTheLineWhenUnlockedAndGoToThePinEntryWhenLocked)
{
    BundleAppParameters::setInfoDictionary({{u"CFBundleShortVersionString"_s, u"2.1"_s},
                                           {u"GitCommitIdentifier"_s, u"812-abc123"_s},
                                           {u"BuildTime"_s, u"2026-12-14 10:00:00 +0000"_s}});
    open();
    const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;
    QApplication::clipboard()->setText(u"before"_s);

    // No document: the keys pass by.
    QTest::keyClick(splitView, Qt::Key_P, all);
    EXPECT_EQ(QApplication::clipboard()->text(), u"before"_s);

    openDocument(addDocument(u"Open"_s, {u"row"_s}));
    QTest::keyClick(splitView, Qt::Key_P, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"before"_s);
    QTest::keyClick(splitView, Qt::Key_P, all);
    const QString line = QApplication::clipboard()->text();
    EXPECT_TRUE(QRegularExpression(u"^bundleIdentifier = .*, (RELEASE|DEBUG), FULL, Version: 2\\.1 \\(812-abc123\\), "
                                   u"buildTime = 2026-12-14 10:00:00 \\+0000$"_s)
                    .match(line)
                    .hasMatch())
        << line.toStdString();

    // Locked: the same keys go to the PIN entry, which takes digits only.
    const auto locked = addDocument(u"Locked"_s, {u"secret"_s});
    locked->setPassword(u"1234"_s);
    openDocument(locked);
    ASSERT_TRUE(editor()->currentPasswordView());
    QApplication::clipboard()->setText(u"before"_s);
    QTest::keyClick(splitView, Qt::Key_P, all);
    EXPECT_EQ(QApplication::clipboard()->text(), u"before"_s);
    QTest::keyClick(splitView, Qt::Key_1);
    EXPECT_EQ(editor()->currentPasswordView()->enteredPassword(), u"1"_s);
    QTest::keyClicks(splitView, u"234"_s);
    EXPECT_TRUE(locked->isUnLocked());
    EXPECT_FALSE(editor()->currentPasswordView());
}

// ---- menus and tool tips -------------------------------------------------------------------------

// A document that a sync service leaves out for its size is named, with its size and the limit,
// under the sync button's command in its tool tip, for as long as a service leaves it out.
TEST_F(MainWindowTest, TheSyncButtonsToolTipNamesTheDocumentsTooLargeToSync)
{
    // A service whose passes found the files given.
    class Service : public ScriptedService
    {
    public:
        using ScriptedService::ScriptedService;
        using KSSyncService::setFilesTooLarge;
    };
    open();
    const auto plan = addDocument(u"Plan"_s);
    Journal journal;
    Service service(u"AWS"_s, &journal);
    KSSyncManager::instance().setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{&service}));
    const QString command = editor()->syncControl()->toolTip();
    const auto shows = [&](const QString &tip) {
        return QTest::qWaitFor([&] { return editor()->syncControl()->toolTip() == tip; }, 2000);
    };

    service.setFilesTooLarge({{QFileInfo(plan->path()).fileName(), qint64(1) << 30},
                              {u"struct"_s, qint64(300) * 1024 * 1024}});
    EXPECT_TRUE(shows(command + u"\nPlan is too large to sync (1.0 GB; the limit is 256 MB)"_s
                      + u"\nstruct is too large to sync (300 MB; the limit is 256 MB)"_s))
        << editor()->syncControl()->toolTip().toStdString();
    service.setFilesTooLarge({});
    EXPECT_TRUE(shows(command)) << editor()->syncControl()->toolTip().toStdString();
    KSSyncManager::instance().setSyncServiceFactory(nullptr);
}

TEST_F(MainWindowTest, ToolTipsFollowShortcutChangesAndMenuTitlesUseTheDisplayName)
{
    QMenuBar menuBar;
    QMenu *view = menuBar.addMenu(u"View"_s);
    const QString showHide = LNShortcutsManager::identifierForType(LNShortcutTypeShowHideOutlineManager);
    const QString sync = LNShortcutsManager::identifierForType(LNShortcutTypeSync);
    view->addAction(new ShortcutMenuItem(u"Hide Outline Manager"_s, showHide, view));
    view->addAction(new ShortcutMenuItem(u"Sync"_s, sync, view));
    KSCommandDispatcher::instance().setMainMenu(&menuBar);
    LNShortcutsManager::setupShortcuts();

    open();
    EXPECT_EQ(editor()->arrowButton()->toolTip(), u"Hide Outline Manager (Ctrl+Shift+O)"_s);
    LNShortcutsManager::setKeyComboForIdentifier(KSKeyCombo{KSKeyCombo::Command | KSKeyCombo::Option, 46}, showHide);
    EXPECT_EQ(editor()->arrowButton()->toolTip(), u"Hide Outline Manager (Ctrl+Alt+M)"_s);
    LNShortcutsManager::setKeyComboForIdentifier(KSKeyCombo{KSKeyCombo::Command, 1}, sync);
    EXPECT_EQ(editor()->syncControl()->toolTip(), u"Sync (Ctrl+S)"_s);

    QApplication::setApplicationDisplayName(u"Lintavo & Co"_s);
    QMenu app(u"App"_s);
    QMenu share(u"Share"_s);
    LNSplitView::MainMenuItems items{share.menuAction(), app.addAction(u"About"_s), app.addAction(u"Quit"_s),
                                     app.addAction(u"Minimize"_s), app.addAction(u"Help"_s)};
    splitView->setMainMenuItems(items);
    EXPECT_EQ(items.about->text(), u"About Lintavo && Co"_s);
    EXPECT_EQ(items.quit->text(), u"Quit Lintavo && Co"_s);
    EXPECT_EQ(items.minimize->text(), u"Minimize"_s);
    EXPECT_EQ(items.help->text(), u"Lintavo && Co Help"_s);
    // Help opens the help page, and is hidden while none is set.
    EXPECT_FALSE(items.help->isVisible());
    QStringList opened;
    setURLOpener([&opened](const QUrl &url) { opened << url.toString(); });
    KSUserDefaults::standardUserDefaults().setObject(u"https://help.example/lintavo"_s, u"helpAddress"_s);
    QAction *help = app.addAction(u"Help"_s);
    splitView->setMainMenuItems({nullptr, nullptr, nullptr, nullptr, help});
    EXPECT_TRUE(help->isVisible());
    help->trigger();
    EXPECT_EQ(opened, QStringList{u"https://help.example/lintavo"_s});
    setURLOpener(nullptr);
    QStringList services;
    for (QAction *service : items.sendByEmail->menu()->actions())
        services << service->text();
    EXPECT_EQ(services, (QStringList{u"Email"_s, u"Copy"_s}));
    // Minimized, not hidden: the desktop's task bar brings it back.
    items.minimize->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isMinimized());
    KSCommandDispatcher::instance().setMainMenu(nullptr);
}

// ---- screenshots ---------------------------------------------------------------------------------

TEST_F(MainWindowTest, ScreenshotsInBothStylesWithTheManagerShownAndHidden)
{
    open();
    const KSDocumentInfoPtr folder = add(true, u"Projects"_s);
    addDocument(u"Garden"_s, {u"Seeds"_s, u"Tools"_s}, folder);
    const auto plans = addDocument(u"Weekly plans"_s, {u"Monday: write the report"_s, u"Tuesday: call the bank"_s,
                                                        u"Wednesday: garden"_s});
    openDocument(plans);
    window->resize(760, 560);  // within the test screen
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        splitView->setDividerLineColor(style == KSDesignStyleDark ? QColor(0x31, 0x3B, 0x43) : QColor(0xDD, 0xDD, 0xDD));
        const QString suffix = style == KSDesignStyleDark ? u"dark"_s : u"light"_s;
        splitView->setIsManagerHidden(false);
        settle();
        // The open document's row, selected in the list, while the list has the focus and while
        // the editor has it: each row of both panes reads as text.
        manager()->fileManagerController()->view()->selectRowWithItemID(plans->ID());
        manager()->makeFirstResponder();
        settle();
        const QString managerFocused = u"main-window-manager-shown-"_s + suffix;
        ReadableScreenshot::expectReadableRows(ReadableScreenshot::expectReadableWindow(window.get(), managerFocused),
                                               window.get(), managerFocused);
        editor()->makeFirstResponder();
        settle();
        const QString editorFocused = u"main-window-editor-focused-"_s + suffix;
        ReadableScreenshot::expectReadableRows(ReadableScreenshot::expectReadableWindow(window.get(), editorFocused),
                                               window.get(), editorFocused);
        splitView->setIsManagerHidden(true);
        settle();
        ReadableScreenshot::expectReadableWindow(window.get(), u"main-window-manager-hidden-"_s + suffix);
    }
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}

// A row at any depth can be read. In a 700 px window the indentation stops growing where a row's
// title would keep less than 200 px (rows deeper than about level 35 showed "lev…", then nothing):
// the title of every level, down to the 200th, shows at least 200 px wide, painted and while it is
// edited, with numbering too, the numbering then showing its end.
TEST_F(MainWindowTest, ARowAtAnyDepthShowsTwoHundredPixelsOfItsTitle)
{
    open(700);
    LNMainMenu::build(window->menuBar(), splitView->menuCommands());
    LNShortcutsManager::setupShortcuts();
    const auto deep = addDocument(u"Deep"_s);
    KSTreeItemPtr parent = deep->context();
    for (int level = 1; level <= 200; ++level) {
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setID(u"L%1"_s.arg(level));
        row->setTitle(u"Level %1 of a deep outline, whose title runs on past the window"_s.arg(level));
        parent->addChild(row);
        parent = row;
    }
    openDocument(deep);
    LNEditorOutlineViewController *outline = editor()->editorOutlineViewController();
    outline->selectOutlinesWithIDS({u"L1"_s});
    editor()->makeFirstResponder();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ShiftModifier);  // Expand All
    settle();
    KSTableView *table = editor()->editorOutlineView()->tableView();
    ASSERT_EQ(table->model()->rowCount(), 200);
    QWidget *viewport = table->viewport();
    // The columns of the painted row where something stands out from its ground: the letters of
    // its title, and the arrow and checkbox before them.
    const auto paintedColumns = [&](int level) {
        const QRect row = table->visualRect(table->model()->index(level - 1, 0));
        const QImage shot = viewport->grab(row).toImage();
        const QColor ground = shot.pixelColor(shot.width() - 1, 0);
        int columns = 0;
        for (int x = 0; x < shot.width(); ++x) {
            for (int y = 0; y < shot.height(); ++y) {
                const QColor pixel = shot.pixelColor(x, y);
                if (std::abs(pixel.lightness() - ground.lightness()) > 60) {
                    ++columns;
                    break;
                }
            }
        }
        return columns;
    };
    for (const qint64 numbering : {0, 2}) {
        SCOPED_TRACE(numbering ? "numbered 1. 1. 1." : "no numbering");
        deep->setNumerationStyle(numbering);
        settle();
        for (const int level : {1, 35, 36, 100, 200}) {
            SCOPED_TRACE(level);
            const QString id = u"L%1"_s.arg(level);
            outline->selectOutlinesWithIDS({id});
            editor()->makeFirstResponder();
            table->scrollTo(table->model()->index(level - 1, 0));
            settle();
            EXPECT_GT(paintedColumns(level), 150);  // the letters of 200 px of title, less the gaps

            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // Begin/End row editing
            clock.advance(1000);
            settle();
            auto *title = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget());
            ASSERT_TRUE(title && editor()->isAncestorOf(title)) << "the row is being edited";
            EXPECT_TRUE(title->toPlainText().startsWith(u"Level %1 "_s.arg(level)));
            const QRect shown = QRect(title->mapTo(viewport, QPoint(0, 0)), title->size()) & viewport->rect();
            EXPECT_GE(shown.width(), 200);
            QTest::keyClick(title, Qt::Key_Escape);
            settle();
        }
    }
    KSCommandDispatcher::instance().setMainMenu(nullptr);
}

}  // namespace
