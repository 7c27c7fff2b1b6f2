// The documents list model against the real store on the test's documents folder: its wiring, the
// first load, where new rows go, duplicates, deletion and its undo, the routing of changes to the
// editor or the list's own history, loads that touch the open document, the cloudFolder switch, the
// notifications it posts and observes, and the import of OPML files.
#include "FileManagerFixture.h"
#include "editor/EditorFixture.h"
#include "sync/SyncTestSupport.h"

#include "model/document/DMAppSettings.h"
#include "platform/KSNotificationCenter.h"
#include "store/KSDocInfoArch.h"
#include "platform/KSUndoManager.h"
#include "sync/KSSyncManager.h"

#include <QTemporaryDir>

using namespace FileManagerFixture;
using namespace Qt::StringLiterals;

namespace {

// Counts the notifications of one name while it lives.
class NotificationCounter
{
public:
    // The tests act on LNFileManagerViewModel through its own calls or by emitting the store's
    // signals, and judge the outcome by the store's tree, the files on disk and the lines written
    // by the recording controller and editor. Taking those lines also empties the record, so an
    // expectation covers just what was heard since the previous take. Changes meant to become an
    // undo step run inside a UserCommandScope, and the file thread is drained before files are
    // looked for. Tests about the time before the first load build their own store and model,
    // because the fixture has already loaded once. Rows and index paths are numbered from 0.
    explicit NotificationCounter(const QString &name)
    {
        KSNotificationCenter::defaultCenter().addObserver(this, name, [this](const KSNotification &) { ++count; });
    }
    // The observer's block holds this, so it has to be unregistered before the counter is gone; a
    // later post would otherwise write to a dead object.
    ~NotificationCounter() { KSNotificationCenter::defaultCenter().removeObserver(this); }
    int count = 0;
};

// An item without a title contributes an empty string, so the result has as many entries as items.
QStringList titleList(const KSTreeItemList &items)
{
    QStringList result;
    for (const KSTreeItemPtr &item : items)
        result << titleOf(item);
    return result;
}

}  // namespace

