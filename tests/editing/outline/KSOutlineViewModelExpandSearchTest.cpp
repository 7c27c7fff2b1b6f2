// Expand-all and collapse-all with their availability, and the search: which rows it shows, its
// results, how it stays current, and what is left when it ends.

#include "OutlineFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace OutlineFixture;
using namespace Qt::StringLiterals;

// Builds outlines from indented text, acts on their model and compares the outcome as text again.
// A dash after a title marks a collapsed row, a dot a row that is no group; the tree text holds
// the state of the items, the rows text only what is shown, so the two together tell a hidden row
// from a changed one. Expansion happens at once unless a test switches steps on, and then the
// event loop has to run until the change is over. A search sits on top of the same items and
// leaves their expansion alone.
TEST(KSOutlineViewModelExpandSearchTest, ExpandAllAndCollapseAll)
{
    TestOutline empty;
    EXPECT_FALSE(empty.model.canExpandAll());
    EXPECT_FALSE(empty.model.canCollapseAll());

    // A and C are closed while B and the empty group D are open, so both commands have something
    // to do from the start.
    TestOutline t(u"A -\n  B\n    C -\n      D\nE ."_s);
    EXPECT_TRUE(t.model.canExpandAll());
    EXPECT_TRUE(t.model.canCollapseAll());
    EXPECT_TRUE(t.model.canExpandCollapseEmptyGroup());

    t.model.expandAll();
    EXPECT_EQ(t.tree(), "A\n  B\n    C\n      D\nE .\n");
    EXPECT_EQ(t.rows(), "A\n  B\n    C\n      D\nE\n");
    EXPECT_FALSE(t.model.canExpandAll());
    // One batch: one will-update, one reload.
    const QStringList lines = t.view.take();
    // Other lines may lie between the two, but the update has to be opened before the first change
    // and closed once after the last.
    EXPECT_EQ(lines.first(), "willUpdate");
    EXPECT_EQ(lines.count("didUpdate"), 1);
    EXPECT_EQ(lines.last(), "didUpdate");

    t.model.collapseAll();
    // Every item gets the closed state, also those below a closed parent, the empty group D and
    // even E, which is no group.
    EXPECT_EQ(t.tree(), "A -\n  B -\n    C -\n      D -\nE - .\n");
    EXPECT_EQ(t.rows(), "A\nE\n");
    EXPECT_FALSE(t.model.canCollapseAll());
    EXPECT_TRUE(t.model.canExpandAll());

    // Rows opened one by one: the answer holds while a closed row is left, the empty group D last.
    for (const QString &title : {u"A"_s, u"B"_s, u"C"_s}) {
        t.item(title)->setIsExpanded(true);
        EXPECT_TRUE(t.model.canExpandAll()) << qPrintable(title);
    }
    t.item(u"D"_s)->setIsExpanded(true);
    // E is still closed here from the collapse above. As a row that is no group and has no
    // children, it doesn't keep expand-all available.
    EXPECT_FALSE(t.model.canExpandAll());
    // One closed row with children is enough to make expand-all available again.
    t.item(u"B"_s)->setIsExpanded(false);
    EXPECT_TRUE(t.model.canExpandAll());
}

