// The folder tree over a real outline model of folders and documents in a shown window, with a
// bridge that answers as the tree's controller does and writes every report of the tree as one
// line ("select row 2", "delete selected", "share Plan by Copy", "import a.opml to 1.0").
#pragma once

#include "FileCellFixtures.h"
#include "outline/OutlineViewFixtures.h"
#include "views/folders/LNFileManagerOutlineView.h"
#include "views/folders/LNFileManagerOutlineViewDelegate.h"

// Documents are DMDocument rows, folders DMFolder groups.
class FolderTreeModel : public KSOutlineViewModel
{
public:
    const KSTreeItemClassInfo &itemClass() const override { return DMDocument::staticClassInfo(); }
    const KSTreeItemClassInfo &folderClass() const override { return DMFolder::staticClassInfo(); }
};

// One object plays both the outline's bridge and the delegate of the file tree. A command of the
// delegate only adds a line to the log and leaves the model as it is, so a test can call several
// in a row on the same tree.
class FolderTreeBridge : public OutlineBridge, public LNFileManagerOutlineViewDelegate
{
public:
    using OutlineBridge::OutlineBridge;
    // The delegate's answer about dates. A test that flips it has the tree update a cell before it
    // looks again.
    bool showsDates = true;

    bool outlineViewShouldPasteText(KSOutlineView *, qsizetype) override { return false; }
    bool outlineShouldBreakEditingAfterPaste(KSOutlineView *, qsizetype) override { return false; }

    KSTreeItemList outlineView_RootSelectedItems(KSOutlineView *) override { return model.rootSelectedItems(); }
    // The model picks the top-most items among the IDs, and the bridge only turns them back into
    // IDs in the model's order.
    QStringList outlineViewRootItemIDs(KSOutlineView *, const QStringList &ids) override
    {
        QStringList roots;
        for (const KSTreeItemPtr &item : model.rootItemsOf(ids))
            roots << item->ID();
        return roots;
    }

    void deleteSelectedDocuments() override { log << "delete selected"; }
    void duplicateDocument(const QString &id) override { log << "duplicate " + id; }
    void fileManagerOutlineViewAddNewItemGroup(bool group) override { log << (group ? "new folder" : "new document"); }
    void sendDocumentByEmail(LNFileManagerOutlineView *, const QString &id) override
    {
        log << "mail " + id;
    }
    void shareDocument(LNFileManagerOutlineView *, const QString &id,
                       KSSharingService *service) override
    {
        // The service adds its title, so the last sharing service gives "share Plan by Copy".
        log << QStringLiteral("share %1 by %2").arg(id, service->title());
    }
    bool showsModificationDate() override { return showsDates; }
};

namespace FolderTreeFixture {

// OutlineFixture's text form: a line ending in " ." is a document, any other a folder ("-"
// collapsed); the title is the ID.
inline void buildTree(const KSTreeItemPtr &root, const QString &text)
{
    root->beginLoading();
    // A stack indexed by depth: the root lies at 0 and the latest item of each open level above
    // it.
    QList<KSTreeItemPtr> parents{root};
    for (const QString &line : OutlineFixture::significantLines(text)) {
        QStringList words = line.trimmed().split(u' ');
        bool collapsed = false;
        bool document = false;
        // The marks may stand in either order. The size check keeps the first word, so a line that
        // is only "-" is an item with that title.
        while (words.size() > 1 && (words.last() == u"-" || words.last() == u".")) {
            (words.last() == u"-" ? collapsed : document) = true;
            words.removeLast();
        }
        const QString title = words.join(u' ');
        // Both branches are cast because a conditional needs one common type. The collapsed mark
        // has no effect on a document.
        const auto item = document ? KSTreeItemPtr(makeDocument(title)) : KSTreeItemPtr(makeFolder(title, !collapsed));
        // Titles have to differ within one tree, since the tests look items up by this ID.
        item->setID(title);
        // Two spaces make a level: an indent of 2 gives 2 / 2 + 1 = 2, which keeps the root and
        // the last top-level item as parent. The minimum stops the list from growing with null
        // parents when a line is indented too deep.
        parents.resize(std::min(OutlineFixture::indentOf(line) / 2 + 1, parents.size()));
        parents.last()->addChild(item);
        parents << item;
    }
    root->endLoading();
}

}  // namespace FolderTreeFixture

struct FolderTreeWindow
{
    explicit FolderTreeWindow(const QString &text, QSize size = QSize(320, 420))
    {
        // Fixes the default locale, so texts written through it do not depend on the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        FolderTreeFixture::buildTree(model.taskTree(), text);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(size);
        bridge = std::make_unique<FolderTreeBridge>(model, *view);
        view->setFileImporter([this](const QString &path, const KSIndexPath &target) {
            bridge->log << QStringLiteral("import %1 to %2").arg(QFileInfo(path).fileName(), target.stringValue());
        });
        // Comes after the bridge is made, so the rows are loaded with their data source and
        // delegate in place.
        model.dataUpdated();
        model.undoManager()->removeAllActions();
        window.show();
        QApplication::setActiveWindow(&window);
        // An EXPECT, because a fatal assertion returns from its function and cannot stand in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        view->setIsActive(true);
        // Drops what the setup itself reported, so a test's first take() holds only its own lines.
        bridge->take();
    }

    KSTableView *table() const { return view->tableView(); }
    QWidget *viewport() const { return view->tableView()->viewport(); }
    // Finds folders as well as documents; null when the ID names no item.
    std::shared_ptr<DMDocumentInfo> item(const QString &id) const
    {
        return std::dynamic_pointer_cast<DMDocumentInfo>(model.taskTree()->itemByID(id));
    }
    qsizetype row(const QString &id) { return bridge->outlineViewRowOfItem(id); }
    // In viewport coordinates, so points of it can go straight into mouse and drag events.
    QRect rowRect(const QString &id) const
    {
        return table()->visualRect(static_cast<KSOutlineItemModel *>(table()->model())->indexForID(id));
    }
    QString shownRows() const { return shownRowsOf(view); }
    QStringList selectedIDs() const { return selectedIDsOf(*view, model); }
    // Replaces the selection and throws away the reports this causes.
    void select(const QStringList &ids)
    {
        view->clearSelection();
        QList<qsizetype> rows;
        for (const QString &id : ids)
            rows << row(id);
        view->selectRowWithIndexes(rows);
        bridge->take();
    }

    KSManualClock clock;  // first: every deferred call of the view waits for it
    FolderTreeModel model;
    // Members go in reverse order, so the window and the view inside it are destroyed while the
    // model still exists.
    QWidget window;
    // The layout makes the window its parent, which deletes it.
    LNFileManagerOutlineView *view = new LNFileManagerOutlineView;
    std::unique_ptr<FolderTreeBridge> bridge;  // last: gone before the view and the model
};