TEST(LNFileManagerViewModelFilterTest, TellsTheStoresFilesFromOthers)
{
    const QString id = u"0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0"_s;
    ASSERT_EQ(id.size(), 36);
    // The folder part does not matter, the file name does: a known name in its exact case, or an
    // ID of 36 characters. The first 32 characters plus ".lnd" also make 36, which shows that the
    // length alone does not decide.
    const struct
    {
        QString path;
        bool accepted;
    } cases[] = {
        {"/docs/" + id, true},
        {id, true},
        {"/docs/.app.settings", true},
        {"/docs/struct", true},
        {"/docs/" + id.left(32) + ".lnd", false},  // 36 characters with an extension
        {"/docs/" + id.left(35), false},
        {"/docs/" + id + "7", false},
        {"/docs/struct.xml", false},
        {"/docs/Struct", false},
        {"/docs/.App.settings", false},
        {"/docs/", false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LNFileManagerViewModel::isStoreFile(c.path), c.accepted) << c.path.toStdString();
}

TEST_F(FileManagerTest, WiresTheStoreAndTheSyncManagerAndUndoesItWhenGone)
{
    // The model has several base classes, so its address as a notifier can differ from its own;
    // the cast makes both sides the same kind of pointer.
    EXPECT_EQ(store->treeListener().get(), static_cast<KSTreeItemEventsNotifier *>(model.get()));
    EXPECT_EQ(store->documentFactory(), LNFileManagerViewModel::documentFactory());
    ASSERT_TRUE(store->ftValidationBlock());
    EXPECT_TRUE(store->ftValidationBlock()(u"/x/struct"_s));
    EXPECT_TRUE(KSSyncManager::instance().delegates().contains(model.get()));
    EXPECT_EQ(model->taskTree(), store->data());

    // Kept as a bare address to look up in the delegates list; it must not be dereferenced once
    // the model is reset.
    const KSSyncManagerDelegate *observer = model.get();
    model.reset();
    EXPECT_EQ(store->treeListener(), nullptr);
    emit store->dataDidLoad({});  // heard by nobody
    EXPECT_FALSE(KSSyncManager::instance().delegates().contains(observer));
}

TEST(LNFileManagerViewModelLoadTest, TheFirstLoadIsAnnouncedOnceWhateverTheNumberOfLoads)
{
    auto store = makeStore();
    RecordingListDelegate view;
    // Declared after the store and the view, the model is destroyed before both, which it refers
    // to.
    LNFileManagerViewModel model(&view, *store);
    KSNotificationCenter::defaultCenter().addObserver(&view, LNFileManagerViewModel::DidFinishLoadingNotification,
                                                      [&](const KSNotification &) { view.lines << "notification"; });
    for (int i = 0; i < 3; ++i)
        load(*store);
    KSNotificationCenter::defaultCenter().removeObserver(&view);
    // The filter is case-sensitive and drops the update and selection lines. Three loads leave one
    // line of each kind, with the notification after the controller's last message.
    EXPECT_EQ(view.lines.filter(QRegularExpression("Load|notification")),
              (QStringList{"willLoadDocuments", "didFinishFirstLoading", "didFinishLoadDocuments", "notification"}));
}

TEST_F(FileManagerTest, NewDocumentsAndFoldersGoAfterADocumentOrFirstIntoAFolder)
{
    const auto settings = std::dynamic_pointer_cast<DMAppSettings>(store->appSettings());
    ASSERT_TRUE(settings);
    // The values are set before anything is added, so that the documents made below can be seen to
    // take their font size and numbering style from the settings.
    settings->setFontSize(22);
    settings->setNumerationStyle(2);

    // Rows: Closed 0 (collapsed, Inner inside), Open 1 (expanded, empty), Doc 2, Last 3.
    const auto closed = add(true, "Closed", {0});
    add(false, "Inner", {0, 0});
    // Collapsing it hides Inner, so Closed takes one row and Open is row 1.
    closed->setIsExpanded(false);
    const auto open = add(true, "Open", {1});
    add(false, "Doc", {2});
    add(false, "Last", {3});
    model->dataUpdated();
    ASSERT_EQ(titleList(model->allVisibleElementsArray()), (QStringList{"Closed", "Open", "Doc", "Last"}));

    // A folder takes the new node at index 0, a document puts it at its own index plus one: Doc is
    // at 2, so the new one gets 3. Without a current row it goes to the front of the root.
    const struct
    {
        qsizetype currentRow;
        bool folder;
        QString parent;  // the title of the new node's parent ("" for the root)
        qsizetype index;
    } cases[] = {
        {KSNotFound, false, "", 0},
        {0, false, "Closed", 0},  // first inside, collapsed or not
        {1, true, "Open", 0},
        {2, false, "", 3},        // right after the document
        {3, true, "", 4},
    };
    for (const auto &c : cases) {
        // Names the case in failure messages; KSNotFound is handled apart because there is no item
        // to ask for a title.
        const QString current = c.currentRow == KSNotFound ? u"none"_s : titleOf(model->itemAtIndex(c.currentRow));
        view.currentRow = c.currentRow;
        const KSTreeItemPtr made = c.folder ? model->addGroup() : model->addItem();
        ASSERT_TRUE(made) << current.toStdString();
        const KSTreeItemPtr parent = made->parent();
        EXPECT_EQ(parent == store->data() ? QString() : titleOf(parent), c.parent) << current.toStdString();
        EXPECT_EQ(parent->totalIndexOfChild(*made), c.index) << current.toStdString();
        EXPECT_TRUE(made->modified());
        if (c.folder) {
            EXPECT_TRUE(std::dynamic_pointer_cast<DMFolder>(made));
            EXPECT_EQ(titleOf(made), QString());
        } else {
            const auto doc = std::dynamic_pointer_cast<DMDocument>(made);
            ASSERT_TRUE(doc);
            EXPECT_EQ(doc->fontSize(), 22);
            EXPECT_EQ(doc->numerationStyle(), 2);
        }
        // Takes the new node out again, since the rows and indexes of the following cases count on
        // the four original nodes.
        made->deleteFromParent();
        model->dataUpdated();
    }
    // Adding inside a folder must not change whether it is expanded.
    EXPECT_FALSE(closed->isExpanded());
    EXPECT_TRUE(open->isExpanded());
}

TEST_F(FileManagerTest, DuplicateCopiesADocumentRightAfterItWithNewIDsAndNoEvernoteLink)
{
    const auto folder = add(true, "Folder", {0});
    add(false, "Hidden", {0, 0});
    const auto source = std::dynamic_pointer_cast<DMDocument>(add(false, "Plan", {0, 1}, {"R1", "R1/R2", "R1/R2/R3"}));
    add(false, "Next", {0, 2});
    source->setEvernoteGUID(u"guid-1"_s);
    source->setUpdatedInEvernote(42);
    // Hidden stays at raw index 0, so Plan is raw index 1 but the first visible child. The copy
    // belongs at raw index 2; a position counted on visible children would give 1 and put it
    // before Plan.
    folder->totalChildAtIndex(0)->setIsHidden(true);  // raw position and row differ
    model->dataUpdated();
    save(*store);

    view.currentRow = model->indexOfItem(folder);
    EXPECT_FALSE(model->canDuplicate());
    // Called in spite of canDuplicate being false: the call itself has to leave the tree alone,
    // not just the button that depends on the answer.
    model->duplicateSelected();
    EXPECT_EQ(folder->parent()->totalChildCount(), 1);

    view.currentRow = rowOf(source);
    ASSERT_TRUE(model->canDuplicate());
    model->duplicateSelected();
    ASSERT_EQ(folder->totalChildCount(), 4);
    EXPECT_EQ(titleList(folder->childItems()), (QStringList{"Hidden", "Plan", "Plan (copy)", "Next"}));
    const auto copy = std::dynamic_pointer_cast<DMDocument>(folder->totalChildAtIndex(2));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->ID(), source->ID());
    // The path follows from the copy's own new ID, so saving it cannot overwrite the source's
    // file.
    EXPECT_EQ(copy->path(), QDir(store->documentsFolder()).filePath(copy->ID()));
    EXPECT_TRUE(copy->modified());
    // A copy that kept the GUID and the update number would stand for the same remote note as its
    // source.
    EXPECT_EQ(copy->evernoteGUID(), QString());
    EXPECT_EQ(copy->updatedInEvernote(), 0);
    const KSTreeItemList copiedRows = copy->context()->allElementsArray();
    ASSERT_EQ(copiedRows.size(), 4);  // the root row and three rows below it
    // The root row is checked too: each row of the copy needs an ID that the source does not use,
    // not just the titled ones.
    for (const KSTreeItemPtr &row : copiedRows)
        EXPECT_FALSE(source->context()->itemByID(row->ID())) << row->ID().toStdString();
    EXPECT_EQ(titleList(copy->context()->allElementsArrayWithRoot(false)), (QStringList{"R1", "R2", "R3"}));

    // The next save writes the copy as a file of its own.
    save(*store);
    EXPECT_TRUE(QFileInfo::exists(copy->path()));
}