TEST(KSOutlineViewModelExpandSearchTest, SearchShowsTheWayToEveryMatch)
{
    const QString outline = uR"(
        Notes
          Shopping
            Milk
        Work -
          Report
            Summary
        Über uns
          Straße
        ΛΟΓΟΣ
    )"_s;
    // The rows hold the matches and their ancestors, the results the matches alone, joined by
    // spaces. For "summ" three rows are shown but Summary is the only result. A match doesn't
    // bring its children: "NOTE" shows Notes without Shopping.
    struct Case
    {
        const char *name;
        QString text;
        QString rows;
        QString results;
    };
    const Case cases[] = {
        {"a row found whatever the case", u"NOTE"_s, u"Notes\n"_s, u"Notes"_s},
        {"a grandchild of a collapsed row, with its parent and grandparent", u"summ"_s,
         u"Work\n  Report\n    Summary\n"_s, u"Summary"_s},
        {"several results in row order", u"r"_s, u"Work\n  Report\n    Summary\nÜber uns\n  Straße\n"_s,
         u"Work Report Summary Über uns Straße"_s},
        {"German: umlaut", u"über"_s, u"Über uns\n"_s, u"Über uns"_s},
        {"German: capital sharp s", u"STRAẞE"_s, u"Über uns\n  Straße\n"_s, u"Straße"_s},
        {"Greek: final and medial sigma", u"λογος"_s, u"ΛΟΓΟΣ\n"_s, u"ΛΟΓΟΣ"_s},
        {"a text of 256 characters", QString(256, u'm'), u""_s, u""_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline t(outline);
        // Taken before the search so that the rows after clearing it can be compared, with Work
        // closed again and its descendants hidden.
        const QString rows = t.rows();
        t.model.setFilteredString(c.text);
        // A search without a match is still a search: the long text leaves no rows, yet the model
        // reports a search and updates the view.
        EXPECT_TRUE(t.model.isSearch());
        EXPECT_EQ(t.rows(), c.rows);
        EXPECT_EQ(titles(t.model.searchResultsArray()), c.results);
        // The log is read before the search is cleared, so exactly one pair of updates belongs to
        // setting the text.
        EXPECT_EQ(t.view.take(), (QStringList{"willUpdate", "didUpdate"}));
        t.model.clearSearch();
        EXPECT_FALSE(t.model.isSearch());
        EXPECT_EQ(t.rows(), rows); // the search never changed the expansion
        EXPECT_EQ(t.model.searchResultsCount(), 0);
    }
}

TEST(KSOutlineViewModelExpandSearchTest, ResultsByPositionAndByRow)
{
    // During the search for "e": Alpha 0, Beta 1 (result), Gamma 2, Delta 3 (result), Echo 4 (result).
    TestOutline t(u"Alpha -\n  Beta\nGamma -\n  Delta\nEcho ."_s);
    t.model.setFilteredString("e");
    ASSERT_EQ(t.rows(), "Alpha\n  Beta\nGamma\n  Delta\nEcho\n");
    // Five rows are shown for three results, because Alpha and Gamma are there only as parents.
    // Positions among the results and row numbers therefore differ, and the two lookups below
    // translate in opposite directions.
    EXPECT_EQ(t.model.searchResultsCount(), 3);
    EXPECT_EQ(t.model.searchResultItemAtIndex(1), t.item("Delta"));
    EXPECT_EQ(t.model.searchResultItemAtIndex(3), nullptr);
    EXPECT_EQ(t.model.searchResultItemAtIndex(KSNotFound), nullptr);
    // Result 1 is Delta, which stands in row 3; the opposite lookup for row 4, Echo, gives result
    // 2.
    EXPECT_EQ(t.model.searchResultRow(1), 3);
    EXPECT_EQ(t.model.searchResultRow(3), KSNotFound);
    EXPECT_EQ(t.model.searchResultIndexInGlobalListAtIndex(4), 2);
    EXPECT_EQ(t.model.searchResultIndexInGlobalListAtIndex(2), KSNotFound); // Gamma is no result
    EXPECT_EQ(t.model.searchResultIndexInGlobalListAtIndex(9), KSNotFound);
    // A collapsed parent shows its children during a search.
    EXPECT_EQ(titles(t.model.visibleChildren("Gamma")), "Delta");
}

