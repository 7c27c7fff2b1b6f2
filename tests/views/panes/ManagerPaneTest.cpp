#include "ManagerFixture.h"

#include "foundation/design/KSDesignStyleManager.h"
#include "platform/KSSharingService.h"
#include "platform/KSUndoManager.h"
#include "platform/KSWorkspace.h"
#include "support/ReadableScreenshot.h"
#include "views/kit/ShortcutMenuItem.h"
#include "views/outline/KSOutlineItemModel.h"
#include "views/table/KSCellView.h"
#include "views/text/LNTextView.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDragMoveEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class RecordingService : public KSSharingService
{
public:
    RecordingService()
        : KSSharingService(u"Record"_s)
    {
    }
    QStringList shared;
    void performWithItems(const QStringList &items) override { shared << subject() + ": " + items.join('|'); }
};

class RecordingOpener
{
public:
    RecordingOpener()
        : m_previous(KSWorkspace::setURLOpener([this](const QUrl &url) { opened << url; }))
    {
    }
    ~RecordingOpener() { KSWorkspace::setURLOpener(m_previous); }
    QList<QUrl> opened;

private:
    KSWorkspace::URLOpener m_previous;
};

QAbstractButton *buttonTitled(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// A drag of local files that entered the tree's table; whether a movement at the point is taken.
bool filesDragAccepted(QWidget *viewport, const QMimeData *data, const QPoint &point)
{
    QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(point, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    return move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
}

}  // namespace

// The confirmation is window-modal over the tree's window; Cancel deletes nothing, Yes deletes the
// selected rows and, as the open document went with them, closes it (the row that takes its place
// opens next).
TEST_F(ManagerPaneTest, DeleteAsksFirstAndOnlyYesDeletes)
{
    addStandardTree();
    openDocument(u"Budget"_s);
    const auto budget = document(u"Budget"_s);
    for (const QString &answer : {u"Cancel"_s, u"Yes"_s}) {
        pane->deleteSelected();
        QMessageBox *box = controller()->deleteConfirmation();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), u"Are you sure you want to delete the selected outlines?"_s);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->parentWidget(), &window);
        // A second request while the question is open asks nothing more.
        pane->deleteSelected();
        EXPECT_EQ(controller()->deleteConfirmation(), box);
        QAbstractButton *button = buttonTitled(box, answer);
        ASSERT_TRUE(button);
        button->click();
        settle();
        EXPECT_FALSE(controller()->deleteConfirmation());
        if (answer == u"Cancel") {
            EXPECT_TRUE(document(u"Budget"_s));
            EXPECT_TRUE(recorder.take().isEmpty());
        }
    }
    EXPECT_FALSE(document(u"Budget"_s));
    EXPECT_NE(recorder.open, budget);
    EXPECT_EQ(recorder.take(), QStringList({u"removed"_s, u"close"_s, u"open Ideas"_s}));
}

// The open document goes from the editor when its row goes, when a folder holding it goes, and
// when it goes among several rows; other rows going leave it open (the row that takes their place
// is selected and opens next).
TEST_F(ManagerPaneTest, DeletingTheOpenDocumentItsFolderOrSeveralRowsClosesIt)
{
    const struct
    {
        QStringList selected;
        bool closes;
    } cases[] = {
        {{u"Plan"_s}, true},
        {{u"Work"_s}, true},
        {{u"Plan"_s, u"Ideas"_s}, true},
        {{u"Budget"_s, u"Ideas"_s}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selected.join(',').toStdString());
        addStandardTree();
        openDocument(u"Plan"_s);
        const auto plan = recorder.open;
        select(c.selected);
        recorder.take();
        pane->deleteSelected();
        ASSERT_TRUE(controller()->deleteConfirmation());
        buttonTitled(controller()->deleteConfirmation(), u"Yes"_s)->click();
        settle();
        for (const QString &title : c.selected)
            EXPECT_FALSE(item(title)) << title.toStdString();
        const QStringList heard = recorder.take();
        EXPECT_EQ(heard.contains(u"close"_s), c.closes) << heard.join(" / ").toStdString();
        if (c.closes) {
            EXPECT_NE(recorder.open, plan);
        }
        // The next case starts from an empty list.
        for (const KSTreeItemPtr &top : store->data()->childItems())
            model()->removeItem(top);
        settle();
        ASSERT_EQ(model()->totalItemsCount(), 0);
        recorder.open.reset();
        recorder.take();
    }
}

