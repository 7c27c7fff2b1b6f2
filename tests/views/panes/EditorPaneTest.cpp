#include "EditorPaneFixture.h"

#include "model/FileHeldElsewhere.h"
#include "model/TestTreeItems.h"
#include "sync/SyncTestSupport.h"
#include "support/ReadableScreenshot.h"

#include "editing/pasteboard/Pasteboard.h"
#include "foundation/controls/KSDesignSupportedButton.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/BundleAppParameters.h"
#include "model/document/DMSettingsForDevice.h"
#include "model/document/KSContentReading.h"
#include "platform/KSNotificationCenter.h"
#include "platform/KSUndoManager.h"
#include "sync/KSSyncManager.h"
#include "shell/lock/LNEnterPasswordView.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/panes/LNOpeningView.h"
#include "views/panes/LNUnreadableView.h"
#include "views/search/LNEditorSearchViewDesignSupported.h"
#include "views/search/LNSearchImageButton.h"
#include "views/search/LNSearchView.h"
#include "shell/syncbutton/LNSyncControl.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardPaths>

namespace {

QStringList numberedRows(const QString &prefix, int count)
{
    QStringList rows;
    for (int i = 1; i <= count; ++i)
        rows << prefix + QString::number(i);
    return rows;
}

// Counts the texts it measures.
class CountingMeasurer : public FixedTextMeasurer
{
public:
    qreal textHeightForWidth(const QString &text, const QFont &font, qreal width) const override
    {
        ++measured;
        return FixedTextMeasurer::textHeightForWidth(text, font, width);
    }

    mutable int measured = 0;
};

// The IDs of the rows the table shows, top to bottom.
QStringList tableRowIDs(const KSTableView *table)
{
    QStringList ids;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        ids << KSOutlineItemModel::idForIndex(table->model()->index(row, 0));
    return ids;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST_F(EditorPaneTest, SwitchingToAnotherDocumentAndBackRestoresScrollAndSelection)
{
    const auto a = addDocument(QStringLiteral("A"), numberedRows(QStringLiteral("a"), 60));
    const auto b = addDocument(QStringLiteral("B"), numberedRows(QStringLiteral("b"), 3));
    pane->setDocument(a);
    EXPECT_EQ(shownRows().size(), 60);
    // The user scrolls half-way down and selects two rows in view.
    controller().selectOutlinesWithIDS({QStringLiteral("a30"), QStringLiteral("a31")});
    const qsizetype row = controller().outlineViewRowOfItem(QStringLiteral("a30"));
    table()->scrollTo(pane->editorOutlineView()->indexOfRow(row), QAbstractItemView::PositionAtTop);
    const int offset = table()->verticalScrollBar()->value();
    ASSERT_GT(offset, 0);

    pane->setDocument(b);
    EXPECT_EQ(shownRows(), numberedRows(QStringLiteral("b"), 3));
    EXPECT_TRUE(selectedIDs().isEmpty());
    EXPECT_EQ(DMSettingsForDevice::openedDocumentID(), b->ID());
    EXPECT_EQ(table()->verticalScrollBar()->value(), 0);

    pane->setDocument(a);
    EXPECT_EQ(table()->verticalScrollBar()->value(), offset);
    EXPECT_EQ(selectedIDs(), QStringList({QStringLiteral("a30"), QStringLiteral("a31")}));
    EXPECT_EQ(main->take(), QStringList({QStringLiteral("setting A"), QStringLiteral("setting B"),
                                         QStringLiteral("setting A")}));

    // The history went A, B, A: Back opens B through the window, Forward A again.
    ASSERT_TRUE(pane->canBack());
    EXPECT_FALSE(pane->canForward());
    pane->back();
    EXPECT_EQ(pane->document(), b);
    pane->forward();
    EXPECT_EQ(pane->document(), a);
    EXPECT_EQ(main->take(), QStringList({QStringLiteral("open B"), QStringLiteral("setting B"),
                                         QStringLiteral("open A"), QStringLiteral("setting A")}));

    // The keys go on from the selection the document came back with, as from one the user made,
    // and from rows the model selects (as its undo does).
    pane->makeFirstResponder();
    press(Qt::Key_Down);
    EXPECT_EQ(selectedIDs(), QStringList{QStringLiteral("a32")});
    model().selectItemsWithIDsArray({QStringLiteral("a40")});
    ASSERT_EQ(selectedIDs(), QStringList{QStringLiteral("a40")});
    press(Qt::Key_Down);
    EXPECT_EQ(selectedIDs(), QStringList{QStringLiteral("a41")});
}

TEST_F(EditorPaneTest, DocumentWithoutRootRowGetsOneAndTakesRows)
{
    const auto stored = addDocument(QStringLiteral("Empty"));
    stored->setContext(nullptr);
    FileManagerFixture::save(*store);
    const QString id = stored->ID();
    restart();
    const auto document = storedDocument(id);
    ASSERT_TRUE(document);
    ASSERT_FALSE(document->isContentLoaded());

    open(document);
    ASSERT_TRUE(document->context());
    EXPECT_TRUE(shownRows().isEmpty());
    EXPECT_TRUE(pane->isControlUnlocked());
    EXPECT_TRUE(pane->addItem());
    clock.advance(500);
    EXPECT_EQ(document->context()->childItems().size(), 1);
}

// An outline whose file is cut short (its first rows still readable in it) opens without rows
// and says so where they would be: that it could not be read, the file, and that the file is kept
// as it was. Nothing can edit its rows, and nothing writes the file: not a save, not a rename.
// Another outline opened shows no such notice; the damaged one opened again shows it again, and
// says that its file is missing once it is.
TEST_F(EditorPaneTest, AFileThatDoesNotLoadIsSaidSoWhereTheRowsWouldBeAndKeptAsItWas)
{
    const auto stored = addDocument(QStringLiteral("Packing list"), numberedRows(QStringLiteral("Item "), 40));
    const auto other = addDocument(QStringLiteral("Other"), {QStringLiteral("o1")});
    const QString id = stored->ID();
    const QString path = stored->path();
    restart();
    const auto document = storedDocument(id);
    ASSERT_TRUE(document);
    ASSERT_FALSE(document->isContentLoaded());
    QByteArray truncated = fileBytes(path);
    truncated.truncate(truncated.size() / 2);
    ASSERT_TRUE(truncated.contains("Item 3"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(truncated);
    }

    LogRecorder log;
    open(document);
    EXPECT_EQ(log.lines().filter(QStringLiteral("ERROR::Document content could not be loaded")).size(), 1);
    EXPECT_FALSE(document->context());
    EXPECT_TRUE(shownRows().isEmpty());
    EXPECT_FALSE(pane->isControlUnlocked());
    LNUnreadableView *notice = pane->unreadableView();
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("“Packing list” could not be read\n"
                                             "Its file is damaged or is no outline file:\n%1\n\n"
                                             "The file is kept as it was.")
                                  .arg(QDir::toNativeSeparators(path)));
    EXPECT_TRUE(outline()->geometry().contains(notice->geometry())) << "where the rows would be";
    for (const KSDesignStyle style : {KSDesignStyleDark, KSDesignStyleLight}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        ReadableScreenshot::expectReadableWindow(&window, style == KSDesignStyleDark
                                                              ? QStringLiteral("editor_pane_unreadable_dark")
                                                              : QStringLiteral("editor_pane_unreadable"));
    }

    pane->makeFirstResponder();
    type(QStringLiteral("typed"));
    press(Qt::Key_Return);
    EXPECT_FALSE(pane->addItem());
    EXPECT_FALSE(pane->addInnerItem());
    clock.advance(500);
    EXPECT_TRUE(shownRows().isEmpty());
    EXPECT_FALSE(document->context());
    document->setTitle(QStringLiteral("Packing list (damaged)"));
    pane->updateTitle();
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("“Packing list (damaged)” could not be read\n")));

