// Moving rows: up, down, indent and outdent with their refusals, drops of dragged rows, and the
// moves by row number and by index path.

#include "OutlineFixture.h"

#include "editing/outline/KSOutlineViewReorderHelperObject.h"

#include <gtest/gtest.h>

using namespace OutlineFixture;
using namespace Qt::StringLiterals;

// Moves rows of outlines written as indented text and compares the resulting tree, where a dash
// marks a collapsed row and a dot a row that is no group. Moves of the selection, drops, row
// numbers and index paths each get a table of cases with a fresh outline per case. A refused move
// must leave the tree as it was, and where the model can be asked beforehand, its answer must
// agree with what the move then does.
TEST(KSOutlineViewModelMovesTest, MovingTheSelection)
{
    struct Case
    {
        const char *name;
        QString outline;
        QStringList selected;
        KSOutlineMoveDirection direction;
        QString moved; // the tree after the move; empty when the move is refused
        // The rows the filter hides. The default lets the cases without a filter leave it out.
        QStringList rejected = {};
    };
    const KSOutlineMoveDirection up = KSOutlineMoveDirectionUp, down = KSOutlineMoveDirectionDown,
                                 out = KSOutlineMoveDirectionDecreaseIndent, in = KSOutlineMoveDirectionIncreaseIndent;
    // Up takes the place of the row just above the block: for D that row is C inside B, so D
    // becomes a child of B. Down looks at the row just below: behind an open group with children
    // the block becomes its first child, otherwise it goes after that row. Indent and outdent need
    // neighbouring siblings, and an outdented row lands right after its old parent, leaving later
    // siblings where they were.
    const Case cases[] = {
        {"up: a first child goes before its parent", "A\n  B\n  C\nD", {"B"}, up, "B\nA\n  C\nD\n"},
        {"up: below a deep subtree, into the parent of its last row", "A\n  B\n    C\nD", {"D"}, up,
         "A\n  B\n    D\n    C\n"},
        {"up: two rows keep their order", "A\nB\nC", {"B", "C"}, up, "B\nC\nA\n"},
        {"up: the first row cannot", "A\nB", {"A"}, up, ""},
        {"down: past an expanded group, into it", "A .\nB\n  C", {"A"}, down, "B\n  A .\n  C\n"},
        {"down: past a collapsed group, after it", "A .\nB -\n  C", {"A"}, down, "B -\n  C\nA .\n"},
        {"down: past a plain row", "A .\nB .", {"A"}, down, "B .\nA .\n"},
        {"down: two siblings past the next", "A .\nB .\nC .", {"A", "B"}, down, "C .\nA .\nB .\n"},
        {"down: the last child of a group out past the group's next sibling", "A\n  B\n  C\nD .", {"C"}, down,
         "A\n  B\nD .\nC\n"},
        {"down: the last row cannot", "A\nB", {"B"}, down, ""},
        {"down: nothing later at its level", "A\nB\n  C", {"C"}, down, ""},
        {"outdent: two children keep their order, later ones stay", "A\n  B\n  C\n  D", {"B", "C"}, out,
         "A\n  D\nB\nC\n"},
        {"outdent: a top-level row cannot", "A\n  B", {"A"}, out, ""},
        {"outdent: a gap", "A\n  B\n  C\n  D", {"B", "D"}, out, ""},
        {"outdent: mixed levels", "A\n  B\nC", {"B", "C"}, out, ""},
        {"indent: three siblings after a group, in order", "G\n  X\nA\nB\nC", {"A", "B", "C"}, in,
         "G\n  X\n  A\n  B\n  C\n"},
        {"indent: into a collapsed group, which opens", "G -\n  X\nA", {"A"}, in, "G\n  X\n  A\n"},
        {"indent: a first child cannot", "A\n  B\n  C", {"B"}, in, ""},
        {"indent: not after a row that is no group", "A .\nB", {"B"}, in, ""},
        {"indent: a gap", "G\nA\nB\nC", {"A", "C"}, in, ""},
        {"indent: mixed levels", "G\nA\n  B\nC", {"B", "C"}, in, ""},
        // H is filtered out: the sibling the user sees above A is P.
        {"indent with a filter: into the group the user sees", "P\n  x\nH\n  y\nA", {"A"}, in,
         "P\n  x\n  A\nH\n  y\n", {"H"}},
        {"indent with a filter: not past a hidden group", "P .\nH\n  y\nA", {"A"}, in, "", {"H"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline<FilteredOutlineModel> t(c.outline);
        t.model.rejected = QSet<QString>(c.rejected.begin(), c.rejected.end());
        // The set of rejected rows is a plain field, so the model has to be told to work out its
        // rows again before anything is selected.
        t.model.dataUpdated();
        t.select(c.selected);
        // Empties the log of the set-up, so that a refused move can be checked for leaving the
        // view without a single message.
        t.view.take();
        const QString before = t.tree();
        // Asked before the move, because the move changes the tree the answer is about.
        EXPECT_EQ(t.model.canMoveSelected(c.direction), !c.moved.isEmpty());
        t.model.moveSelectedItems(c.direction);
        if (c.moved.isEmpty()) {
            EXPECT_EQ(t.tree(), before);
            EXPECT_TRUE(t.view.lines.isEmpty()) << t.view.lines.join(u'\n').toStdString();
        } else {
            EXPECT_EQ(t.tree(), c.moved);
            // The moved rows stay selected, in the same order.
            EXPECT_EQ(t.selectedIDs(), c.selected);
        }
    }
}

TEST(KSOutlineViewModelMovesTest, NothingSelectedMovesNothing)
{
    TestOutline t(u"A\nB"_s);
    // B could be indented into the group A if it were selected, so the refusal comes from the
    // empty selection and not from the outline.
    for (const KSOutlineMoveDirection direction : {KSOutlineMoveDirectionUp, KSOutlineMoveDirectionDown,
                                                    KSOutlineMoveDirectionDecreaseIndent,
                                                    KSOutlineMoveDirectionIncreaseIndent})
        EXPECT_FALSE(t.model.canMoveSelected(direction));
}

TEST(KSOutlineViewModelMovesTest, Drops)
{
    const QString outline = uR"(
        P
          a
          b
          c
          d
          e
        Q
          q
        G -
          g
        X .
    )"_s;
    // The target index counts the children before the dragged rows are taken out, the index after
    // the drop without them. Dropping b and c at 4 in P means before e; both stood ahead of that
    // place, so it becomes 4 - 2 = 2. An empty target stands for the top level.
    struct Case
    {
        const char *name;
        QStringList dragged;
        QString target;
        qsizetype targetIndex;
        QString tree; // empty when the drop is refused
        qsizetype targetIndexAfter;
    };
    // Dragged rows land in the order of the outline, not of the list: q and a arrive in Q as a, q.
    // In the last case g is a group, but it is hidden in the collapsed G and so has no row to drop
    // on.
    const Case cases[] = {
        {"two of five children onto their parent before the fifth", {"b", "c"}, "P", 4,
         "P\n  a\n  d\n  b\n  c\n  e\nQ\n  q\nG -\n  g\nX .\n", 2},
        {"into another parent", {"q", "a"}, "Q", 0, "P\n  b\n  c\n  d\n  e\nQ\n  a\n  q\nG -\n  g\nX .\n", 0},
        {"to the top level", {"c"}, "", 0, "c\nP\n  a\n  b\n  d\n  e\nQ\n  q\nG -\n  g\nX .\n", 0},
        {"into a collapsed group, which opens", {"X"}, "G", 1, "P\n  a\n  b\n  c\n  d\n  e\nQ\n  q\nG\n  g\n  X .\n", 1},
        {"onto itself", {"P"}, "P", 0, "", 0},
        {"into its own subtree", {"P"}, "c", 0, "", 0},
        {"onto a row that is no group", {"a"}, "X", 0, "", 0},
        {"onto no row", {"a"}, "g", 0, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline t(outline);
        const QString before = t.tree();
        // Not const, since the model writes the adjusted target index back into it.
        KSOutlineViewReorderHelperObject drop{c.dragged, c.target, c.targetIndex};
        EXPECT_EQ(t.model.canReorder(drop), !c.tree.isEmpty());
        t.model.reorderUsingHelperObject(drop);
        EXPECT_EQ(t.tree(), c.tree.isEmpty() ? before : c.tree);
        if (!c.tree.isEmpty()) {
            EXPECT_EQ(drop.targetIndex, c.targetIndexAfter);
            // Both lists are sorted because only the set of selected rows matters here; a case may
            // name its dragged rows out of outline order.
            QStringList selected = t.selectedIDs();
            std::sort(selected.begin(), selected.end());
            QStringList dragged = c.dragged;
            std::sort(dragged.begin(), dragged.end());
            EXPECT_EQ(selected, dragged);
        }
    }
}

TEST(KSOutlineViewModelMovesTest, MovesByRowNumber)
{
    // Rows: A 0, B 1, C 2, D 3, E 4.
    const QString outline = u"A\n  B\n  C\nD\nE ."_s;
    // The target is counted with the moved row taken out. B from 1 to 3 leaves A, C, D, E and
    // comes in behind D; D is an open group, so B becomes its first child, at level 2, and stands
    // in row 3. Levels start at 1 for the top.
    struct Case
    {
        const char *name;
        qsizetype from, to;
        QString tree; // empty: nothing moves
        qsizetype level;
    };
    const Case cases[] = {
        {"up to the first row, into the root", 4, 0, "E .\nA\n  B\n  C\nD\n", 1},
        {"down onto an expanded group, as its first child", 1, 3, "A\n  C\nD\n  B\nE .\n", 2},
        {"up, into the expanded group above", 4, 2, "A\n  B\n    E .\n  C\nD\n", 3},
        {"down after a row that is no group", 0, 4, "D\nE .\nA\n  B\n  C\n", 2},
        {"into its own subtree", 0, 2, "", 3},
        {"onto itself", 2, 2, "", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline t(outline);
        const QString before = t.tree();
        // The level is answered even when the move itself is refused: from 0 to 2 gives 3, though
        // nothing moves afterwards.
        EXPECT_EQ(t.model.levelAfterMove(c.from, c.to), c.level);
        t.model.moveElement(c.from, c.to);
        EXPECT_EQ(t.tree(), c.tree.isEmpty() ? before : c.tree);
    }
}

TEST(KSOutlineViewModelMovesTest, MovesByIndexPath)
{
    const QString outline = u"A\n  B\n  C\nD\nE ."_s;
    // The tree is given only for moves that succeed; otherwise the outline before the call is
    // expected.
    struct Case
    {
        const char *name;
        QList<KSIndexPath> paths;
        KSIndexPath destination;
        bool moved;
        QString tree;
    };
    // The last number of the destination is the place among the children of the row named by the
    // numbers before it: {1, 0} is the first place in D, {1} the place after A at the top level.
    // An empty path names no place at all.
    const Case cases[] = {
        {"two children to the top level", {{0, 0}, {0, 1}}, {1}, true, "A\nB\nC\nD\nE .\n"},
        {"a row to the end of another parent", {{2}}, {1, 0}, true, "A\n  B\n  C\nD\n  E .\n"},
        {"into a moved row", {{0}}, {0, 1}, false, ""},
        {"into a row that is no group", {{0, 0}}, {2, 0}, false, ""},
        {"no row at the paths", {{7}, {0, 5}}, {0}, false, ""},
        {"no paths", {}, {0}, false, ""},
        {"no destination", {{0}}, {}, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline t(outline);
        const QString before = t.tree();
        EXPECT_EQ(t.model.moveItemsAtPathsToPath(c.paths, c.destination), c.moved);
        EXPECT_EQ(t.tree(), c.moved ? c.tree : before);
    }
}

TEST(KSOutlineViewModelMovesTest, PathsOfRows)
{
    // Rows: X 0, A 1, B 2, C 3; the path of the place after C is 1.0.1.
    TestOutline t(u"X\nA\n  B\n    C"_s);
    EXPECT_EQ(t.model.pathForItem(t.item("C")), (KSIndexPath{1, 0, 0}));
    // A path within an item starts below that item, so the 1 of A falls away. X doesn't contain C,
    // which gives an empty path.
    EXPECT_EQ(t.model.pathForItemInItem(t.item("C"), t.item("A")), (KSIndexPath{0, 0}));
    EXPECT_EQ(t.model.pathForItemInItem(t.item("C"), t.item("X")), KSIndexPath());
    EXPECT_EQ(t.model.itemAtPath({1, 0, 0}), t.item("C"));
    EXPECT_EQ(t.model.itemAtPath({1, 3}), nullptr);
    // One past the last row is still a place, after C within B; anything further has no path.
    EXPECT_EQ(t.model.visibleIndexToPath(4), (KSIndexPath{1, 0, 1}));
    EXPECT_EQ(t.model.visibleIndexToPath(5), KSIndexPath());
    // The answer keeps one entry for each ID asked for, so an unknown ID shows up as not found and
    // doesn't shift the others.
    EXPECT_EQ(t.model.indexesForItemsID({"B", "Z"}), (QList<qsizetype>{2, KSNotFound}));

    // Depth 0 is the top level. Row 0 moved by 3 goes past C: at depth 0 that place is after A,
    // path {2} with X still counted, and at depth 2 it is after C inside B.
    struct Case
    {
        QList<qsizetype> rows;
        qsizetype offset, depth;
        KSIndexPath path;
    };
    // At the first row the depth asked for can't be kept, as no row above could hold the moved
    // one, so depth 1 still gives {0}. No offset, a negative depth and a row that doesn't exist
    // each give an empty path.
    const Case cases[] = {
        {{0}, 3, 0, {2}},       // past the end of a deep subtree, up to the top level
        {{0}, 3, 2, {1, 0, 1}}, // the same place kept at depth 2
        {{3}, -2, 0, {1}},      // onto a row at the depth asked
        {{3}, -3, 1, {0}},      // onto the first row
        {{2}, 0, 0, {}},
        {{2}, 1, -1, {}},
        {{7}, 1, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.stringValue().toStdString());
        EXPECT_EQ(t.model.pathForRowsMovedBy(c.rows, c.offset, c.depth), c.path);
    }

    // A drop of rows by row position (where the block starts once moved) keeps the depth of the
    // first moved row.
    t.model.moveElements({"X"}, 3);
    // A, B and C fill rows 0 to 2, so the block starts at 3; X was at the top level and stays
    // there instead of going into B.
    EXPECT_EQ(t.tree(), "A\n  B\n    C\nX\n");
    t.model.moveElements({"A"}, 1); // inside its own subtree
    EXPECT_EQ(t.tree(), "A\n  B\n    C\nX\n");
}