TEST_F(FileManagerTest, UndoingTheDeletionOfAFolderWritesItsDocumentsAgainWhole)
{
    const auto folder = add(true, "Folder", {0});
    const auto first = add(false, "First", {0, 0}, {"A", "A/B"});
    const auto second = add(false, "Second", {0, 1}, {"C"});
    save(*store);
    // Taken as plain strings, because after the restart the nodes have to be found again in the
    // new store; the old pointers belong to the previous one.
    const QString folderID = folder->ID();
    const QStringList paths{first->path(), second->path()};
    ASSERT_TRUE(QFileInfo::exists(paths[0]) && QFileInfo::exists(paths[1]));

    // As after a restart: the documents' content is not read until it is needed.
    restart();
    // At this point the rows exist only in the files. The undo below can bring back A, B and C
    // only if the deletion keeps the content before the files go.
    ASSERT_FALSE(std::dynamic_pointer_cast<DMDocument>(store->docByID(first->ID()))->isContentLoaded());

    // The removal works on the selected rows, which the model asks the view for, and not on
    // currentRow.
    view.selectedRows = {model->indexOfItem(store->docByID(folderID))};
    {
        // The scope makes the removal one user command, so that a single undo restores the folder
        // with both documents.
        KSUndoManager::UserCommandScope command;
        model->removeSelected();
    }
    EXPECT_FALSE(store->docByID(folderID));
    // The files are looked for after a finished save pass, both here and after the undo, since the
    // file work is done on another thread.
    save(*store);
    EXPECT_FALSE(QFileInfo::exists(paths[0]) || QFileInfo::exists(paths[1]));

    ASSERT_TRUE(model->canUndo());
    model->undo();
    EXPECT_TRUE(store->docByID(folderID));
    save(*store);
    EXPECT_TRUE(QFileInfo::exists(paths[0]) && QFileInfo::exists(paths[1]));

    // A second restart makes the checks read what was written to disk instead of what the undo
    // left in memory.
    restart();
    const auto reloaded = std::dynamic_pointer_cast<DMDocument>(store->docByID(first->ID()));
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(titleOf(reloaded->parent()), "Folder");
    ASSERT_TRUE(reloaded->loadContent());
    EXPECT_EQ(titleList(reloaded->context()->allElementsArrayWithRoot(false)), (QStringList{"A", "B"}));
    const auto other = std::dynamic_pointer_cast<DMDocument>(store->docByID(second->ID()));
    ASSERT_TRUE(other && other->loadContent());
    EXPECT_EQ(titleList(other->context()->allElementsArrayWithRoot(false)), (QStringList{"C"}));
}