    open(storedDocument(other->ID()));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(shownRows(), QStringList{QStringLiteral("o1")});
    open(document);
    EXPECT_TRUE(notice->isVisible());

    FileManagerFixture::save(*store);
    EXPECT_EQ(fileBytes(path), truncated);

    // A file gone from the folder is said to be missing.
    ASSERT_TRUE(QFile::remove(path));
    open(storedDocument(other->ID()));
    open(document);
    EXPECT_EQ(notice->text(), QStringLiteral("“Packing list (damaged)” could not be read\nIts file is missing:\n%1")
                                  .arg(QDir::toNativeSeparators(path)));
    FileManagerFixture::save(*store);
    EXPECT_FALSE(QFile::exists(path));
}

// A document whose rows are not read yet is open at once: its title shows and nothing can edit
// its rows, which are read on the file-processing thread. After half a second the pane says that
// it is opening, and how far the reading has got (its title as it is, "%2" in it too); the rows
// come in when they are read, as the document left them.
TEST_F(EditorPaneTest, ADocumentIsOpenWhileItsRowsAreReadAndSaysSoWhenThatTakesAWhile)
{
    const auto stored = addDocument(QStringLiteral("Long %2"), numberedRows(QStringLiteral("l"), 40));
    const QString id = stored->ID();
    pane->setDocument(stored);
    controller().selectOutlinesWithIDS({QStringLiteral("l7")});
    pane->setDocument(nullptr);
    restart();
    const auto document = storedDocument(id);
    ASSERT_FALSE(document->isContentLoaded());
    document->displayAttribute().selectedItemsIDS = {QStringLiteral("l7")};

    auto held = std::make_unique<FileHeldElsewhere>(document->path());
    pane->setDocument(document);
    EXPECT_EQ(pane->document(), document);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Long %2"));
    EXPECT_TRUE(shownRows().isEmpty());
    EXPECT_FALSE(pane->isControlUnlocked());
    EXPECT_FALSE(pane->addItem());
    EXPECT_FALSE(pane->openingView()->isVisible());
    QTest::qWait(LNOpeningView::kDelay.count() + 300);
    ASSERT_TRUE(pane->openingView()->isVisible());
    EXPECT_EQ(pane->openingView()->text(), QStringLiteral("Opening Long %2… 0%"));
    for (const KSDesignStyle style : {KSDesignStyleDark, KSDesignStyleLight}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        ReadableScreenshot::expectReadableWindow(
            &window, style == KSDesignStyleDark ? QStringLiteral("editor_pane_opening_dark")
                                                : QStringLiteral("editor_pane_opening"));
    }
    EXPECT_FALSE(document->isContentLoaded());

    held.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->opening(); }, 30000));
    EXPECT_FALSE(pane->openingView()->isVisible());
    EXPECT_EQ(shownRows(), numberedRows(QStringLiteral("l"), 40));
    EXPECT_EQ(selectedIDs(), QStringList{QStringLiteral("l7")});
    EXPECT_TRUE(pane->isControlUnlocked());
    EXPECT_FALSE(document->modified());
}

