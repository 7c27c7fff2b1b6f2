// The editor's outline view over a real document in a shown window, for the editor view's tests.
//
// EditorBridge stands in for the editor outline controller: the view's questions are answered by
// the real editor model (rows, numbering, search results) and by settings fields; what the view
// reports is written as lines ("check B", "select rows [1,2]", "add new item", "update selection",
// "menu B at 40,12", "paste into 1", ...). Like the controller, it mirrors the table's selection
// into the rows' selected flags and has the rows re-measured, and relays the model's updates to
// the view. Rows are written as outline text (OutlineFixture): titles are IDs.
#pragma once

#include "foundation/text/FixedTextMeasurer.h"

#include "editing/OutlineFixture.h"
#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "editing/outline/KSOutlineViewModelDataSource.h"
#include "editing/outline/KSOutlineViewModelDelegate.h"
#include "editing/outline/KSOutlineViewReorderHelperObject.h"
#include "foundation/system/KSLangSource.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "platform/KSScheduler.h"
#include "views/editor/LNEditorCell.h"
#include "views/editor/LNEditorOutlineView.h"
#include "views/editor/LNEditorOutlineViewDataSource.h"
#include "views/editor/LNEditorOutlineViewDelegate.h"
#include "views/outline/KSOutlineViewDelegate.h"
#include "views/outline/KSOutlineViewItemSource.h"
#include "views/outline/KSOutlineItemModel.h"
#include "views/table/KSTableView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