// Undoing the addition of a document takes its file away as a deletion does: to the Trash, under
// its title (a new one has the default title). Redoing brings the document back, and the next
// save writes its file again; a move undone leaves every file where it is.
TEST_F(FileManagerTest, UndoingANewDocumentMovesItsFileToTheTrash)
{
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash/files/"_s;
    // Starting without the folder lets the checks below tell "nothing was trashed" (no folder)
    // from "exactly this file was trashed" (one entry).
    QDir(trash).removeRecursively();
    const auto folder = add(true, "Folder", {0});
    std::shared_ptr<DMDocument> document;
    {
        KSUndoManager::UserCommandScope command;
        document = std::dynamic_pointer_cast<DMDocument>(model->addItemAtIndexPath({1}));
        ASSERT_TRUE(document);
    }
    save(*store);
    const QString path = document->path();
    ASSERT_TRUE(QFileInfo::exists(path));

    // A move, undone: nothing goes to the Trash.
    {
        KSUndoManager::UserCommandScope command;
        // Names the moved document by ID, the folder it goes into and the index there.
        KSOutlineViewReorderHelperObject reorder{{document->ID()}, folder->ID(), 0};
        model->reorderUsingHelperObject(reorder);
    }
    // The move is the latest step, so this undo takes back the move and leaves the addition for
    // the next one.
    model->undo();
    // Without waiting, a removal still queued on the file thread would go unnoticed by the two
    // checks that follow.
    drain();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(trash));

    model->undo();
    EXPECT_FALSE(store->docByID(document->ID()));
    drain();
    EXPECT_FALSE(QFileInfo::exists(path));
    // In the Trash the file bears the document's title with an extension, unlike in the store,
    // where its name is the ID.
    EXPECT_EQ(QDir(trash).entryList(QDir::Files), QStringList{document->defaultTitle() + u".lnd"_s});

    model->redo();
    // Redo returns the very same object, so pointers held to the document stay valid.
    EXPECT_EQ(store->docByID(document->ID()), document);
    save(*store);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(FileManagerTest, RowChangesGoToTheEditorAndDocumentChangesToTheListsHistory)
{
    const auto doc = std::dynamic_pointer_cast<DMDocument>(add(false, "Doc", {0}, {"Row"}));
    // The test's editor listens at the document itself, where it hears both kinds of change; which
    // of them the list also records is told by model->canUndo().
    doc->addListener(&editor);
    const auto row = std::static_pointer_cast<DMDocumentInnerObject>(doc->context()->itemByID(u"Row"_s));
    {
        KSUndoManager::UserCommandScope command;
        row->setTitle(u"Renamed row"_s);
    }
    EXPECT_TRUE(editor.take().contains("row Row.title -> Renamed row"));
    // The row change ran as a user command, yet it must not become a step of the list: undoing in
    // the list would then alter text inside a document.
    EXPECT_FALSE(model->canUndo());

    {
        KSUndoManager::UserCommandScope command;
        doc->setTitle(u"Renamed"_s);
    }
    EXPECT_TRUE(editor.take().contains("setting " + doc->ID() + ".title -> Renamed"));
    ASSERT_TRUE(model->canUndo());
    model->undo();
    EXPECT_EQ(doc->title(), "Doc");

    // A structural change of the rows reaches the editor, not the list.
    auto added = KSTreeItem::create<DMDocumentInnerObject>();
    added->setID(u"Added"_s);
    doc->context()->addChild(added);
    // The 0 is the event value reported for the insertion, and Added is the ID of the new row.
    EXPECT_TRUE(editor.take().contains("row did 0 Added"));
    EXPECT_FALSE(model->itemById(u"Added"_s));
}