// Only the open document's rows are read: choosing another one (or none) while one opens stops
// that reading, and the document chosen last is the one that opens, its rows read or there
// already. The same document chosen again goes on with its reading.
TEST_F(EditorPaneTest, ChoosingAnotherDocumentWhileOneOpensOpensThatOne)
{
    const QString a = addDocument(QStringLiteral("A"), {QStringLiteral("a1")})->ID();
    const QString b = addDocument(QStringLiteral("B"), {QStringLiteral("b1")})->ID();
    const QString c = addDocument(QStringLiteral("C"), {QStringLiteral("c1")})->ID();
    struct Case
    {
        const char *name;
        QString next;       // none: no document
        bool nextIsLoaded;  // its rows read before
        QStringList rows;   // shown in the end
    };
    const Case cases[] = {
        {"another whose rows are not read", b, false, {QStringLiteral("b1")}},
        {"another whose rows are there", c, true, {QStringLiteral("c1")}},
        {"none", QString(), false, {}},
        {"the same again", a, false, {QStringLiteral("a1")}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        restart();
        const auto first = storedDocument(a);
        const auto next = test.next.isNull() ? nullptr : storedDocument(test.next);
        if (test.nextIsLoaded) {
            ASSERT_TRUE(next->loadContent());
        }
        auto held = std::make_unique<FileHeldElsewhere>(first->path());
        pane->setDocument(first);
        ASSERT_TRUE(pane->opening());
        pane->setDocument(next);
        EXPECT_EQ(pane->document(), next);
        held.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->opening(); }, 30000));
        EXPECT_EQ(shownRows(), test.rows);
        EXPECT_EQ(first->isContentLoaded(), next == first);
        EXPECT_TRUE(QTest::qWaitFor([] { return KSContentReading::readingsUnderWay() == 0; }, 10000));
        FileManagerFixture::drain();
        EXPECT_EQ(first->isContentLoaded(), next == first);
    }
}

// A locked document's rows are read while its PIN is asked for; the overlay stays over the pane
// and its rows come in once the PIN is entered.
TEST_F(EditorPaneTest, ALockedDocumentIsReadBehindItsPinOverlay)
{
    const auto stored = addDocument(QStringLiteral("Secret"), {QStringLiteral("s1")});
    stored->setPassword(QStringLiteral("1234"));
    FileManagerFixture::save(*store);
    const QString id = stored->ID();
    restart();
    const auto document = storedDocument(id);
    auto held = std::make_unique<FileHeldElsewhere>(document->path());
    pane->setDocument(document);
    QTest::qWait(LNOpeningView::kDelay.count() + 300);
    ASSERT_TRUE(pane->currentPasswordView() && pane->currentPasswordView()->isVisible());
    const QWidgetList children = pane->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    EXPECT_GT(children.indexOf(pane->currentPasswordView()), children.indexOf(pane->openingView()));

    held.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->opening(); }, 30000));
    EXPECT_TRUE(shownRows().isEmpty());
    document->setIsUnLocked(true);
    pane->hidePassword();
    EXPECT_EQ(shownRows(), QStringList{QStringLiteral("s1")});
}

TEST_F(EditorPaneTest, PinOverlayHidesTheRowsUntilUnlockedThenDropsKeysForASecond)
{
    const auto document = addDocument(QStringLiteral("Secret"), {QStringLiteral("s1"), QStringLiteral("s2")});
    document->setPassword(QStringLiteral("1234"));
    pane->setDocument(document);

    ASSERT_TRUE(pane->currentPasswordView());
    EXPECT_TRUE(pane->currentPasswordView()->isVisible());
    EXPECT_FALSE(outline()->isVisible());
    EXPECT_FALSE(pane->isControlUnlocked());
    // Nothing of the rows can be reached: no focus, no rows behind the overlay.
    pane->makeFirstResponder();
    EXPECT_FALSE(table()->hasFocus());
    EXPECT_EQ(table()->model()->rowCount(), 0);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(table());
    ASSERT_TRUE(accessible);
    EXPECT_TRUE(accessible->state().invisible);
    // Export and print refuse it at the point of action.
    pane->saveWithUserSelectedType();
    EXPECT_FALSE(pane->savePanel());
    std::optional<bool> written;
    const QString exportPath = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                   .filePath(QStringLiteral("secret.opml"));
    pane->saveFileWithUrlSaveType(QUrl::fromLocalFile(exportPath), LNSaveTypeOPML,
                                  [&written](bool done) { written = done; });
    EXPECT_EQ(written, false);
    EXPECT_FALSE(QFile::exists(exportPath));

    type(QStringLiteral("12"));
    EXPECT_EQ(pane->currentPasswordView()->enteredPassword(), QStringLiteral("12"));
    EXPECT_TRUE(main->take().filter(QStringLiteral("key")).isEmpty());
    type(QStringLiteral("34"));
    EXPECT_TRUE(document->isUnLocked());
    EXPECT_FALSE(pane->currentPasswordView());
    EXPECT_TRUE(outline()->isVisible());
    EXPECT_EQ(shownRows(), QStringList({QStringLiteral("s1"), QStringLiteral("s2")}));
    EXPECT_TRUE(pane->isControlUnlocked());

    // The key right after the last digit is dropped; a second later keys pass again. (The pane's
    // timer ends the drop from the event loop only, which nothing here runs before the key.)
    ASSERT_TRUE(pane->ignoreEvents());
    pane->makeFirstResponder();
    press(Qt::Key_Down);
    EXPECT_TRUE(main->take().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!pane->ignoreEvents(), 5000);
    press(Qt::Key_Down);
    EXPECT_EQ(main->take(), QStringList(QStringLiteral("key Down")));
}