TEST(KSOutlineViewModelExpandSearchTest, ARenamedRowIsFilteredAtOnce)
{
    TestOutline t(u"Notes\n  Milk\nWork"_s);
    t.model.setFilteredString("o");
    ASSERT_EQ(t.rows(), "Notes\nWork\n");
    // Items are handed out by their base type, while the title is set on the derived one. The cast
    // isn't checked at run time, so it relies on the fixture's items being of that type.
    static_cast<KSTreeItemWithTitle &>(*t.item("Work")).setTitle("Job");
    EXPECT_EQ(titles(t.model.searchResultsArray()), "Notes Job");
    // Neither List nor its child Milk contains an "o", so the row leaves the search altogether.
    static_cast<KSTreeItemWithTitle &>(*t.item("Notes")).setTitle("List");
    EXPECT_EQ(t.rows(), "Job\n");
    EXPECT_EQ(titles(t.model.searchResultsArray()), "Job");
    // A hidden row becomes a match by its new title and brings its parent back. List is shown
    // again without being a result.
    static_cast<KSTreeItemWithTitle &>(*t.item("Milk")).setTitle("Tofu");
    EXPECT_EQ(t.rows(), "List\n  Tofu\nJob\n");
    EXPECT_EQ(titles(t.model.searchResultsArray()), "Tofu Job");
}

namespace {

// The rows of the tree as it stands, as a model that made them all at once would show them.
QString rowsOfTree(const KSTreeItemPtr &root)
{
    QString text;
    // Indentation is relative to the root passed in: with a root at level 0, an item at level 1
    // gets 2 * (1 - 0 - 1) = 0 spaces and one at level 2 gets two, which is the layout of the
    // fixture's rows text.
    for (const KSTreeItemPtr &item : root->toArrayWithSearch(false))
        text += QString(2 * (item->level() - root->level() - 1), u' ') + titleOf(*item) + u'\n';
    return text;
}

// Runs the model's steps until the change of expansion under way is over, checking the rows after
// every step: an outline that opens shows the first part of the rows of its tree as it stands, one
// that closes exactly those rows. The number of steps taken.
int runExpansionSteps(TestOutline<> &t, bool opening)
{
    int steps = 0;
    // Ten seconds bound the loop, so a change that never ends fails the expectation after it
    // instead of hanging the test.
    QDeadlineTimer deadline(10000);
    while (t.model.isChangingExpansion() && !deadline.hasExpired()) {
        const QString shown = t.rows();
        // Read anew in each round, since the expansion of the items may change between steps and
        // the rows are held against the tree of the same moment.
        const QString tree = rowsOfTree(t.root());
        if (opening)
            EXPECT_TRUE(tree.startsWith(shown)) << "step " << steps << ":\n" << qPrintable(shown);
        else
            EXPECT_EQ(shown, tree) << "step " << steps;
        // The model goes on only when events are processed. The check above thus also covers the
        // state right after the command, before any event has run.
        QCoreApplication::processEvents();
        ++steps;
    }
    EXPECT_FALSE(t.model.isChangingExpansion());
    // A prefix is enough while rows are opening, but at the end the shown rows must be complete.
    EXPECT_EQ(t.rows(), rowsOfTree(t.root()));
    return steps;
}

} // namespace