// The whole way over the real store: a row renamed in the shown document becomes a step of that
// document's history through the list and the editor's model, and none of the list's.
TEST_F(FileManagerTest, ARowChangeInTheShownDocumentIsUndoneThroughTheEditorsModel)
{
    const auto doc = std::dynamic_pointer_cast<DMDocument>(add(false, "Doc", {0}, {"Row"}));
    const auto row = std::static_pointer_cast<DMDocumentInnerObject>(doc->context()->itemByID(u"Row"_s));
    LNFileEditorOutlineViewModel editorModel;
    RecordingEditorDelegate editorView;
    editorView.attach(editorModel);
    editorModel.setTreeItem(doc->context());
    // Emptied after the editor's model has taken the document, so the one step undone below can be
    // nothing but the renaming.
    doc->undoManager()->removeAllActions();

    {
        KSUndoManager::UserCommandScope command;
        row->setTitle(u"Renamed row"_s);
    }
    EXPECT_FALSE(model->canUndo());
    ASSERT_TRUE(doc->undoManager()->canUndo());
    // The undo is run on the document's history, and the old title shows that the step was
    // recorded with its previous value.
    doc->undoManager()->undo();
    EXPECT_EQ(row->title(), u"Row"_s);
}

TEST_F(FileManagerTest, ShowingModificationDatesIsASettingThatRedrawsTheRows)
{
    const auto settings = std::dynamic_pointer_cast<DMAppSettings>(store->appSettings());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(model->showModificationDate());
    // The setting is changed directly on the settings object, so the model has to notice it by
    // itself and ask the view to redraw.
    settings->setShowModificationDate(false);
    EXPECT_FALSE(model->showModificationDate());
    EXPECT_TRUE(view.take().contains("didUpdate"));
}