TEST_F(EditorPaneTest, SearchBarHeightsDoneAndStaleReports)
{
    const auto document = addDocument(QStringLiteral("Find"), {QStringLiteral("apple"), QStringLiteral("banana"),
                                                              QStringLiteral("cherry")});
    pane->setDocument(document);
    const int height = pane->height();
    EXPECT_EQ(outline()->geometry(), QRect(0, 0, pane->width(), height - 30));

    pane->startSearch();
    LNEditorSearchViewDesignSupported *first = pane->currentSearchView();
    ASSERT_TRUE(first);
    EXPECT_TRUE(pane->isSearching());
    EXPECT_EQ(first->geometry(), QRect(0, 0, pane->width(), 30));
    EXPECT_EQ(outline()->geometry(), QRect(0, 30, pane->width(), height - 60));
    ASSERT_TRUE(first->searchBar()->textField()->hasFocus());
    type(QStringLiteral("an"));
    clock.advance(LNSearchView::kReportDelay);
    EXPECT_EQ(searchText(), QStringLiteral("an"));
    // The results come from a worker thread, and the first is selected then.
    QTRY_COMPARE_WITH_TIMEOUT(model().searchResultsCount(), 1, 5000);
    EXPECT_EQ(selectedIDs(), QStringList(QStringLiteral("banana")));

    // Typed, then Done at once: the filter goes with the bar, and the report still on its way
    // from the closed bar changes nothing, neither alone nor for a search opened meanwhile.
    type(QStringLiteral("a"));
    first->doneButton()->click();
    EXPECT_FALSE(pane->currentSearchView());
    EXPECT_FALSE(pane->isSearching());
    EXPECT_EQ(outline()->geometry(), QRect(0, 0, pane->width(), height - 30));
    EXPECT_EQ(searchText(), QString());
    EXPECT_TRUE(table()->hasFocus());
    clock.advance(100);
    pane->startSearch();
    LNEditorSearchViewDesignSupported *second = pane->currentSearchView();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    type(QStringLiteral("ch"));
    clock.advance(LNSearchView::kReportDelay - 100);
    EXPECT_EQ(searchText(), QString());
    clock.advance(100);
    EXPECT_EQ(searchText(), QStringLiteral("ch"));
    QTRY_COMPARE_WITH_TIMEOUT(selectedIDs(), QStringList(QStringLiteral("cherry")), 5000);

    type(QStringLiteral("e"));
    second->doneButton()->click();
    clock.advance(LNSearchView::kReportDelay);
    EXPECT_EQ(searchText(), QString());
    EXPECT_FALSE(pane->isSearching());
}

TEST_F(EditorPaneTest, SearchOfALargeOutlineFindsInStepsAndANewerTextKeepsTheRows)
{
    pane->setDocument(addDocument(QStringLiteral("Many"), numberedRows(QStringLiteral("a"), 2000)));
    QTRY_VERIFY_WITH_TIMEOUT(!model().isTakingRowsIn(), 5000);
    model().setRowsPerStep(50);
    const quint64 rowSteps = model().rowStepsTaken();
    const quint64 copySteps = model().resultStepsTaken();
    pane->startSearch();
    // While the field waits, the rows are walked 50 a turn, each slice with its texts, which
    // workers compare as they come: the search takes the rows whole, and no step of its own copies
    // the texts. The first result is selected once the results are in.
    type(QStringLiteral("a199"));
    clock.advance(LNSearchView::kReportDelay);
    EXPECT_EQ(shownRows().size(), 2000);
    ASSERT_TRUE(findResults());
    EXPECT_EQ(model().rowStepsTaken(), rowSteps);
    EXPECT_EQ(model().resultStepsTaken(), copySteps);
    EXPECT_EQ(model().searchResultsCount(), 11);  // a199, a1990 ... a1999
    EXPECT_EQ(selectedIDs(), QStringList(QStringLiteral("a199")));

    // A longer text leaves the rows as they are (no reload) and selects its own first result.
    QSignalSpy resets(table()->model(), &QAbstractItemModel::modelReset);
    type(QStringLiteral("9"));
    clock.advance(LNSearchView::kReportDelay);
    EXPECT_EQ(searchText(), QStringLiteral("a1999"));
    QTRY_VERIFY_WITH_TIMEOUT(!model().isFindingResults(), 5000);
    ASSERT_EQ(model().searchResultsCount(), 1);
    EXPECT_EQ(model().searchResultItemAtIndex(0)->ID(), QStringLiteral("a1999"));
    EXPECT_EQ(selectedIDs(), QStringList(QStringLiteral("a1999")));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(shownRows().size(), 2000);
}

