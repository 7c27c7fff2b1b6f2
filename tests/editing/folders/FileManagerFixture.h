// The documents list model on a real store over the test's documents folder: a list controller
// and an editor that write down what they hear, one line per call, and the store's load and save
// cycles run to their end.
#pragma once

#include "support/FileThreadMark.h"
#include "editing/folders/LNFileManagerViewModel.h"
#include "editing/folders/LNFileManagerViewModelDelegate.h"
#include "editing/outline/KSOutlineViewModelDataSource.h"
#include "editing/outline/KSOutlineViewModelDelegate.h"

#include "model/document/DMDocument.h"
#include "model/document/DMFolder.h"
#include "store/KSDocumentManager.h"
#include "platform/KSUndoManager.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

// The folder tree's controller: the list's own messages, the reloads and selections, and the
// view's current row, which the model asks for.
class RecordingListDelegate : public KSOutlineViewModelDelegate,
                              public LNFileManagerViewModelDelegate,
                              public KSOutlineViewModelDataSource
{
public:
    QStringList lines;
    qsizetype currentRow = KSNotFound;
    QList<qsizetype> selectedRows;

    QStringList take() { return std::exchange(lines, {}); }

    qsizetype outlineViewModelSelectedItemRowIndex(const KSOutlineViewModel *) override { return currentRow; }
    QList<qsizetype> outlineViewModelSelectedItemsIndexSet(const KSOutlineViewModel *) override { return selectedRows; }

    void outlineViewModelDidStartSync(LNFileManagerViewModel *) override { lines << "didStartSync"; }
    void outlineViewModelDidFinishSync(LNFileManagerViewModel *) override { lines << "didFinishSync"; }
    void outlineViewModelDidFinishFirstLoading(LNFileManagerViewModel *) override { lines << "didFinishFirstLoading"; }
    void modelProposesDocument(LNFileManagerViewModel *, const std::shared_ptr<DMDocument> &doc) override
    {
        lines << "propose " + doc->title();
    }
    void outlineViewModelWillLoadDocuments(LNFileManagerViewModel *) override { lines << "willLoadDocuments"; }
    void outlineViewModelDidFinishLoadDocuments(LNFileManagerViewModel *) override
    {
        lines << "didFinishLoadDocuments";
    }
    void fileManagerWillLoadDocument() override { lines << "willLoadDocument"; }
    void fileManagerDidLoadDocument() override { lines << "didLoadDocument"; }

    void outlineViewModelDidUpdate(KSOutlineViewModel *) override { lines << "didUpdate"; }
    void outlineViewModelWillUpdate(KSOutlineViewModel *) override { lines << "willUpdate"; }
    void modelDidUpdateSilently(KSOutlineViewModel *) override {}
    void modelWillUpdateSilently(KSOutlineViewModel *, const KSTreeItemPtr &,
                                 unsigned) override
    {
    }
    void modelShouldSelectRows(const QList<qsizetype> &rows) override
    {
        selectedRows = rows;
        QStringList numbers;
        for (qsizetype row : rows)
            numbers << QString::number(row);
        lines << "select [" + numbers.join(',') + "]";
    }
};

// The editor's side: the news of the documents list it follows, and the reports of the documents
// it listens to (a document's own settings as "setting", its rows' as "row").
class RecordingEditor : public QObject, public KSTreeItemEventsListener
{
public:
    QStringList lines;

    QStringList take() { return std::exchange(lines, {}); }

    void follow(const LNFileManagerViewModel &list)
    {
        const auto recordIDs = [this](const QString &what) {
            return [this, what](const QStringList &ids) { lines << what + ' ' + ids.join(','); };
        };
        connect(&list, &LNFileManagerViewModel::documentsWillLoad, this, recordIDs("willUpdate"));
        connect(&list, &LNFileManagerViewModel::documentsDidLoad, this, recordIDs("didUpdate"));
        connect(&list, &LNFileManagerViewModel::updateFinished, this, [this] { lines << "updateFinished"; });
        connect(&list, &LNFileManagerViewModel::updateFailed, this, [this] { lines << "updateFailed"; });
    }