TEST(KSOutlineViewModelExpandSearchTest, ExpandAllAndCollapseAllInSteps)
{
    const QString outline = uR"(
        A -
          A1
            A1a
            A1b -
              A1b1
          A2 .
        B
          B1 -
            B1a
          B2
            B2a -
              B2a1
        C .
    )"_s;
    struct Case
    {
        const char *name;
        bool expand;
        QString rows;  // at the end
    };
    const Case cases[] = {
        {"expand all", true, u"A\n  A1\n    A1a\n    A1b\n      A1b1\n  A2\nB\n  B1\n    B1a\n  B2\n    B2a\n      B2a1\nC\n"_s},
        {"collapse all", false, u"A\nB\nC\n"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline t(outline);
        t.model.setTakesRowsInSteps(true);
        // Two items a step spread the 13 items of the outline over several steps, so that the
        // change is still under way after the command and more than two rounds are needed.
        t.model.setItemsPerExpansionStep(2);
        const QString before = t.tree();
        const QString rowsBefore = t.rows();
        // B is the seventh row of the fully opened outline, further down than two items from the
        // top, so the check after the command shows that the first step reaches the selection.
        t.select({u"B"_s});
        {
            KSUndoManager::UserCommandScope command;
            c.expand ? t.model.expandAll() : t.model.collapseAll();
        }
        EXPECT_TRUE(t.model.isChangingExpansion());
        // The selected row is among the first step's rows.
        EXPECT_TRUE(t.rows().contains(u"B\n"_s));
        EXPECT_GT(runExpansionSteps(t, c.expand), 2);
        EXPECT_EQ(t.rows(), c.rows);
        // Only the command just carried out has to be unavailable; the opposite one isn't checked.
        EXPECT_EQ(c.expand ? t.model.canExpandAll() : t.model.canCollapseAll(), false);
        const QString after = t.tree();

        // Undo gives back every item's expansion, in steps too; redo changes them again.
        t.model.undo();
        // Undo runs the other way: after expand-all it closes rows, which must match the tree at
        // every step, and after collapse-all it opens them, where a first part is enough.
        runExpansionSteps(t, !c.expand);
        // The tree text also covers items hidden under closed parents, such as A1b below A, which
        // the rows alone wouldn't show.
        EXPECT_EQ(t.tree(), before);
        EXPECT_EQ(t.rows(), rowsBefore);
        t.model.redo();
        runExpansionSteps(t, c.expand);
        EXPECT_EQ(t.tree(), after);
    }
}

TEST(KSOutlineViewModelExpandSearchTest, ACommandDuringExpandAllFinishesItFirst)
{
    TestOutline t(u"A -\n  A1 -\n    A1a\nB -\n  B1 -\n    B1a\n"_s);
    t.model.setTakesRowsInSteps(true);
    // One item a step leaves the change unfinished when the next command comes, which the
    // assertions on a change under way rely on.
    t.model.setItemsPerExpansionStep(1);
    const QString before = t.tree();
    {
        KSUndoManager::UserCommandScope command;
        t.model.expandAll();
    }
    ASSERT_TRUE(t.model.isChangingExpansion());
    // Undo comes before the steps are over: the whole of expand-all is there to undo.
    t.model.undo();
    runExpansionSteps(t, false);
    EXPECT_EQ(t.tree(), before);
    EXPECT_EQ(t.rows(), u"A\nB\n"_s);
    // A change of the tree finishes the steps as well.
    {
        KSUndoManager::UserCommandScope command;
        t.model.expandAll();
    }
    ASSERT_TRUE(t.model.isChangingExpansion());
    // No events are processed between the deletion and the checks, so the deletion itself has to
    // complete the expansion. B1 stays as an open row without children.
    t.item(u"B1a"_s)->deleteFromParent();
    EXPECT_FALSE(t.model.isChangingExpansion());
    EXPECT_EQ(t.rows(), u"A\n  A1\n    A1a\nB\n  B1\n"_s);
}