TEST_F(FileManagerTest, ALoadEmptiesTheHistoriesOfTheDocumentsItReplacedAndFollowsTheOpenDocument)
{
    const auto shown = std::dynamic_pointer_cast<DMDocument>(add(false, "Shown", {0}, {"A"}));
    const auto other = std::dynamic_pointer_cast<DMDocument>(add(false, "Other", {1}, {"B"}));
    const auto untouched = std::dynamic_pointer_cast<DMDocument>(add(false, "Untouched", {2}, {"C"}));
    for (const auto &doc : {shown, other, untouched})
        doc->undoManager()->registerUndoWithTarget(this, [] {});
    QCoreApplication::processEvents();  // closes the steps

    // No document open: the histories of the documents the load brought are emptied anyway.
    emit store->dataDidLoad({other->ID()});
    // The signals are emitted by hand, so the document objects stay the same and just the reaction
    // to the list of IDs is tested.
    EXPECT_EQ(editor.take(), QStringList{"didUpdate " + other->ID()});
    EXPECT_FALSE(other->undoManager()->canUndo());
    EXPECT_TRUE(shown->undoManager()->canUndo());

    // A load that brings a new version of the open document: the editor reloads it (below).
    emit store->dataDidLoad({shown->ID()});
    EXPECT_EQ(editor.take(), (QStringList{"didUpdate " + shown->ID()}));
    EXPECT_FALSE(shown->undoManager()->canUndo());
    EXPECT_TRUE(untouched->undoManager()->canUndo());
    // The question is put with the ID of the document's root row, not with that of the document.
    EXPECT_TRUE(model->hasDocumentWithRows(shown->context()->ID()));

    // A load that removed it: the editor lets it go.
    store->deleteDocWithID(shown->ID());
    // Drops what the deletion itself reported, so that the next line shows the load alone.
    editor.take();
    emit store->dataDidLoad({});
    // The trailing space comes from the recorder, which joins an empty list of IDs after the word.
    EXPECT_EQ(editor.take(), (QStringList{"didUpdate "}));
    EXPECT_FALSE(model->hasDocumentWithRows(shown->context()->ID()));
}

TEST_F(FileManagerTest, TheEditorFollowingTheListReloadsItsDocumentAfterALoadAndLetsItGoWhenTheLoadTookItOut)
{
    const auto doc = std::dynamic_pointer_cast<DMDocument>(add(false, "Doc", {0}, {"Row"}));
    LNFileEditorOutlineViewModel editorModel;
    RecordingEditorDelegate editorView;
    editorView.attach(editorModel);
    editorModel.followDocumentsList(*model);
    editorModel.setTreeItem(doc->context());
    editorView.take();

    emit store->dataWillLoad({doc->ID()});
    emit store->dataDidLoad({doc->ID()});
    // The whole sequence is compared, so a redraw too many or one in another order fails as well.
    EXPECT_EQ(editorView.take(), (QStringList{"willUpdate", "willUpdate", "didUpdate", "didFinishSync", "willUpdate",
                                              "didUpdate"}));
    model->syncEnded();
    EXPECT_EQ(editorView.take(), QStringList{"didFinishSync"});

    // The document has to be out of the store before the signal comes, because the editor is to
    // find out during the load that its document is gone.
    store->deleteDocWithID(doc->ID());
    emit store->dataDidLoad({});
    EXPECT_EQ(editorModel.ownerDocument(), nullptr);
    EXPECT_TRUE(editorView.take().contains("cancelSelection"));
}