class EditorBridge : public KSOutlineViewItemSource,
                     public LNEditorOutlineViewDataSource,
                     public KSOutlineViewDelegate,
                     public LNEditorOutlineViewDelegate,
                     public KSOutlineViewModelDelegate,
                     public KSOutlineViewModelDataSource
{
public:
    LNFileEditorOutlineViewModel &model;
    LNEditorOutlineView &view;
    QStringList log;

    // The document's display settings, as the editor pane would give them.
    qint32 fontSize = 18;
    bool showCheckBoxes = true;
    bool fitToText = false;
    bool notesOnlyForSelected = false;
    // The paste answers of the controller.
    bool pastesAsText = true;
    bool breaksEditingAfterPaste = false;

    EditorBridge(LNFileEditorOutlineViewModel &model, LNEditorOutlineView &view)
        : model(model)
        , view(view)
    {
        model.setDelegate(this);
        model.setDataSource(this);
        view.setDataSource(this);
        view.setDelegate(this);
    }
    ~EditorBridge() override
    {
        model.setDelegate(nullptr);
        model.setDataSource(nullptr);
        view.setDataSource(nullptr);
        view.setDelegate(nullptr);
    }
    QStringList take() { return std::exchange(log, {}); }

    // ---- LNEditorOutlineViewDataSource -----------------------------------------------------------
    qint64 editorOutlineViewNumerationStyle() override { return model.numerationStyle(); }
    qint32 editorOutlineViewFontSize() override { return fontSize; }
    bool editorOutlineViewNeedShowCheckBoxes() override { return showCheckBoxes; }
    bool rowHeightFitsText() override { return fitToText; }
    bool showsNotesOfSelectedRowOnly() override { return notesOnlyForSelected; }
    qsizetype searchResultPosition(qsizetype position) override
    {
        return model.searchResultRow(position);
    }
    qsizetype searchPositionForGlobalIndex(qsizetype row) override
    {
        return model.searchResultIndexInGlobalListAtIndex(row);
    }
    qsizetype searchResultTotalCount() override { return model.searchResultsCount(); }

    KSTreeItemPtr outlineViewItemById(const QString &id) override { return model.itemById(id); }
    KSTreeItemPtr outlineViewItemAtIndex(qsizetype row) override
    {
        return row == KSNotFound ? model.taskTree() : model.itemAtIndex(row);
    }
    qsizetype outlineViewRowOfItem(const QString &id) override
    {
        const KSTreeItemPtr item = model.itemById(id);
        return item ? model.indexOfItem(item) : KSNotFound;
    }
    qsizetype outlineViewTotalItemsCount(KSOutlineView *) override { return model.totalItemsCount(); }
    QString outlineViewNumbering(const KSTreeItemPtr &item) override
    {
        return model.numerationStringForItem(item);
    }
    qsizetype outlineViewChildCount(KSOutlineView *, const QString &id) override
    {
        return model.childCountOfItem(id);
    }
    qsizetype indexAmongSiblings(KSOutlineView *, const QString &id) override
    {
        return model.indexInParent(id);
    }
    KSTreeItemList outlineView_allVisibleItemsArray(KSOutlineView *) override
    {
        return model.allVisibleElementsArray();
    }
    KSTreeItemPtr outlineViewChild(KSOutlineView *, qsizetype position, const QString &id) override
    {
        return model.visibleChildAt(position, id);
    }
    bool outlineViewCanReorder(KSOutlineView *, const KSOutlineViewReorderHelperObject &) override
    {
        return false;
    }
    void outlineViewReorder(KSOutlineView *, KSOutlineViewReorderHelperObject &) override {}

    // ---- LNEditorOutlineViewDelegate ------------------------------------------------------------
    void editorViewToggleCheck(LNEditorOutlineView *, const QString &id) override
    {
        log << QStringLiteral("check ") + id;
    }
    void editorViewSelectRows(LNEditorOutlineView *, const QList<qsizetype> &rows) override
    {
        QStringList numbers;
        for (const qsizetype row : rows)
            numbers << QString::number(row);
        log << QStringLiteral("select rows [%1]").arg(numbers.join(u','));
        // As the controller does: the flags follow the table, and the rows are measured again.
        const QList<qsizetype> before = model.visibleSelectedItemIndexes();
        model.deselectAllItems();
        for (const qsizetype row : rows)
            model.selectVisibleItemAtIndex(row);
        view.noteRowHeightsChanged(before + rows);
    }
    void editorOutlineViewAddNewItem(LNEditorOutlineView *) override { log << QStringLiteral("add new item"); }
    void editorOutlineViewNeedUpdateSelection() override { log << QStringLiteral("update selection"); }
    void didSelectRowAtIndexPath(const KSIndexPath &) override {}
    void outlineViewPasteText(KSOutlineView *, qsizetype row) override
    {
        log << QStringLiteral("paste into %1").arg(row);
    }
    bool outlineViewShouldPasteText(KSOutlineView *, qsizetype) override { return pastesAsText; }
    bool outlineShouldBreakEditingAfterPaste(KSOutlineView *, qsizetype) override
    {
        return breaksEditingAfterPaste;
    }
    void showRowMenu(KSOutlineView *, QWidget *cell, const QMouseEvent *event,
                     const QString &id) override
    {
        const auto *editorCell = qobject_cast<LNEditorCell *>(cell);
        log << QStringLiteral("menu %1 at %2,%3 cell %4")
                   .arg(id)
                   .arg(event->position().x())
                   .arg(event->position().y())
                   .arg(editorCell ? editorCell->ID() : QStringLiteral("none"));
    }

    // ---- the model's data source and delegate ---------------------------------------------------
    qsizetype outlineViewModelSelectedItemRowIndex(const KSOutlineViewModel *) override
    {
        return view.currentSelectedRowIndex();
    }
    QList<qsizetype> outlineViewModelSelectedItemsIndexSet(const KSOutlineViewModel *) override
    {
        return view.currentSelectedRowsArray();
    }
    void outlineViewModelDidUpdate(KSOutlineViewModel *) override { view.reloadData(); }
    void outlineViewModelWillUpdate(KSOutlineViewModel *) override { view.prepareForReloadData(); }
    void modelDidUpdateSilently(KSOutlineViewModel *) override {}
    void modelWillUpdateSilently(KSOutlineViewModel *, const KSTreeItemPtr &item,
                                 unsigned event) override
    {
        view.willUpdateSilently(item, event);
    }
    void modelShouldSelectRows(const QList<qsizetype> &rows) override
    {
        if (!rows.isEmpty())
            view.selectRowWithIndexes(rows);
    }
    void treeItemsWillEvent(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override
    {
        view.treeItemsWillEvent(item, event, items);
    }
    void treeItemsDidEvent(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override
    {
        view.treeItemsDidEvent(item, event, items);
    }
    void treeItemWillEvent(const KSTreeItemPtr &item, unsigned event) override { view.treeItemWillEvent(item, event); }
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override { view.treeItemDidEvent(item, event); }
    void treeItemIdDidUpdate(const KSTreeItemPtr &item, const QString &oldID, const QString &newID) override
    {
        view.treeItemIdDidUpdate(item, oldID, newID);
    }
};

// The fixed metrics, counting the characters measured: the longest text, and all of them.
struct RecordingMeasurer : FixedTextMeasurer
{
    mutable qsizetype longest = 0;
    mutable qsizetype total = 0;
    qreal textHeightForWidth(const QString &text, const QFont &font, qreal width) const override
    {
        note(text);
        return FixedTextMeasurer::textHeightForWidth(text, font, width);
    }
    qreal textWidth(const QString &text, const QFont &font) const override
    {
        note(text);
        return FixedTextMeasurer::textWidth(text, font);
    }
    void note(const QString &text) const
    {
        longest = std::max(longest, text.size());
        total += text.size();
    }
};

// A document of the outline text with the editor's outline shown in a window, 8-point characters
// and 16-point lines (so the one-line title is 20 high and notes 17), font size 18.
struct EditorWindow
{
    explicit EditorWindow(const QString &text, QSize size = QSize(360, 420))
        : document(KSTreeItem::create<DMDocument>())
    {
        document->setID(QStringLiteral("DOC"));
        auto root = DMDocumentInnerObject::rootInnerObject();
        root->setID(QStringLiteral("ROOT"));
        OutlineFixture::buildOutline(root, text, DMDocumentInnerObject::staticClassInfo());
        document->setContext(root);
        model.setTreeItem(root);
        view = new LNEditorOutlineView;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(size);
        view->setTextMeasurer(measurer);
        bridge = std::make_unique<EditorBridge>(model, *view);
        view->updateEditorViewSettings();
        model.dataUpdated();
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        clock.advance(1000);
        bridge->take();
    }
    ~EditorWindow() { bridge.reset(); }

    std::shared_ptr<DMDocumentInnerObject> item(const QString &id) const
    {
        return std::dynamic_pointer_cast<DMDocumentInnerObject>(model.taskTree()->itemByID(id));
    }
    qsizetype row(const QString &id) { return bridge->outlineViewRowOfItem(id); }
    KSTableView *table() const { return view->tableView(); }
    QModelIndex index(const QString &id) const
    {
        return static_cast<KSOutlineItemModel *>(table()->model())->indexForID(id);
    }
    QRect rowRect(const QString &id) const { return table()->visualRect(index(id)); }
    int height(const QString &id) { return view->heightOfRow(row(id)); }
    // The cell that shows the row, laid out as drawn (the live cell while it edits the row).
    LNEditorCell *cell(const QString &id)
    {
        view->tableView()->doItemsLayout();
        return qobject_cast<LNEditorCell *>(view->laidOutCellForRow(row(id)));
    }
    void select(const QStringList &ids)
    {
        QList<qsizetype> rows;
        for (const QString &id : ids)
            rows << row(id);
        view->clearSelection();
        view->selectRowWithIndexes(rows);
        clock.advance(100);
    }
    // The search text as the editor pane hands it over: every group shows open, and the rows
    // are reloaded. The model's own search is left to the tests that step through results.
    void search(const QString &text)
    {
        view->setFilteredString(text);
        view->setIsSearching(!text.isEmpty());
        view->reloadData();
    }
    // Double-clicks the row at the point of the row (row coordinates) and waits for editing.
    void doubleClick(const QString &id, QPoint inRow = QPoint(120, 8))
    {
        const QPoint point = rowRect(id).topLeft() + inRow;
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, point);
        clock.advance(300);
    }

    KSManualClock clock;  // first: every deferred call waits for it
    FixedTextMeasurer measurer;
    std::shared_ptr<DMDocument> document;
    LNFileEditorOutlineViewModel model;
    QWidget window;
    LNEditorOutlineView *view = nullptr;
    std::unique_ptr<EditorBridge> bridge;
};

// Pins the keyboard's locales for the test's lifetime (first: the input method's, then the user's languages).
struct PinnedInputSources
{
    explicit PinnedInputSources(const QStringList &enabled) { KSLangSource::setInputLocalesForTesting(enabled); }
    ~PinnedInputSources() { KSLangSource::setInputLocalesForTesting(std::nullopt); }
};

inline const QString JapaneseSource = QStringLiteral("ja_JP");
inline const QString EnglishSource = QStringLiteral("en_US");