TEST_F(EditorPaneTest, TheFirstLetterAndTheEmptiedFieldTakeTheRowsInInStepsKeepingTheSelection)
{
    // 40 groups of 14 rows, the even ones open: 320 rows, 600 in a search, which opens them all.
    const auto document = addDocument(QStringLiteral("Groups"), numberedRows(QStringLiteral("g"), 40));
    for (qsizetype group = 0; group < document->context()->totalChildCount(); ++group) {
        const KSTreeItemPtr parent = document->context()->totalChildAtIndex(group);
        for (int child = 1; child <= 14; ++child) {
            auto row = KSTreeItem::create<DMDocumentInnerObject>();
            row->setID(parent->ID() + u'.' + QString::number(child));
            row->setTitle(row->ID());
            parent->addChild(row);
        }
        parent->setIsExpanded(group % 2 == 1);
    }
    pane->setDocument(document);
    QTRY_VERIFY_WITH_TIMEOUT(!model().isTakingRowsIn(), 5000);
    const QStringList outlineRows = shownRows();
    ASSERT_EQ(outlineRows.size(), 320);
    model().setRowsPerStep(50);
    const auto tableRows = [this] { return table()->model()->rowCount(); };
    // Turns of the event loop until the rows are in, the table in step with them after each.
    const auto takeRowsIn = [&] {
        for (int turn = 0; turn < 100 && model().isTakingRowsIn(); ++turn) {
            clock.advance(0);
            QApplication::processEvents();
            EXPECT_EQ(tableRows(), shownRows().size());
        }
        ASSERT_FALSE(model().isTakingRowsIn());
    };

    // The texts the search field reports after its pause (the manual clock would also run every
    // slice that follows at once).
    pane->startSearch();
    const auto report = [this](const QString &text) {
        pane->searchViewSearchStringChanged(pane->currentSearchView()->searchBar(), text);
    };

    // The first letter shows the first 50 rows at once and the rest a slice a turn; the results
    // wait for the last slice, and its first is selected then.
    controller().selectOutlinesWithIDS({u"g3"_s});
    const quint64 steps = model().rowStepsTaken();
    report(u"g"_s);
    EXPECT_TRUE(model().isTakingRowsIn());
    EXPECT_EQ(shownRows().size(), 50);
    EXPECT_EQ(tableRows(), 50);
    EXPECT_EQ(selectedIDs(), QStringList{u"g3"_s});
    takeRowsIn();
    EXPECT_EQ(model().rowStepsTaken() - steps, quint64(600 / 50 - 1));
    ASSERT_TRUE(findResults());
    EXPECT_EQ(model().searchResultsCount(), 600);
    EXPECT_EQ(selectedIDs(), QStringList{u"g1"_s});
    // The same rows, at the same levels, as a reload in one go.
    const QStringList searchRows = shownRows();
    QList<qsizetype> levels;
    for (const KSTreeItemPtr &row : model().allVisibleElementsArray())
        levels << row->level();
    EXPECT_EQ(searchRows.mid(0, 3), (QStringList{u"g1"_s, u"g1.1"_s, u"g1.2"_s}));
    model().dataUpdated();
    EXPECT_EQ(shownRows(), searchRows);
    QList<qsizetype> reloadedLevels;
    for (const KSTreeItemPtr &row : model().allVisibleElementsArray())
        reloadedLevels << row->level();
    EXPECT_EQ(reloadedLevels, levels);

    // Emptied, the field brings the outline back in steps too; the first slice reaches the
    // selected row (row 277 then), which stays selected.
    controller().selectOutlinesWithIDS({u"g36.4"_s});
    report(QString());
    EXPECT_TRUE(model().isTakingRowsIn());
    EXPECT_EQ(shownRows().size(), 278);
    EXPECT_EQ(selectedIDs(), QStringList{u"g36.4"_s});
    takeRowsIn();
    EXPECT_EQ(shownRows(), outlineRows);
    EXPECT_EQ(selectedIDs(), QStringList{u"g36.4"_s});

    // A key in the outline meanwhile acts on every row: End goes to the last one.
    report(u"g2"_s);
    ASSERT_TRUE(model().isTakingRowsIn());
    table()->setFocus();
    QTest::keyClick(table(), Qt::Key_End);
    EXPECT_FALSE(model().isTakingRowsIn());
    EXPECT_EQ(shownRows(), searchRows);
    EXPECT_EQ(tableRows(), 600);
    EXPECT_EQ(selectedIDs(), QStringList{u"g40.14"_s});
    ASSERT_TRUE(findResults());
    EXPECT_EQ(model().searchResultsCount(), 11 + 11 * 14);  // g2, g20 ... g29 and their rows
}

TEST_F(EditorPaneTest, TheSearchsRowsAreWalkedWhileTheBarWaitsForItsTextAndKeepTheSelection)
{
    pane->setDocument(addDocument(QStringLiteral("Many"), numberedRows(QStringLiteral("a"), 2000)));
    QTRY_VERIFY_WITH_TIMEOUT(!model().isTakingRowsIn(), 5000);
    model().setRowsPerStep(50);
    controller().selectOutlinesWithIDS({u"a1500"_s});
    // Opened, the bar has the rows walked, 50 a turn, in the turns that follow. A search reported
    // before the first of them walks the rows itself: its first rows reach the selected one (row
    // 1,500), which stays selected; the rest come a slice a turn, and the first result is selected
    // once all are in.
    pane->startSearch();
    ASSERT_TRUE(model().isSearchPrepared());
    const quint64 steps = model().rowStepsTaken();
    type(QStringLiteral("a15"));
    // Reported here rather than by the clock, which would also run the walk and every slice.
    pane->searchViewSearchStringChanged(pane->currentSearchView()->searchBar(), u"a15"_s);
    EXPECT_EQ(shownRows().size(), 1500);
    EXPECT_EQ(selectedIDs(), QStringList{u"a1500"_s});
    ASSERT_TRUE(findResults());
    EXPECT_EQ(model().rowStepsTaken() - steps, quint64(500 / 50));
    EXPECT_EQ(shownRows(), numberedRows(QStringLiteral("a"), 2000));
    EXPECT_EQ(model().searchResultsCount(), 111);  // a15, a150 ... a159, a1500 ... a1599
    EXPECT_EQ(selectedIDs(), QStringList{u"a15"_s});

    // Emptied, the field ends the search; its next key has the rows walked again. The search then
    // takes them whole: every row at once, the selection kept, no slice left to take.
    const auto empty = [this] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        press(Qt::Key_Backspace);
        clock.advance(LNSearchView::kReportDelay);
        EXPECT_EQ(searchText(), QString());
        EXPECT_FALSE(model().isSearchPrepared());
    };
    empty();
    controller().selectOutlinesWithIDS({u"a1800"_s});
    type(QStringLiteral("a18"));
    EXPECT_TRUE(model().isSearchPrepared());
    clock.advance(0);
    EXPECT_FALSE(model().isPreparingSearch());
    const quint64 wholeSteps = model().rowStepsTaken();
    pane->searchViewSearchStringChanged(pane->currentSearchView()->searchBar(), u"a18"_s);
    EXPECT_EQ(shownRows().size(), 2000);
    EXPECT_EQ(selectedIDs(), QStringList{u"a1800"_s});
    ASSERT_TRUE(findResults());
    EXPECT_EQ(model().rowStepsTaken(), wholeSteps);
    EXPECT_EQ(model().searchResultsCount(), 111);  // a18, a180 ... a189, a1800 ... a1899
    EXPECT_EQ(selectedIDs(), QStringList{u"a18"_s});

    // The bar closed lets the rows walked go.
    empty();
    type(QStringLiteral("a"));
    EXPECT_TRUE(model().isSearchPrepared());
    press(Qt::Key_Escape);
    EXPECT_FALSE(pane->currentSearchView());
    EXPECT_FALSE(model().isSearchPrepared());
}