// A copy comes right after the document, and its title is edited at once as a new row's; a
// folder is not copied and nothing is edited.
TEST_F(ManagerPaneTest, DuplicateEditsTheCopysTitle)
{
    addStandardTree();
    openDocument(u"Budget"_s);
    ASSERT_TRUE(pane->canDuplicate());
    pane->duplicateSelected();
    const qsizetype copyRow = rowOf(u"Budget"_s) + 1;
    ASSERT_EQ(FileManagerFixture::titleOf(model()->itemAtIndex(copyRow)), u"Budget (copy)"_s);
    KSCellView *cell = tree()->editingCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->ID(), model()->itemAtIndex(copyRow)->ID());

    LNTextView *title = cell->titleView();
    title->selectAll();
    QTest::keyClicks(title, u"Budget 2027"_s);
    QTest::keyClick(title, Qt::Key_Return);
    settle();
    EXPECT_FALSE(tree()->editingCell());
    EXPECT_TRUE(document(u"Budget 2027"_s));
    EXPECT_TRUE(recorder.take().contains(u"title edited"_s));

    const qsizetype rows = model()->totalItemsCount();
    controller()->duplicateDocument(item(u"Work"_s)->ID());
    controller()->duplicateDocument(u"no such row"_s);
    EXPECT_EQ(model()->totalItemsCount(), rows);
    EXPECT_FALSE(tree()->editingCell());
}

// While the search field holds text, the rows neither move nor take dropped files; once it is
// empty a dropped outline file is imported between the rows and its source stays.
TEST_F(ManagerPaneTest, FilteredTreeRefusesMovesAndDrops)
{
    addStandardTree();
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Imported.opml"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<?xml version="1.0"?><opml version="2.0"><head><title>Imported</title></head>)"
                   R"(<body><outline text="one"/></body></opml>)");
    }
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(path)});
    QWidget *viewport = tree()->tableView()->viewport();
    const auto betweenRows = [&] {
        auto *rows = static_cast<KSOutlineItemModel *>(tree()->tableView()->model());
        const QRect row = tree()->tableView()->visualRect(rows->indexForID(item(u"Budget"_s)->ID()));
        return row.topLeft() + QPoint(40, 1);
    };

    select({u"Budget"_s});
    search(u"Bud"_s);
    EXPECT_EQ(shownTitles(), QStringList{u"Budget"_s});
    for (const KSOutlineMoveDirection direction : {KSOutlineMoveDirectionUp, KSOutlineMoveDirectionDown,
                                                    KSOutlineMoveDirectionIncreaseIndent,
                                                    KSOutlineMoveDirectionDecreaseIndent})
        EXPECT_FALSE(controller()->canMoveItemInDirection(direction)) << direction;
    EXPECT_FALSE(filesDragAccepted(viewport, &files, betweenRows()));

    search(QString());
    EXPECT_TRUE(controller()->canMoveItemInDirection(KSOutlineMoveDirectionUp));
    ASSERT_TRUE(filesDragAccepted(viewport, &files, betweenRows()));
    QDropEvent drop(betweenRows(), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    FileManagerFixture::drain();
    settle();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(store->data()->childItems().size(), 4);
}

// Adding from the window empties the search field first, so the new row shows among all rows; the
// row menu's "New Outline" leaves the field as it is.
TEST_F(ManagerPaneTest, AddingWhileSearchingEmptiesTheField)
{
    addStandardTree();
    search(u"Ide"_s);
    ASSERT_EQ(shownTitles(), QStringList{u"Ideas"_s});
    pane->addItem();
    EXPECT_TRUE(pane->searchView()->textField()->text().isEmpty());
    EXPECT_TRUE(pane->wasAddedNewItem());
    ASSERT_TRUE(tree()->editingCell());
    const KSTreeItemPtr added = model()->itemById(tree()->editingCell()->ID());
    ASSERT_TRUE(std::dynamic_pointer_cast<DMDocument>(added));
    settle();
    EXPECT_TRUE(pane->isSearchEmpty());
    EXPECT_EQ(model()->totalItemsCount(), 6);

    search(u"Ide"_s);
    settle(200);
    controller()->fileManagerOutlineViewAddNewItemGroup(true);
    EXPECT_EQ(pane->searchView()->textField()->text(), u"Ide"_s);
}