TEST_F(FileManagerTest, ANewerFileOnDiskReachesTheEditorThroughARealLoad)
{
    const auto doc = std::dynamic_pointer_cast<DMDocument>(add(false, "Doc", {0}, {"A"}));
    // Puts a first version on disk, which is then read as a separate object and changed without
    // touching the document in memory.
    save(*store);
    doc->undoManager()->registerUndoWithTarget(this, [] {});
    QCoreApplication::processEvents();

    // Another writer (a sync service) leaves a newer version of the file.
    auto onDisk = std::dynamic_pointer_cast<DMDocument>(
        store->loadDocumentFile(QUrl::fromLocalFile(doc->path()), {}, false));
    ASSERT_TRUE(onDisk);
    std::static_pointer_cast<DMDocumentInnerObject>(onDisk->context()->itemByID(u"A"_s))->setTitle(u"From disk"_s);
    // Raised by one so that the file counts as newer than the document in memory; the title alone
    // would not tell the store which side is ahead.
    onDisk->setVersionNumber(onDisk->versionNumber() + 1);
    onDisk->setModified(true);
    // If nothing were written here, the scan below would meet the old file and the test would say
    // nothing.
    ASSERT_EQ(KSDocInfoArch().save(onDisk, nullptr, false).size(), 1);

    load(*store);
    const QStringList heard = editor.take();
    EXPECT_TRUE(heard.contains("willUpdate " + doc->ID())) << heard.join('\n').toStdString();
    EXPECT_TRUE(heard.contains("didUpdate " + doc->ID())) << heard.join('\n').toStdString();
    // Read through the original pointer: the open document keeps its identity and receives the new
    // rows.
    EXPECT_EQ(titleOf(doc->context()->itemByID(u"A"_s)), "From disk");
    EXPECT_FALSE(doc->undoManager()->canUndo());
}

TEST_F(FileManagerTest, TheCloudFolderSwitchOfTheSettingsReachesTheServiceAndIsAnnouncedOnce)
{
    Journal journal;
    ScriptedService cloudFolder(u"iCloud"_s, &journal);
    KSSyncManager &manager = KSSyncManager::instance();
    manager.setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{&cloudFolder}));
    const auto settings = std::dynamic_pointer_cast<DMAppSettings>(store->appSettings());
    ASSERT_TRUE(settings);
    settings->setUseCloudFolder(true);
    // Both sides are switched on before the counter exists, so it counts just the switching off.
    cloudFolder.setEnabled(true);

    NotificationCounter changed(LNFileManagerViewModel::ServiceStateChangedNotification);
    settings->setUseCloudFolder(false);
    EXPECT_FALSE(cloudFolder.enabled());
    view.take();
    EXPECT_EQ(changed.count, 1);

    // Linking news are announced the same way; a cycle's start and end reach the controller.
    editor.take();
    manager.serviceLinked(u"iCloud"_s);
    manager.serviceUnlinked(u"iCloud"_s);
    // One from the setting, one from linking and one from unlinking.
    EXPECT_EQ(changed.count, 3);
    model->syncStarted();
    model->syncFailed();
    // A failed cycle also ends with didFinishSync for the controller, so what it began at the
    // start is closed; the failure itself is told to the editor.
    EXPECT_EQ(view.take(), (QStringList{"didStartSync", "didFinishSync"}));
    EXPECT_EQ(editor.take(), QStringList{"updateFailed"});
    // The manager is shared by all tests and the factory points to a service on this test's stack,
    // so it has to be taken away before the function returns.
    manager.setSyncServiceFactory(nullptr);
}

TEST_F(FileManagerTest, ADocumentImportedElsewhereIsProposedForOpening)
{
    const auto doc = add(false, "Exported", {0});
    const auto folder = add(true, "Folder", {1});
    const auto post = [](const QVariant &id) {
        KSNotificationCenter::defaultCenter().postNotification(LNFileManagerViewModel::DidExportDocumentNotification,
                                                               nullptr, {{LNFileManagerViewModel::DocumentIDKey, id}});
    };
    post(doc->ID());
    EXPECT_EQ(view.take(), QStringList{"propose Exported"});
    // A folder, an ID the store does not know and a value that is no ID string must each be passed
    // over silently.
    post(folder->ID());
    post(u"unknown"_s);
    post(42);
    EXPECT_EQ(view.take(), QStringList());

    // The store's own import report also selects the row.
    emit store->documentImported(doc->ID());
    EXPECT_EQ(view.take(), (QStringList{"propose Exported", "select [0]"}));
}