TEST_F(EditorPaneTest, SecondSearchClosesTheBarAndLeavesTheFilter)
{
    pane->setDocument(addDocument(QStringLiteral("Find"), {QStringLiteral("apple"), QStringLiteral("banana")}));
    pane->startSearch();
    type(QStringLiteral("app"));
    clock.advance(LNSearchView::kReportDelay);
    pane->startSearch();
    EXPECT_FALSE(pane->currentSearchView());
    EXPECT_EQ(outline()->geometry().top(), 0);
    EXPECT_EQ(searchText(), QStringLiteral("app"));
}

TEST_F(EditorPaneTest, WindowTitleFollowsTheDocument)
{
    const auto document = addDocument(QStringLiteral("Groceries"));
    pane->setDocument(document);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Groceries"));
    document->setTitle(QStringLiteral("Shopping"));
    pane->updateTitle();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Shopping"));
    pane->setDocument(nullptr);
    EXPECT_EQ(window.windowTitle(), BundleAppParameters::appName());
    EXPECT_FALSE(pane->document());
    EXPECT_TRUE(shownRows().isEmpty());
    EXPECT_FALSE(pane->isControlUnlocked());
    EXPECT_EQ(main->take(), QStringList({QStringLiteral("setting Groceries"), QStringLiteral("setting nothing")}));
}

TEST_F(EditorPaneTest, ButtonsUnderTheOutline)
{
    // The sync button shows while a service is enabled and available, as the services report it.
    EXPECT_FALSE(pane->syncControl()->isVisible());
    Journal journal;
    ScriptedService service(QStringLiteral("AWS"), &journal);
    service.setEnabled(true);
    KSSyncManager::instance().setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{&service}));
    const auto serviceStateChanged = [] {
        KSNotificationCenter::defaultCenter().postNotification(QStringLiteral("LNServiceStateChangedNotification"));
    };
    serviceStateChanged();
    EXPECT_TRUE(pane->syncControl()->isVisible());
    service.available = false;
    serviceStateChanged();
    EXPECT_FALSE(pane->syncControl()->isVisible());
    KSSyncManager::instance().setSyncServiceFactory(nullptr);
    pane->setAnimateLoader(true);
    EXPECT_TRUE(pane->syncControl()->syncing());
    pane->setAnimateLoader(false);
    EXPECT_FALSE(pane->syncControl()->syncing());

    pane->arrowButton()->click();
    EXPECT_EQ(main->take(), QStringList(QStringLiteral("showHideManager")));
    EXPECT_EQ(pane->arrowButton()->imageName(), QStringLiteral("back"));
    pane->updateManagerButton(false);
    EXPECT_EQ(pane->arrowButton()->imageName(), QStringLiteral("back1"));
    EXPECT_FALSE(pane->arrowButton()->image().isNull());

    EXPECT_FALSE(pane->newsButton()->isVisible());
    pane->setNewsButtonVisible(true);
    ASSERT_TRUE(pane->newsButton()->isVisible());
    QSignalSpy pressed(pane, &LNEditorViewController::newsButtonPressed);
    pane->newsButton()->click();
    EXPECT_EQ(pressed.size(), 1);
    for (QWidget *button : {static_cast<QWidget *>(pane->arrowButton()), static_cast<QWidget *>(pane->newsButton())})
        EXPECT_GE(button->geometry().top(), pane->height() - 30);
}

TEST_F(EditorPaneTest, Screenshots)
{
    // The rows measured with the fonts they are drawn in.
    pane->editorOutlineView()->setTextMeasurer(KSTextMeasurer::fontMeasurer());
    const auto document = addDocument(QStringLiteral("Trip"), {QStringLiteral("Tickets"), QStringLiteral("Passport"),
                                                              QStringLiteral("Hotel")});
    const auto locked = addDocument(QStringLiteral("Diary"), {QStringLiteral("Dear diary")});
    locked->setPassword(QStringLiteral("4321"));
    pane->setNewsButtonVisible(true);
    Journal journal;
    ScriptedService service(QStringLiteral("AWS"), &journal);
    service.setEnabled(true);
    KSSyncManager::instance().setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{&service}));
    pane->updateSyncControl();
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        const QString suffix = style == KSDesignStyleDark ? QStringLiteral("_dark") : QString();
        pane->setDocument(document);
        pane->setIgnoreEvents(false);  // the locked document of the first round went just now
        controller().selectOutlinesWithIDS({QStringLiteral("Passport")});
        clock.advance(500);
        const QString rows = QStringLiteral("editor_pane") + suffix;
        ReadableScreenshot::expectReadableRows(ReadableScreenshot::expectReadableWindow(&window, rows), &window, rows);
        pane->startSearch();
        type(QStringLiteral("Pass"));
        clock.advance(LNSearchView::kReportDelay);
        const QString search = QStringLiteral("editor_pane_search") + suffix;
        ReadableScreenshot::expectReadableRows(ReadableScreenshot::expectReadableWindow(&window, search), &window,
                                               search);
        pane->currentSearchView()->doneButton()->click();
        pane->setDocument(locked);
        clock.advance(500);
        ReadableScreenshot::expectReadableWindow(&window, QStringLiteral("editor_pane_locked") + suffix);
    }
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
    KSSyncManager::instance().setSyncServiceFactory(nullptr);
}