// After a start the document open at the last quit is selected and opened once the first load
// ends; a stored folder ID is only selected, and a document still downloading is not opened.
TEST_F(ManagerPaneTest, ReopensTheLastDocumentAfterTheFirstLoad)
{
    addStandardTree();
    const struct
    {
        QString title;
        bool downloading;
        QStringList heard;
    } cases[] = {
        {u"Plan"_s, false, {u"open Plan"_s}},
        {u"Work"_s, false, {}},
        {u"Notes"_s, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        DMSettingsForDevice::setOpenedDocumentID(item(c.title)->ID());
        restartWithoutLoading();
        if (c.downloading) {
            FileManagerFixture::load(*store);
            settle();
            recorder.take();
            std::dynamic_pointer_cast<KSDocumentInfo>(item(c.title))->setIsDownloading(true);
            pane->fileManagerDidFinishFirstLoading(controller());
        } else {
            FileManagerFixture::load(*store);
        }
        settle();
        EXPECT_EQ(selectedTitles(), QStringList{c.title});
        EXPECT_EQ(recorder.take(), c.heard);
    }
}

// The window hears of changes to the open document and to the folders holding it; changes to
// other rows it does not hear.
TEST_F(ManagerPaneTest, TheOpenDocumentsChangesReachTheWindow)
{
    addStandardTree();
    openDocument(u"Plan"_s);
    const auto plan = document(u"Plan"_s);
    const auto work = std::dynamic_pointer_cast<DMFolder>(item(u"Work"_s));
    const struct
    {
        std::function<void()> change;
        QStringList heard;
    } cases[] = {
        {[&] { work->setTitle(u"Office"_s); }, {u"rename"_s}},
        {[&] { plan->setReadOnly(true); }, {u"read-only"_s}},
        {[&] { plan->setFontSize(20); }, {u"option fontSize"_s}},
        {[&] { document(u"Budget"_s)->setTitle(u"Money"_s); }, {}},
        {[&] { plan->setPassword(u"1234"_s); }, {u"option password"_s}},
        {[&] { plan->setIsUnLocked(true); }, {}},
        {[&] { plan->setIsUnLocked(false); }, {u"lock Plan"_s}},
    };
    for (const auto &c : cases) {
        c.change();
        settle();
        EXPECT_EQ(recorder.take(), c.heard);
    }
    // Selecting a folder opens nothing.
    select({u"Office"_s});
    EXPECT_TRUE(recorder.take().isEmpty());
}

// Mail hands the workspace one mailto link whose subject is the whole title, "&" and "=" included,
// and whose body holds the rows; a locked document is neither mailed nor shared.
TEST_F(ManagerPaneTest, MailAndShareRefuseALockedDocument)
{
    addStandardTree();
    const auto plan = document(u"Plan"_s);
    plan->setTitle(u"R&D = plan?"_s);
    RecordingOpener opener;
    RecordingService service;

    pane->sendDocumentByIDToMail(plan->ID());
    ASSERT_EQ(opener.opened.size(), 1);
    const QUrl link = opener.opened.takeFirst();
    EXPECT_EQ(link.scheme(), u"mailto"_s);
    const QUrlQuery query(link);
    EXPECT_EQ(query.queryItemValue(u"Subject"_s, QUrl::FullyDecoded), u"R&D = plan?"_s);
    const QString body = query.queryItemValue(u"body"_s, QUrl::FullyDecoded);
    EXPECT_TRUE(body.contains(u"first"_s) && body.contains(u"second"_s)) << body.toStdString();
    controller()->shareDocument(plan->ID(), &service);
    ASSERT_EQ(service.shared.size(), 1);
    EXPECT_TRUE(service.shared.takeFirst().startsWith(u"R&D = plan?: "_s));

    plan->setPassword(u"1234"_s);
    plan->setIsUnLocked(false);
    pane->sendDocumentByIDToMail(plan->ID());
    controller()->shareDocument(plan->ID(), &service);
    controller()->sendDocumentByIDToMail(item(u"Work"_s)->ID());
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(service.shared.isEmpty());
}

// Cut and paste move documents and folders (Copy stays off here): the rows cut stay until the
// paste, which puts them first into the current folder as one undo step; a folder never goes
// into itself, and anything else put on the clipboard cancels the cut.
TEST_F(ManagerPaneTest, CutAndPasteMoveRowsAndCopyStaysOff)
{
    addStandardTree();
    const auto enabled = [this](const QString &identifier) {
        ShortcutMenuItem menuItem(identifier, identifier);
        return pane->validateMenuItem(&menuItem);
    };
    select({u"Budget"_s, u"Ideas"_s});
    EXPECT_FALSE(enabled(u"Copy"_s));
    EXPECT_FALSE(enabled(u"Paste"_s));
    EXPECT_TRUE(enabled(u"Delete"_s));
    ASSERT_TRUE(enabled(u"Cut"_s));
    controller()->cutSelectedItems();
    EXPECT_EQ(shownTitles(), (QStringList{u"Work"_s, u"Plan"_s, u"Notes"_s, u"Budget"_s, u"Ideas"_s}));

    select({u"Work"_s});
    ASSERT_TRUE(enabled(u"Paste"_s));
    {
        KSUndoManager::UserCommandScope command;
        controller()->paste();
    }
    settle();
    EXPECT_EQ(shownTitles(), (QStringList{u"Work"_s, u"Budget"_s, u"Ideas"_s, u"Plan"_s, u"Notes"_s}));
    EXPECT_EQ(selectedTitles(), (QStringList{u"Budget"_s, u"Ideas"_s}));
    EXPECT_FALSE(enabled(u"Paste"_s)) << "the rows move once";

    select({u"Work"_s});
    controller()->cutSelectedItems();
    select({u"Plan"_s});
    EXPECT_FALSE(enabled(u"Paste"_s)) << "not into itself";
    select({u"Budget"_s});
    controller()->cutSelectedItems();
    QGuiApplication::clipboard()->setText(u"something else"_s);
    select({u"Work"_s});
    EXPECT_FALSE(enabled(u"Paste"_s)) << "the cut is gone from the clipboard";

    model()->undo();
    settle();
    EXPECT_EQ(shownTitles(), (QStringList{u"Work"_s, u"Plan"_s, u"Notes"_s, u"Budget"_s, u"Ideas"_s}));
}

// The tree's own rows move by dragging: onto a folder first into it, between rows there, each drop
// one step of the list's undo, written by the store; onto a document or into itself nothing moves.
TEST_F(ManagerPaneTest, DraggedRowsMoveOntoFoldersAndBetweenRows)
{
    addStandardTree();
    QWidget *viewport = tree()->tableView()->viewport();
    const auto rowRect = [this](const QString &title) {
        auto *rows = static_cast<KSOutlineItemModel *>(tree()->tableView()->model());
        return tree()->tableView()->visualRect(rows->indexForID(item(title)->ID()));
    };
    // Drags the selected rows of the titles to the point; whether the drop was taken.
    const auto drag = [&](const QStringList &titles, const QPoint &point) {
        select(titles);
        std::unique_ptr<QMimeData> data(tree()->mimeDataForDragOfItemIDs(tree()->rootSelectedItemsIDS()));
        QDragEnterEvent enter(point, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(point, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        if (!move.isAccepted() || move.dropAction() != Qt::MoveAction)
            return false;
        KSUndoManager::UserCommandScope command;
        QDropEvent drop(point, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    };
    const QStringList before{u"Work"_s, u"Plan"_s, u"Notes"_s, u"Budget"_s, u"Ideas"_s};

    EXPECT_TRUE(drag({u"Budget"_s}, rowRect(u"Work"_s).center()));
    settle();
    EXPECT_EQ(shownTitles(), (QStringList{u"Work"_s, u"Budget"_s, u"Plan"_s, u"Notes"_s, u"Ideas"_s}));
    EXPECT_EQ(selectedTitles(), QStringList{u"Budget"_s});
    EXPECT_TRUE(drag({u"Work"_s}, rowRect(u"Ideas"_s).bottomLeft() + QPoint(40, -1)));
    settle();
    const QStringList moved{u"Ideas"_s, u"Work"_s, u"Budget"_s, u"Plan"_s, u"Notes"_s};
    EXPECT_EQ(shownTitles(), moved);
    EXPECT_FALSE(drag({u"Ideas"_s}, rowRect(u"Plan"_s).center())) << "onto a document";
    EXPECT_FALSE(drag({u"Work"_s}, rowRect(u"Work"_s).center())) << "into itself";
    EXPECT_FALSE(drag({u"Work"_s}, rowRect(u"Plan"_s).topLeft() + QPoint(40, 1))) << "between its own rows";

    model()->undo();
    settle();
    EXPECT_EQ(shownTitles(), (QStringList{u"Work"_s, u"Budget"_s, u"Plan"_s, u"Notes"_s, u"Ideas"_s}));
    model()->undo();
    settle();
    EXPECT_EQ(shownTitles(), before);

    // Redone and written: the next start finds the tree as it was left.
    model()->redo();
    model()->redo();
    settle();
    restartWithoutLoading();
    FileManagerFixture::load(*store);
    settle();
    EXPECT_EQ(FileManagerFixture::titleOf(item(u"Budget"_s)->parent()), u"Work"_s);
    EXPECT_EQ(FileManagerFixture::titleOf(store->data()->childItems().first()), u"Ideas"_s);
}

// The search field keeps 10 pixels from each side and hides when the pane is narrower than 100.
TEST_F(ManagerPaneTest, SearchFieldFollowsTheWidth)
{
    const struct
    {
        int paneWidth;
        bool shown;
        int fieldWidth;
    } cases[] = {{300, true, 280}, {99, false, 80}, {100, true, 80}, {60, false, 80}, {180, true, 160}};
    for (const auto &c : cases) {
        pane->resize(c.paneWidth, 400);
        const QRect field = pane->searchView()->geometry();
        EXPECT_EQ(pane->searchView()->isVisible(), c.shown) << c.paneWidth;
        EXPECT_EQ(field.x(), 10) << c.paneWidth;
        EXPECT_EQ(field.width(), c.fieldWidth) << c.paneWidth;
        EXPECT_EQ(tree()->geometry(), QRect(0, 30, c.paneWidth, 370)) << c.paneWidth;
    }
}

// What a person sees while dragging a document onto a folder: the dragged row under the pointer and
// the folder framed as where it goes.
TEST_F(ManagerPaneTest, ADragInProgressShowsTheRowAndWhereItGoes)
{
    addStandardTree();
    select({u"Budget"_s});
    QWidget *viewport = tree()->tableView()->viewport();
    auto *rows = static_cast<KSOutlineItemModel *>(tree()->tableView()->model());
    const QRect budget = tree()->tableView()->visualRect(rows->indexForID(item(u"Budget"_s)->ID()));
    const QRect work = tree()->tableView()->visualRect(rows->indexForID(item(u"Work"_s)->ID()));
    QTest::mousePress(viewport, Qt::LeftButton, {}, budget.center());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, budget.center());
    QPoint hotSpot;
    const QPixmap picture = tree()->dragPixmapOfItemIDs({item(u"Budget"_s)->ID()}, &hotSpot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(viewport->width(), budget.height()));
    EXPECT_EQ(hotSpot.y(), budget.center().y() - budget.top()) << "held where the press took the row";

    std::unique_ptr<QMimeData> data(tree()->mimeDataForDragOfItemIDs({item(u"Budget"_s)->ID()}));
    const QPoint pointer = work.center();
    QDragEnterEvent enter(pointer, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(pointer, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    ASSERT_EQ(move.dropAction(), Qt::MoveAction);

    QPixmap shot = window.grab();
    const QImage frame = shot.toImage();
    const QPoint corner = viewport->mapTo(&window, work.topLeft() + QPoint(work.width() / 2, 1));
    EXPECT_EQ(frame.pixelColor(corner), tree()->tableView()->palette().color(QPalette::Highlight))
        << "the folder is framed";
    QPainter painter(&shot);
    painter.drawPixmap(viewport->mapTo(&window, pointer - hotSpot), picture);
    painter.end();
    const QString folder = QStringLiteral(LINTAVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + u"/manager-pane-drag.png"_s));
    QDragLeaveEvent leave;
    QApplication::sendEvent(viewport, &leave);
}

TEST_F(ManagerPaneTest, ScreenshotsInBothStyles)
{
    addStandardTree();
    document(u"Ideas"_s)->setPassword(u"1234"_s);
    openDocument(u"Plan"_s);
    pane->setIsActive(true);
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        settle();
        const QString name = style == KSDesignStyleDark ? u"manager-pane-dark"_s : u"manager-pane-light"_s;
        ReadableScreenshot::expectReadableRows(ReadableScreenshot::expectReadableWindow(&window, name), &window, name);
    }
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}

// The sync manager's news reach the window's sync delegate; the list knows no error to pass on.
TEST_F(ManagerPaneTest, SyncNewsReachTheWindow)
{
    model()->syncStarted();
    model()->syncFailed();
    model()->syncEnded();
    EXPECT_EQ(recorder.take(), QStringList({u"sync started"_s, u"sync ended"_s, u"sync ended"_s}));
}

// "Search" puts the focus into the search field, and a second "Search" takes it back to the rows.
TEST_F(ManagerPaneTest, SecondSearchReturnsToTheRows)
{
    addStandardTree();
    ShortcutMenuItem search(u"Search"_s, u"Search"_s);
    pane->handleShortCut(&search);
    EXPECT_TRUE(pane->searchView()->textField()->hasFocus());
    EXPECT_TRUE(pane->isSearching());
    pane->handleShortCut(&search);
    EXPECT_TRUE(tree()->tableView()->hasFocus());
    EXPECT_FALSE(pane->isSearching());
}