TEST(KSOutlineViewModelExpandSearchTest, TheCountsBehindExpandAndCollapseAllFollowEveryChange)
{
    // What the tree's counts answer, beside a walk of its items.
    const auto countsText = [](const KSTreeItem &root) {
        // Missing counts become a text of their own, which can't equal the four numbers of the
        // walk and so fails the comparison.
        const std::optional<KSTreeItem::ExpansionCounts> counts = root.expansionCountsBelow();
        if (!counts)
            return u"none"_s;
        return u"%1 %2 %3 %4"_s.arg(counts->openWithChildren)
            .arg(counts->closedWithChildren)
            .arg(counts->openEmptyGroups)
            .arg(counts->closedEmptyGroups);
    };
    const auto walkText = [](const KSTreeItem &root) {
        qsizetype states[4] = {};
        for (const KSTreeItemPtr &item : root.allElementsArrayWithRoot(false)) {
            const bool open = item->isExpanded();
            // Children decide first: an item with children is counted whether or not it is a
            // group. A childless item counts only as a group, and a plain childless row appears in
            // none of the four numbers.
            if (item->totalChildCount() > 0)
                ++states[open ? 0 : 1];
            else if (item->isGroup())
                ++states[open ? 2 : 3];
        }
        return u"%1 %2 %3 %4"_s.arg(states[0]).arg(states[1]).arg(states[2]).arg(states[3]);
    };
    struct Case
    {
        const char *name;
        // Takes the whole fixture, because some changes go through the model and others straight
        // to an item; the counts have to follow both.
        std::function<void(TestOutline<> &)> change;
    };
    const Case cases[] = {
        {"a row added to a leaf group", [](TestOutline<> &t) {
             // D is an open empty group, so its first child moves it from the empty groups to the
             // rows with children.
             t.select({u"D"_s});
             t.model.addChildItem();
         }},
        {"a row added after another", [](TestOutline<> &t) {
             t.select({u"E"_s});
             t.model.addItem();
         }},
        {"the last child deleted", [](TestOutline<> &t) { t.item(u"D"_s)->deleteFromParent(); }},
        {"a subtree deleted", [](TestOutline<> &t) { t.item(u"A"_s)->deleteFromParent(); }},
        {"several rows deleted", [](TestOutline<> &t) {
             t.select({u"B"_s, u"E"_s, u"F"_s});
             t.model.removeSelected();
         }},
        {"indented", [](TestOutline<> &t) {
             t.select({u"E"_s});
             t.model.moveSelectedItems(KSOutlineMoveDirectionIncreaseIndent);
         }},
        {"outdented", [](TestOutline<> &t) {
             // D was the only child of C, so moving it out turns C into an empty group.
             t.select({u"D"_s});
             t.model.moveSelectedItems(KSOutlineMoveDirectionDecreaseIndent);
         }},
        {"moved up", [](TestOutline<> &t) {
             t.select({u"E"_s});
             t.model.moveSelectedItems(KSOutlineMoveDirectionUp);
         }},
        {"a row expanded", [](TestOutline<> &t) { t.item(u"H"_s)->setIsExpanded(true); }},
        {"a row collapsed", [](TestOutline<> &t) { t.item(u"A"_s)->setIsExpanded(false); }},
        {"no group any more", [](TestOutline<> &t) { t.item(u"F"_s)->setIsGroup(false); }},
        {"expand all", [](TestOutline<> &t) { t.model.expandAll(); }},
        {"collapse all", [](TestOutline<> &t) { t.model.collapseAll(); }},
        {"rows pasted as lines", [](TestOutline<> &t) {
             t.select({u"B"_s});
             t.model.pasteStringNeedDeleteCurrentIfItIsEmpty(u"x\ny\nz"_s, false);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline t(u"A\n  B\n    C\n      D\n  E .\nF -\nG .\nH -\n  I ."_s);
        t.root()->indexTreeIDs();
        const QString before = walkText(*t.root());
        // Stops the test when the counts are off before any change, since the comparisons after it
        // would then say nothing about the change.
        ASSERT_EQ(countsText(*t.root()), before);
        {
            // Groups the change, also one made directly on an item, so that the single undo below
            // brings back the starting state.
            KSUndoManager::UserCommandScope command;
            c.change(t);
        }
        EXPECT_EQ(countsText(*t.root()), walkText(*t.root()));
        // The model's answers are held against those of the tree itself, besides the comparison of
        // the numbers.
        EXPECT_EQ(t.model.canCollapseAll(), t.root()->canCollapseAll());
        EXPECT_EQ(t.model.canExpandAll(), t.root()->canExpandAll());
        t.model.undo();
        EXPECT_EQ(walkText(*t.root()), before);
        EXPECT_EQ(countsText(*t.root()), before);
        t.model.redo();
        EXPECT_EQ(countsText(*t.root()), walkText(*t.root()));
    }
}
