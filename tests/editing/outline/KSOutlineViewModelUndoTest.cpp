// Undo and redo of tree changes through the outline model: round trips to the exact tree, the
// selection, the modified flags, and one undo step per user command.

#include "OutlineFixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

using namespace OutlineFixture;
using namespace Qt::StringLiterals;

namespace {

// Rows: A 0, B 1, C 2, D 3 (collapsed, E inside), F 4.
const QString kUndoOutline = uR"(
    A
      B
      C
    D -
      E
    F
)"_s;

void rename(const KSTreeItemPtr &item, const QString &title)
{
    std::static_pointer_cast<KSTreeItemWithTitle>(item)->setTitle(title);
}

// A model whose inverse actions go to a manager it does not own (the editor's are its
// document's), or nowhere.
class ForeignUndoModel : public KSOutlineViewModel
{
public:
    explicit ForeignUndoModel(KSUndoManager *manager) : m_manager(manager) {}
    KSUndoManager *undoManager() const override { return m_manager; }

private:
    KSUndoManager *m_manager;
};

} // namespace

TEST(KSOutlineViewModelUndoTest, EveryChangeUndoesToTheExactTreeAndSelectionAndRedoesAgain)
{
    struct Case
    {
        const char *name;
        QStringList selected;
        std::function<void(TestOutline<> &)> change;
        QStringList selectedAfterUndo; // the items-array changes register no selection of their own
    };
    const Case cases[] = {
        {"add a row", {"B"}, [](TestOutline<> &t) { t.item("A")->addChildAtIndex(newRow("X"), 1); }, {"B"}},
        {"delete a row", {"C"}, [](TestOutline<> &t) { t.item("C")->deleteFromParent(); }, {"C"}},
        {"delete a parent", {"A"}, [](TestOutline<> &t) { t.item("A")->deleteFromParent(); }, {"A"}},
        {"add several rows", {"F"},
         [](TestOutline<> &t) { t.item("A")->insertChildren({newRow("X"), newRow("Y")}, {0, 2}); }, {}},
        {"delete several rows", {"B", "C"},
         [](TestOutline<> &t) { t.item("A")->deleteChildren({t.item("C"), t.item("B")}); }, {"B", "C"}},
        {"rename a row", {"B"}, [](TestOutline<> &t) { rename(t.item("B"), "Bee"); }, {"B"}},
        {"expand a row", {"D"}, [](TestOutline<> &t) { t.item("D")->setIsExpanded(true); }, {"D"}},
        {"collapse a row", {"B"}, [](TestOutline<> &t) { t.item("A")->setIsExpanded(false); }, {"B"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline t(kUndoOutline);
        t.select(c.selected);
        expectOneUndoStep(t, [&] { c.change(t); }, c.selectedAfterUndo);
    }
}

TEST(KSOutlineViewModelUndoTest, UndoIsOneBatchEndingInOneReloadAndOneSelection)
{
    TestOutline t(kUndoOutline);
    t.select({"C"});
    t.item("C")->deleteFromParent();
    t.view.take();
    t.model.undo();
    EXPECT_EQ(t.view.take(), (QStringList{"willUpdate", "willUpdateSilently C 0",
                                          "didUpdateSilently", "willUpdate", "didUpdate", "select [2]"}));
    EXPECT_EQ(t.rows(), "A\n  B\n  C\nD\nF\n");
}

TEST(KSOutlineViewModelUndoTest, UndoingSeveralRowsMarksTheirParentModified)
{
    // Putting rows back, and taking them out again while loading, must reach the next save.
    TestOutline t(kUndoOutline);
    const KSTreeItemPtr a = t.item("A");
    a->deleteChildren({t.item("B"), t.item("C")});
    for (const bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "redo" : "undo");
        t.root()->setModifiedDeep(false, true);
        redo ? t.model.redo() : t.model.undo();
        EXPECT_TRUE(a->modified());
        EXPECT_EQ(t.tree(), redo ? u"A\nD -\n  E\nF\n"_s : normalized(kUndoOutline));
    }
}

TEST(KSOutlineViewModelUndoTest, AListOfRecordsWhoseRowsAreGoneChangesNothing)
{
    // A paste registers its own record list besides the one of the tree's several-rows report;
    // undoing both removes the rows once, and redo adds them once.
    TestOutline t(kUndoOutline);
    const KSTreeItemList pasted{newRow("X"), newRow("Y")};
    {
        KSUndoManager::UserCommandScope command;
        // The paste's own list, registered first, so undone last.
        const QList<KSUndoRedoHelperObject> records{{pasted[0], t.item("A"), 2}, {pasted[1], t.item("A"), 3}};
        KSOutlineViewModel *model = &t.model;
        t.model.undoManager()->registerUndoWithTarget(model, [model, records] {
            model->removeItemsArrayWithHelperObjects(records);
        });
        t.item("A")->insertChildren(pasted, {2, 3});
    }
    const QString pastedTree = t.tree();
    t.model.undo();
    EXPECT_EQ(t.tree(), normalized(kUndoOutline));
    t.model.redo();
    EXPECT_EQ(t.tree(), pastedTree);
}

TEST(KSOutlineViewModelUndoTest, InverseActionsWithoutAnObjectDoNothing)
{
    TestOutline t(kUndoOutline);
    t.model.applyOldValueWithHelperObject({nullptr, u"title"_s, u"X"_s});
    t.model.addItemsArrayWithHelperObjects(QList<KSUndoRedoHelperObject>{{newRow("X"), nullptr, 0}});
    t.model.addItemWithHelperObject({newRow("Y"), nullptr, 0});
    EXPECT_EQ(t.tree(), normalized(kUndoOutline));
    EXPECT_FALSE(t.model.canUndo());
}

TEST(KSOutlineViewModelUndoTest, ExpandingOutsideUndoOnlyRecordsTheInverse)
{
    TestOutline t(kUndoOutline);
    t.model.expandItem(t.item("D"));
    EXPECT_FALSE(t.item("D")->isExpanded());
    ASSERT_TRUE(t.model.canUndo());
    t.model.undo(); // the recorded inverse collapses, which D already is
    EXPECT_FALSE(t.item("D")->isExpanded());
    t.model.redo();
    EXPECT_TRUE(t.item("D")->isExpanded());
}

TEST(KSOutlineViewModelUndoTest, AUserCommandIsOneStepEvenAcrossANestedEventLoop)
{
    TestOutline t(kUndoOutline);
    {
        KSUndoManager::UserCommandScope command;
        rename(t.item("A"), "A1");
        // A modal dialog runs its own event loop in the middle of the command.
        QEventLoop dialog;
        QTimer::singleShot(0, &dialog, [&] {
            rename(t.item("B"), "B1");
            dialog.quit();
        });
        dialog.exec();
        t.item("F")->deleteFromParent();
    }
    t.model.undo();
    EXPECT_EQ(t.tree(), normalized(kUndoOutline));
    EXPECT_FALSE(t.model.canUndo());

    // Outside a command, each turn of the event loop is a step of its own.
    rename(t.item("A"), "A1");
    QCoreApplication::processEvents();
    rename(t.item("B"), "B1");
    QCoreApplication::processEvents();
    t.model.undo();
    EXPECT_EQ(t.tree(), normalized(kUndoOutline).replace(u"A\n"_s, u"A1\n"_s));
}

TEST(KSOutlineViewModelUndoTest, StepsOfAModelThatIsGoneDoNothingAndWithoutAManagerNoneAreMade)
{
    KSUndoManager foreign;
    KSTreeItemPtr root;
    {
        TestOutline<ForeignUndoModel> t(kUndoOutline, &foreign);
        root = t.root();
        rename(t.item("B"), "Bee");
        ASSERT_TRUE(foreign.canUndo());
    }
    foreign.undo();
    EXPECT_EQ(static_cast<KSTreeItemWithTitle &>(*root->itemByID("B")).title(), "Bee");

    TestOutline<ForeignUndoModel> none(kUndoOutline, nullptr);
    rename(none.item("B"), "Bee");
    EXPECT_FALSE(none.model.canUndo());
    none.model.undo();
    EXPECT_EQ(none.tree(), normalized(kUndoOutline).replace(u"  B\n"_s, u"  Bee\n"_s));
}