class OPMLImportTest : public FileManagerTest
{
protected:
    QTemporaryDir sources;

    QString writeSource(const QString &name, const QByteArray &text)
    {
        const QString path = sources.filePath(name);
        QFile file(path);
        // The file is closed when it goes out of scope at the end of this function, so the text is
        // on disk before the path is used.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        return path;
    }
    void waitForImport()
    {
        // The selection can arrive after the load has been reported, hence a second wait. It is
        // row 0, as an import goes to the top. A failed assertion leaves only this helper, and the
        // test goes on to its own checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.lines.contains("didLoadDocument"); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.lines.contains("select [0]"); }, 2000));
    }
};

TEST_F(OPMLImportTest, AGoodFileBecomesTheFirstDocumentIsOpenedAndSelectedAndGoes)
{
    // With a document already there, the imported one has to be placed before it to be found at
    // index 0.
    add(false, "Before", {0});
    const QString path = writeSource(u"plan.opml"_s, R"(<?xml version="1.0" encoding="UTF-8"?>
<opml version="1.0"><head><title>Plan</title></head>
<body><outline text="One"><outline text="Two"/></outline></body></opml>)");

    model->addDocumentAndConfigureWithOPML(QUrl::fromLocalFile(path));
    waitForImport();
    const QStringList heard = view.take();
    EXPECT_EQ(heard.filter(QRegularExpression("Document|propose|select")),
              (QStringList{"willLoadDocument", "propose Plan", "didLoadDocument", "select [0]"}));
    const auto doc = std::dynamic_pointer_cast<DMDocument>(store->data()->childAtIndex(0));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->title(), "Plan");
    EXPECT_EQ(titleList(doc->context()->allElementsArrayWithRoot(false)), (QStringList{"One", "Two"}));
    EXPECT_FALSE(QFileInfo::exists(path));
    // No address may stay behind as pending, or the next load could take up the same import again.
    EXPECT_TRUE(model->documentForLoadURL().isEmpty());
}

TEST_F(OPMLImportTest, ADamagedFileStays)
{
    // The text breaks off with its elements still open, so it is not well-formed XML. The import
    // is reported like a good one, but the source is kept.
    const QString path = writeSource(u"broken.opml"_s, R"(<opml version="1.0"><body><outline text="One">)");
    model->addDocumentAndConfigureWithOPML(QUrl::fromLocalFile(path));
    waitForImport();
    EXPECT_TRUE(QFileInfo::exists(path));

    // An unreadable file leaves nothing to wait for and nothing removed.
    view.take();
    model->addDocumentAndConfigureWithOPML(QUrl::fromLocalFile(sources.filePath(u"missing.opml"_s)));
    EXPECT_FALSE(view.lines.contains("willLoadDocument"));
}

TEST(OPMLImportBeforeTheFirstLoadTest, TheFileWaitsForTheStoresTree)
{
    auto store = makeStore();
    RecordingListDelegate view;
    LNFileManagerViewModel model(&view, *store);
    QTemporaryDir sources;
    const QString path = sources.filePath(u"later.opml"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<opml version="1.0"><head><title>Later</title></head><body><outline text="One"/></body></opml>)");
    // Writes out what QFile still buffers before the model reads the file.
    file.close();

    model.addDocumentAndConfigureWithOPML(QUrl::fromLocalFile(path));
    // Before the first load there is no tree to put the document in, so the model remembers the
    // address; the load that follows carries out the import, with no second call from the test.
    EXPECT_EQ(model.documentForLoadURL(), QUrl::fromLocalFile(path));
    load(*store);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.lines.contains("didLoadDocument"); }, 5000));
    EXPECT_TRUE(view.lines.contains("propose Later"));
    EXPECT_FALSE(QFileInfo::exists(path));
}