TEST_F(EditorPaneTest, TheDocumentsDateChangesNoRowButItsSettingsReloadThem)
{
    const auto a = addDocument(QStringLiteral("A"), numberedRows(QStringLiteral("a"), 30));
    pane->setDocument(a);
    LNEditorOutlineView *view = pane->editorOutlineView();
    view->startCellEditing(KSIndexPath{controller().outlineViewRowOfItem(u"a3"_s)}, true);
    ASSERT_TRUE(view->isTitleEditing());
    QSignalSpy resets(table()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(table()->model(), &QAbstractItemModel::dataChanged);

    // Every edit moves the date: the title being typed stays open and no row is touched.
    a->setLastModificationTime(a->lastModificationTime() + 1);
    pane->updateDocumentValue(DMDocument::lastModificationTimeKey().name);
    EXPECT_TRUE(view->isTitleEditing());
    EXPECT_EQ(changes.size(), 0);

    // A new font size shows every row anew, through a reload that ends the edit.
    a->setFontSize(a->fontSize() + 2);
    pane->updateDocumentValue(DMDocument::fontSizeKey().name);
    EXPECT_FALSE(view->isTitleEditing());
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(shownRows(), numberedRows(QStringLiteral("a"), 30));
}

TEST_F(EditorPaneTest, AOneRowChangeInABigOutlineMeasuresNoMoreThanTheRowsInView)
{
    const auto a = addDocument(QStringLiteral("A"), numberedRows(QStringLiteral("a"), 2000));
    // Every row has a note: every row shown has its height measured.
    for (qsizetype row = 0; row < a->context()->totalChildCount(); ++row)
        std::dynamic_pointer_cast<DMDocumentInnerObject>(a->context()->totalChildAtIndex(row))->setNotes(u"A note"_s);
    CountingMeasurer counting;
    pane->editorOutlineView()->setTextMeasurer(counting);
    pane->setDocument(a);
    clock.advance(1000);
    QApplication::processEvents();
    const int shown = counting.measured;
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 200) << "the rows in view, not the 2,000 of the outline";

    counting.measured = 0;
    QSignalSpy resets(table()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(table()->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(table()->model(), &QAbstractItemModel::rowsRemoved);
    model().multipleUpdatesWithBlock([&] {
        std::dynamic_pointer_cast<DMDocumentInnerObject>(a->context()->totalChildAtIndex(4))->setTitle(u"Five"_s);
    });
    clock.advance(1000);
    QApplication::processEvents();
    EXPECT_LE(counting.measured, shown);
    EXPECT_TRUE(resets.isEmpty());
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(shownRows().at(4), u"Five"_s);
    pane->editorOutlineView()->setTextMeasurer(measurer);
}

TEST_F(EditorPaneTest, PastingAThousandLinesAndUndoingLeaveTheTableAsTheOutlineWithItsSelection)
{
    pane->setDocument(addDocument(QStringLiteral("A"), numberedRows(QStringLiteral("a"), 300)));
    clock.advance(1000);
    const QStringList before = tableRowIDs(table());
    controller().selectOutlinesWithIDS({QStringLiteral("a100")});
    QStringList lines;
    for (int line = 0; line < 1000; ++line)
        lines << QStringLiteral("Pasted %1").arg(line);
    auto *data = new QMimeData;
    data->setText(lines.join(QLatin1Char('\n')));
    Pasteboard::setGeneralPasteboard(data);

    {
        KSUndoManager::UserCommandScope command;
        model().paste();
    }
    clock.advance(1000);
    const QStringList pasted = tableRowIDs(table());
    ASSERT_EQ(pasted.size(), 1300);
    QStringList outline;
    for (const KSTreeItemPtr &row : model().allVisibleElementsArray())
        outline << row->ID();
    EXPECT_EQ(pasted, outline);
    EXPECT_EQ(selectedIDs().size(), 1000) << "the pasted rows are selected";

    ASSERT_TRUE(model().canUndo());
    model().undo();
    clock.advance(1000);
    EXPECT_EQ(tableRowIDs(table()), before);
    EXPECT_EQ(selectedIDs(), QStringList({QStringLiteral("a100")}));
}

TEST_F(EditorPaneTest, TheSelectionFollowsEachClickAndKeyWhileTheRowsStayTheSame)
{
    const auto document = addDocument(QStringLiteral("Rows"), numberedRows(QStringLiteral("r"), 5));
    pane->setDocument(document);
    const auto selected = [this] {
        QStringList titles;
        for (const KSTreeItemPtr &item : model().selectedItemsArray())
            titles << std::dynamic_pointer_cast<DMDocumentInnerObject>(item)->title();
        return titles;
    };
    const auto click = [this](int row) {
        const QPoint point = table()->visualRect(table()->model()->index(row, 0)).center();
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, point);
    };
    // Menus and toolbar ask for the selected rows after each change; the next change of the
    // selection alone (no row added or gone) must not find the rows it had before.
    click(1);
    ASSERT_EQ(selected(), QStringList{shownRows().at(1)});
    ASSERT_EQ(pane->editorOutlineView()->currentSelectedRowsArray(), QList<qsizetype>{1});
    click(3);
    EXPECT_EQ(selected(), QStringList{shownRows().at(3)});
    EXPECT_EQ(pane->editorOutlineView()->currentSelectedRowsArray(), QList<qsizetype>{3});
    QTest::keyClick(table(), Qt::Key_Up);
    EXPECT_EQ(selected(), QStringList{shownRows().at(2)});
    EXPECT_EQ(pane->editorOutlineView()->currentSelectedRowsArray(), QList<qsizetype>{2});
}

TEST_F(EditorPaneTest, AnExpandedOutlineIsTakenInInStepsAndAKeyMeanwhileFindsEveryRow)
{
    // 40 expanded groups of 14 rows; the first row of each is open on two more, the second is
    // closed on one that must not show: 680 rows.
    const auto document = addDocument(QStringLiteral("Expanded"), numberedRows(QStringLiteral("g"), 40));
    const auto add = [](const KSTreeItemPtr &parent, const QString &id) {
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setID(id);
        row->setTitle(id);
        parent->addChild(row);
        return row;
    };
    for (qsizetype group = 0; group < document->context()->totalChildCount(); ++group) {
        const KSTreeItemPtr parent = document->context()->totalChildAtIndex(group);
        for (int child = 1; child <= 14; ++child) {
            const auto row = add(parent, parent->ID() + u'.' + QString::number(child));
            if (child <= 2) {
                for (int below = 1; below <= 3 - child; ++below)
                    add(row, row->ID() + u'.' + QString::number(below));
                row->setIsExpanded(child == 1);
            }
        }
        parent->setIsExpanded(true);
    }
    const auto other = addDocument(QStringLiteral("Other"), numberedRows(QStringLiteral("o"), 3));
    model().setRowsPerStep(50);
    const auto tableRows = [this] { return table()->model()->rowCount(); };

    // The first 50 rows at once, the view in step with them; then a slice of 50 per turn.
    const quint64 steps = model().rowStepsTaken();
    pane->setDocument(document);
    EXPECT_TRUE(model().isTakingRowsIn());
    EXPECT_EQ(shownRows().size(), 50);
    EXPECT_EQ(tableRows(), 50);
    for (int turn = 0; turn < 100 && model().isTakingRowsIn(); ++turn) {
        clock.advance(0);
        QApplication::processEvents();
        EXPECT_EQ(tableRows(), shownRows().size());
    }
    ASSERT_FALSE(model().isTakingRowsIn());
    EXPECT_EQ(model().rowStepsTaken() - steps, quint64(680 / 50));
    const QStringList stepped = shownRows();
    QList<qsizetype> levels;
    for (const KSTreeItemPtr &row : model().allVisibleElementsArray())
        levels << row->level();
    EXPECT_EQ(stepped.size(), 680);
    EXPECT_EQ(stepped.mid(0, 5), (QStringList{u"g1"_s, u"g1.1"_s, u"g1.1.1"_s, u"g1.1.2"_s, u"g1.2"_s}));
    EXPECT_FALSE(stepped.contains(u"g1.2.1"_s));
    // A reload in one go shows the same rows.
    model().dataUpdated();
    EXPECT_EQ(shownRows(), stepped);
    QList<qsizetype> reloadedLevels;
    for (const KSTreeItemPtr &row : model().allVisibleElementsArray())
        reloadedLevels << row->level();
    EXPECT_EQ(reloadedLevels, levels);
    EXPECT_EQ(tableRows(), 680);

    // Shown again, End goes to the last row of the outline, not of the rows taken in so far: the
    // rest comes in first.
    pane->setDocument(other);
    pane->setDocument(document);
    ASSERT_TRUE(model().isTakingRowsIn());
    table()->setFocus();
    QTest::keyClick(table(), Qt::Key_End);
    EXPECT_FALSE(model().isTakingRowsIn());
    EXPECT_EQ(shownRows(), stepped);
    EXPECT_EQ(tableRows(), 680);
    EXPECT_EQ(selectedIDs(), QStringList{u"g40.14"_s});

    // Its selection kept for the document, in rows still to come, brings them in when shown.
    pane->setDocument(other);
    pane->setDocument(document);
    EXPECT_FALSE(model().isTakingRowsIn());
    EXPECT_EQ(selectedIDs(), QStringList{u"g40.14"_s});

    // A change of the tree while rows are pending finds them all there too.
    controller().selectOutlinesWithIDS({u"g1"_s});
    pane->setDocument(other);
    pane->setDocument(document);
    ASSERT_TRUE(model().isTakingRowsIn());
    EXPECT_EQ(selectedIDs(), QStringList{u"g1"_s});
    document->context()->totalChildAtIndex(39)->setIsExpanded(false);
    EXPECT_FALSE(model().isTakingRowsIn());
    EXPECT_EQ(shownRows(), stepped.mid(0, 680 - 16));
    EXPECT_EQ(tableRows(), 680 - 16);

    // A menu about to show its items (Edit > Select All picked with the mouse) finds them all too.
    document->context()->totalChildAtIndex(39)->setIsExpanded(true);
    pane->setDocument(other);
    pane->setDocument(document);
    ASSERT_TRUE(model().isTakingRowsIn());
    QMenu menu;
    KSCommandDispatcher::instance().validateItemsWhenShown(&menu);
    emit menu.aboutToShow();
    EXPECT_FALSE(model().isTakingRowsIn());
    EXPECT_EQ(tableRows(), 680);
}