    void treeItemsDidEvent(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &) override
    {
        lines << QStringLiteral("row did %1 %2").arg(event).arg(item->ID());
    }
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override
    {
        lines << QStringLiteral("row did %1 %2").arg(event).arg(item->ID());
    }
    void treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &,
                                   const QVariant &newValue) override
    {
        const QString form = dynamic_cast<DMDocument *>(item.get()) ? "setting %1.%2 -> %3" : "row %1.%2 -> %3";
        lines << form.arg(item->ID(), key, newValue.toString());
    }
};

namespace FileManagerFixture {

using DocumentPtr = std::shared_ptr<DMDocument>;

// Waits until the file-processing thread has done all that was queued so far and its reports
// have reached the main thread.
inline void drain()
{
    ASSERT_TRUE(drainFileThread());
}

// One scan of the store's folder, until its result has been taken in.
inline void load(KSDocumentManager &store)
{
    store.scanDocumentsFolder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isLoading(); }, 5000));
}

// One save pass, and every pass started before it, written.
inline void save(KSDocumentManager &store)
{
    store.saveModifiedDocs();
    drain();
}

// A store with timers that never fire during a test, on an empty documents folder.
inline std::unique_ptr<KSDocumentManager> makeStore()
{
    using namespace std::chrono_literals;
    auto store = std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{1h, 1h, 1h});
    QDir folder(store->documentsFolder());
    for (const QString &name : folder.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFileInfo entry(folder.filePath(name));
        if (entry.isDir())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    return store;
}

inline QString titleOf(const KSTreeItemPtr &item)
{
    const auto titled = std::dynamic_pointer_cast<KSTreeItemWithTitle>(item);
    return titled ? titled->title() : QString();
}

}  // namespace FileManagerFixture

// A loaded, empty documents folder with the model attached to the store and to its controller.
class FileManagerTest : public ::testing::Test
{
protected:
    std::unique_ptr<KSDocumentManager> store = FileManagerFixture::makeStore();
    RecordingListDelegate view;
    RecordingEditor editor;
    std::unique_ptr<LNFileManagerViewModel> model;

    void SetUp() override
    {
        model = std::make_unique<LNFileManagerViewModel>(&view, *store);
        model->setDataSource(&view);
        editor.follow(*model);
        FileManagerFixture::load(*store);
        view.take();
        editor.take();
    }
    void TearDown() override { model.reset(); }

    // A new document (or folder) titled so, at the index path of the store's tree, with one row
    // per title (nested rows as "parent/child"), nothing recorded and nothing to undo.
    KSDocumentInfoPtr add(bool isGroup, const QString &title, const KSIndexPath &path, const QStringList &rows = {})
    {
        const KSDocumentInfoPtr node = store->createDocAtPath(isGroup, title, path);
        if (const auto doc = std::dynamic_pointer_cast<DMDocument>(node)) {
            for (const QString &row : rows) {
                const QStringList parts = row.split('/');
                KSTreeItemPtr parent = doc->context();
                for (qsizetype i = 0; i + 1 < parts.size(); ++i)
                    parent = parent->itemByID(parts[i]);
                auto item = KSTreeItem::create<DMDocumentInnerObject>();
                item->setID(parts.last());
                item->setTitle(parts.last());
                parent->addChild(item);
            }
        }
        model->undoManager()->removeAllActions();
        view.take();
        editor.take();
        return node;
    }
    // A new store and model on the same folder, loaded, as after a restart of the program.
    void restart()
    {
        using namespace std::chrono_literals;
        model.reset();
        store.reset();
        store = std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{1h, 1h, 1h});
        model = std::make_unique<LNFileManagerViewModel>(&view, *store);
        model->setDataSource(&view);
        FileManagerFixture::load(*store);
        view.take();
    }
    qsizetype rowOf(const KSTreeItemPtr &item) const { return model->indexOfItem(item); }
};
