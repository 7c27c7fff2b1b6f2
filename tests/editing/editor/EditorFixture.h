// The editor's model on a real document, for tests: the document's rows are written as outline
// text (OutlineFixture), the editor's model listens to the document it shows, and the editor's
// controller is a recording delegate that also answers the filter questions and the question
// before a hidden paste.
#pragma once

#include "OutlineFixture.h"

#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "editing/editor/LNFileEditorOutlineViewModelDelegate.h"
#include "model/document/DMDocument.h"

// Extra lines: "didFinishSync", "cancelSelection", "askShowAll", "styleDidChange",
// "createOutline <titles>".
class RecordingEditorDelegate : public RecordingOutlineDelegate, public LNFileEditorOutlineViewModelDelegate
{
public:
    std::optional<bool> hideCheckedAnswer;
    std::optional<bool> hideUncheckedAnswer;
    // The user's answer to "show all rows?"; none keeps the question open in pendingShowAll.
    std::optional<bool> showAllAnswer = true;
    std::function<void(bool)> pendingShowAll;
    KSTreeItemList extracted;

    void fileEditorOutlineViewModelDidFinishSync(LNFileEditorOutlineViewModel *) override
    {
        log(QStringLiteral("didFinishSync"));
    }
    void modelShouldCancelSelection(LNFileEditorOutlineViewModel *) override
    {
        log(QStringLiteral("cancelSelection"));
    }
    void modelAsksToShowAllRows(
        LNFileEditorOutlineViewModel *, const std::function<void(bool)> &completion) override
    {
        log(QStringLiteral("askShowAll"));
        if (showAllAnswer)
            completion(*showAllAnswer);
        else
            pendingShowAll = completion;
    }
    void modelFontStyleDidChange(LNFileEditorOutlineViewModel *) override
    {
        log(QStringLiteral("styleDidChange"));
    }
    void modelCreateOutline(LNFileEditorOutlineViewModel *,
                            const KSTreeItemList &items) override
    {
        extracted = items;
        log(QStringLiteral("createOutline ") + OutlineFixture::titles(items));
    }
    std::optional<bool> outlineViewModelShouldHideChecked(const LNFileEditorOutlineViewModel *) override
    {
        return hideCheckedAnswer;
    }
    std::optional<bool> outlineViewModelShouldHideUnchecked(const LNFileEditorOutlineViewModel *) override
    {
        return hideUncheckedAnswer;
    }
};

// A document "DOC" outside any store, its rows' root "ROOT".
inline std::shared_ptr<DMDocument> documentWithRows(const QString &text)
{
    auto document = KSTreeItem::create<DMDocument>();
    document->setID(QStringLiteral("DOC"));
    auto root = DMDocumentInnerObject::rootInnerObject();
    root->setID(QStringLiteral("ROOT"));
    OutlineFixture::buildOutline(root, text, DMDocumentInnerObject::staticClassInfo());
    document->setContext(root);
    document->beginObservation();
    return document;
}

struct EditorOutline
{
    std::shared_ptr<DMDocument> document;
    LNFileEditorOutlineViewModel model;
    RecordingEditorDelegate view;

    explicit EditorOutline(const QString &text) : document(documentWithRows(text))
    {
        view.attach(model);
        model.setTreeItem(document->context());
        document->undoManager()->removeAllActions();
        view.lines.clear();
    }

    std::shared_ptr<DMDocumentInnerObject> root() const { return document->context(); }
    std::shared_ptr<DMDocumentInnerObject> row(const QString &id) const
    {
        return std::dynamic_pointer_cast<DMDocumentInnerObject>(root()->itemByID(id));
    }
    QString rows() const { return OutlineFixture::rowsText(model); }
    QVariantMap dictionary() const { return OutlineFixture::dictionaryOf(root()); }
    void select(const QStringList &ids)
    {
        view.selectedRows = model.indexesArrayWithIDSArray(ids);
        view.currentRow = view.selectedRows.isEmpty() ? KSNotFound : view.selectedRows.last();
    }
    // Turns the document's filter on or off, as the controller does, and reloads.
    void filter(bool hideChecked, bool hideUnchecked)
    {
        document->beginLoading();
        document->setHideCheckedElements(hideChecked);
        document->setHideUncheckedElements(hideUnchecked);
        document->endLoading();
        view.hideCheckedAnswer = hideChecked;
        view.hideUncheckedAnswer = hideUnchecked;
        model.dataUpdated();
        view.lines.clear();
    }
    void check(const QStringList &ids)
    {
        root()->beginLoading();
        for (const QString &id : ids)
            row(id)->setCompletionState(DMCompletionStateChecked);
        root()->endLoading();
        model.dataUpdated();
        view.lines.clear();
    }
};

// Runs the command as one user command, then checks that undo brings back the exact rows (their
// dictionary form, stored check states, styles and colours included) and redo the exact rows
// after it, twice.
inline void expectExactUndo(EditorOutline &t, const std::function<void()> &command)
{
    const QVariantMap before = t.dictionary();
    {
        KSUndoManager::UserCommandScope userCommand;
        command();
    }
    const QVariantMap after = t.dictionary();
    ASSERT_NE(before, after);
    for (int round = 0; round < 2; ++round) {
        t.model.undo();
        EXPECT_EQ(t.dictionary(), before) << "round " << round;
        ASSERT_TRUE(t.model.canRedo());
        t.model.redo();
        EXPECT_EQ(t.dictionary(), after) << "round " << round;
    }
}
