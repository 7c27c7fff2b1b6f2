// Every row command is one undo step: undo gives back the exact tree and the selection, redo the
// state after the command.

#include "OutlineFixture.h"

#include "editing/outline/KSOutlineViewReorderHelperObject.h"

#include <gtest/gtest.h>

using namespace OutlineFixture;
using namespace Qt::StringLiterals;

TEST(KSOutlineViewModelCommandUndoTest, EachCommandUndoesAsOneStep)
{
    // Rows: A 0, B 1, C 2, D 3 (collapsed, E inside), F 4, G 5.
    const QString outline = uR"(
        A
          B
          C
        D -
          E
        F
        G .
    )"_s;
    struct Case
    {
        const char *name;
        // These rows serve twice: the command acts on the selection, and undo has to bring the
        // same selection back. Some commands, such as the drop, move other rows than the selected
        // ones.
        QStringList selected;
        std::function<void(TestOutline<> &)> command;
    };
    // The numbers refer to the outline above. Rows 5 and 1 are G and B; index path {0, 0} is B,
    // {2} is F, and {1, 0} is the first place inside D.
    const Case cases[] = {
        {"add a row", {"B"}, [](TestOutline<> &t) { t.model.addItem(); }},
        {"add a child to a collapsed group", {"D"}, [](TestOutline<> &t) { t.model.addChildItem(); }},
        {"delete a few rows", {"B", "F"}, [](TestOutline<> &t) { t.model.removeSelected(); }},
        {"delete every row", {"A", "B", "C", "D", "F", "G"}, [](TestOutline<> &t) { t.model.removeSelected(); }},
        {"cut everything", {}, [](TestOutline<> &t) { t.model.removeSelectedRows(true); }},
        {"move up", {"F", "G"}, [](TestOutline<> &t) { t.model.moveSelectedItems(KSOutlineMoveDirectionUp); }},
        {"move down", {"B"}, [](TestOutline<> &t) { t.model.moveSelectedItems(KSOutlineMoveDirectionDown); }},
        {"indent into a collapsed group", {"F"},
         [](TestOutline<> &t) { t.model.moveSelectedItems(KSOutlineMoveDirectionIncreaseIndent); }},
        {"outdent", {"B", "C"},
         [](TestOutline<> &t) { t.model.moveSelectedItems(KSOutlineMoveDirectionDecreaseIndent); }},
        {"drop", {"C"},
         [](TestOutline<> &t) {
             // G and B come from different parents and are named out of tree order. Index 1 in D
             // is the place after E, and D is collapsed at that moment.
             KSOutlineViewReorderHelperObject drop{{"G", "B"}, u"D"_s, 1};
             t.model.reorderUsingHelperObject(drop);
         }},
        {"move by row number", {"A"}, [](TestOutline<> &t) { t.model.moveElement(5, 1); }},
        {"move by index path", {"A"}, [](TestOutline<> &t) { t.model.moveItemsAtPathsToPath({{0, 0}, {2}}, {1, 0}); }},
        {"expand all", {"A"}, [](TestOutline<> &t) { t.model.expandAll(); }},
        {"collapse all", {"C"}, [](TestOutline<> &t) { t.model.collapseAll(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh outline for each case keeps the undo steps of one command out of the next one's
        // check.
        TestOutline t(outline);
        t.select(c.selected);
        expectOneUndoStep(t, [&] { c.command(t); }, c.selected);
    }
}
