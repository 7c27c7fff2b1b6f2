// Adding and deleting rows: where a new row goes, which adds are possible, and exactly which rows a
// delete takes, also while a search or a filter hides rows.

#include "OutlineFixture.h"

#include "model/TestTreeItems.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace OutlineFixture;
using namespace Qt::StringLiterals;

namespace {

// Rows: A 0, B 1, C 2, D 3 (collapsed, E inside), F 4.
const QString kOutline = uR"(
    A
      B
      C .
    D -
      E
    F .
)"_s;

// Selects the rows of the IDs; the focused row is the given ID's, or none.
template<typename Model>
void focus(TestOutline<Model> &t, const QStringList &selected, const QString &focused)
{
    t.view.selectedRows = t.model.indexesArrayWithIDSArray(selected);
    t.view.currentRow = focused.isEmpty() ? KSNotFound : t.model.indexOfItem(t.item(focused));
}

} // namespace

TEST(KSOutlineViewModelAddDeleteTest, WhereANewRowGoes)
{
    struct Case
    {
        const char *name;
        QStringList selected;
        QString focused;
        std::function<KSTreeItemPtr(TestOutline<> &)> add;
        QString tree; // "N" stands for the new row
    };
    const auto option = [](int value) {
        return [value](TestOutline<> &t) { return t.model.addItemWithOption(KSAddItemOption(value)); };
    };
    const Case cases[] = {
        {"a sibling of a child", {"C"}, "C", option(0), "A\n  B\n  C .\n  N .\nD -\n  E\nF .\n"},
        {"a sibling of a top-level row", {"A"}, "A", option(0), "A\n  B\n  C .\nN .\nD -\n  E\nF .\n"},
        {"a sibling with nothing current goes last", {}, "", option(0), "A\n  B\n  C .\nD -\n  E\nF .\nN .\n"},
        {"a child of a collapsed group expands it", {"D"}, "D", option(1), "A\n  B\n  C .\nD\n  E\n  N .\nF .\n"},
        {"a child of a row that is no group follows it", {}, "C", option(1), "A\n  B\n  C .\n  N .\nD -\n  E\nF .\n"},
        {"an aunt follows the parent", {"B"}, "B", option(2), "A\n  B\n  C .\nN .\nD -\n  E\nF .\n"},
        {"an aunt of a top-level row is a sibling", {"D"}, "D", option(2), "A\n  B\n  C .\nD -\n  E\nN .\nF .\n"},
        {"addItem goes into a group", {"A"}, "A", [](TestOutline<> &t) { return t.model.addItem(); },
         "A\n  B\n  C .\n  N .\nD -\n  E\nF .\n"},
        {"addItem follows a row that is no group", {"F"}, "F", [](TestOutline<> &t) { return t.model.addItem(); },
         "A\n  B\n  C .\nD -\n  E\nF .\nN .\n"},
        {"addGroup into a collapsed group expands it", {"D"}, "D", [](TestOutline<> &t) { return t.model.addGroup(); },
         "A\n  B\n  C .\nD\n  E\n  N\nF .\n"},
        {"the last top-most selected row is current", {"B", "F"}, "B",
         [](TestOutline<> &t) { return t.model.addItemInsideSelected(false); },
         "A\n  B\n  C .\nD -\n  E\nF .\nN .\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline t(kOutline);
        focus(t, c.selected, c.focused);
        const KSTreeItemPtr added = c.add(t);
        ASSERT_TRUE(added);
        static_cast<KSTreeItemWithTitle &>(*added).setTitle("N");
        EXPECT_EQ(t.tree(), c.tree);
        EXPECT_EQ(t.model.indexOfItem(added), t.model.allVisibleElementsArray().indexOf(added));
        EXPECT_NE(t.model.indexOfItem(added), KSNotFound);
    }
}

TEST(KSOutlineViewModelAddDeleteTest, AnAddThatDoesNotHappenAnswersNone)
{
    TestOutline t(kOutline);
    focus(t, {"B"}, "B");
    EXPECT_EQ(t.model.addItemWithOption(KSAddItemOption(7)), nullptr);
    // The tree refuses to put a row into its own subtree.
    LogRecorder log;
    EXPECT_EQ(t.model.addItemNearSelection(t.item("A"), true), nullptr);
    EXPECT_TRUE(log.lines().contains("WARNING::NewChild is parent of self"));
    // With the focused row past the end there is no current item.
    t.view.selectedRows.clear();
    t.view.currentRow = 9;
    EXPECT_EQ(t.model.addItem(), nullptr);
    EXPECT_EQ(t.tree(), normalized(kOutline));
}

TEST(KSOutlineViewModelAddDeleteTest, InASearchANewRowGoesRightAfterTheCurrentOnePastHiddenSiblings)
{
    // The search hides "Yb" in front of "Xa": counted among the shown siblings only, "right after
    // Xa" would be in front of it.
    TestOutline t(u"Yb\nXa\nXc"_s);
    t.model.setFilteredString("x");
    focus(t, {"Xa"}, "Xa");
    const KSTreeItemPtr added = t.model.addItemWithOption(KSAddItemOptionSibling);
    ASSERT_TRUE(added);
    EXPECT_EQ(t.root()->totalIndexOfChild(*added), 2);
}

TEST(KSOutlineViewModelAddDeleteTest, WhichAddsArePossible)
{
    struct Case
    {
        const char *name;
        QStringList selected;
        QString focused;
        bool sibling, child, aunt;
    };
    const Case cases[] = {
        {"nothing current", {}, "", true, false, false},
        {"a focused child", {"B"}, "B", true, true, true},
        {"a focused top-level row", {"D"}, "D", true, true, false},
        {"a selected child without focus", {"C"}, "", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline t(kOutline);
        focus(t, c.selected, c.focused);
        EXPECT_EQ(t.model.canAddItemWithOption(KSAddItemOptionSibling), c.sibling);
        EXPECT_EQ(t.model.canAddItemWithOption(KSAddItemOptionChild), c.child);
        EXPECT_EQ(t.model.canAddItemWithOption(KSAddItemOptionAunt), c.aunt);
        EXPECT_FALSE(t.model.canAddItemWithOption(KSAddItemOption(3)));
    }
}

TEST(KSOutlineViewModelAddDeleteTest, WhatADeleteTakes)
{
    struct Case
    {
        const char *name;
        std::function<void(TestOutline<FilteredOutlineModel> &)> prepare; // a search or a filter
        QStringList selected;
        QString focused;
        bool deleteAll;
        QString tree;
        QStringList reported; // what the delegate hears about the deletion
    };
    const auto none = [](TestOutline<FilteredOutlineModel> &) {};
    const auto search = [](TestOutline<FilteredOutlineModel> &t) { t.model.setFilteredString("c"); };
    const auto filter = [](TestOutline<FilteredOutlineModel> &t) {
        t.model.rejected = {"F"};
        t.model.dataUpdated();
    };
    const Case cases[] = {
        {"one row", none, {"C"}, "C", false, "A\n  B\nD -\n  E\nF .\n", {"didDeleteSelected 2"}},
        {"a parent with its children, once", none, {"A", "B", "C"}, "A", false, "D -\n  E\nF .\n",
         {"didDeleteSelected 0"}},
        {"every row", none, {"A", "B", "C", "D", "F"}, "F", false, "", {"didDeleteSelected 0"}},
        {"the focused row alone", none, {}, "D", false, "A\n  B\n  C .\nF .\n", {"didDeleteSelected 0"}},
        {"nothing current deletes nothing", none, {}, "", false, normalized(kOutline), {"didDeleteSelected 0"}},
        {"the cut with nothing current takes every row", none, {}, "", true, "", {"didDeleteSelected 0"}},
        {"the focused row past the end", none, {}, "X", false, normalized(kOutline), {}},
        // The search for "c" shows A and C only: B and the rest are hidden.
        {"every shown row in a search takes hidden rows only inside them", search, {"A", "C"}, "C", false,
         "D - ~\n  E ~\nF . ~\n", {"didDeleteSelected 0"}},
        {"the cut in a search leaves the hidden rows", search, {}, "", true, "D - ~\n  E ~\nF . ~\n",
         {"didDeleteSelected 0"}},
        {"every shown row with a filter on", filter, {"A", "B", "C", "D"}, "D", false, "F .\n",
         {"didDeleteSelected 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline<FilteredOutlineModel> t(kOutline);
        c.prepare(t);
        focus(t, c.selected, c.focused);
        if (c.focused == u"X")
            t.view.currentRow = 9;
        t.view.take();
        t.model.removeSelectedRows(c.deleteAll);
        EXPECT_EQ(t.tree(), c.tree);
        const QStringList lines = t.view.take();
        QStringList reported;
        for (const QString &line : lines) {
            if (line.startsWith(u"didDeleteSelected"))
                reported << line;
        }
        EXPECT_EQ(reported, c.reported);
    }
}

TEST(KSOutlineViewModelAddDeleteTest, FewRowsGoOneByOneAndTenOrMoreInOneBatch)
{
    QString outline;
    for (int i = 1; i <= 20; ++i)
        outline += u"R%1 .\n"_s.arg(i);
    for (const int count : {9, 10}) {
        SCOPED_TRACE(count);
        TestOutline t(outline);
        QStringList selected;
        for (int i = 1; i <= count; ++i)
            selected << u"R%1"_s.arg(2 * i - 1);
        focus(t, selected, selected.last());
        t.view.take();
        t.model.removeSelected();
        EXPECT_EQ(t.model.totalItemsCount(), 20 - count);
        const QStringList lines = t.view.take();
        // One by one, each deletion is shown as it happens; in a batch, the view reloads once.
        EXPECT_EQ(lines.filter(QRegularExpression(u"^did 1 "_s)).size(), count == 9 ? 9 : 0);
        EXPECT_EQ(lines.count("didUpdate"), count == 9 ? 0 : 1);
    }
}

TEST(KSOutlineViewModelAddDeleteTest, TheCutsDeleteAllIsLoggedAndOneReload)
{
    TestOutline t(kOutline);
    LogRecorder log;
    t.model.removeSelectedRows(true);
    EXPECT_TRUE(log.lines().contains("KSTreeItem:: deleteAllChilds"));
    EXPECT_EQ(t.view.take(), (QStringList{"willUpdate", "willUpdateSilently A 1",
                                          "didUpdateSilently", "willUpdateSilently D 1",
                                          "didUpdateSilently", "willUpdateSilently F 1",
                                          "didUpdateSilently", "willUpdate", "didUpdate",
                                          "didDeleteSelected 0"}));
}

// An added row's rows are put in place rather than all recomputed: they must be the rows, in the
// places, and at the positions the model finds them, that a full recompute gives, with or without
// a delegate, past collapsed, rejected and hidden rows.
TEST(KSOutlineViewModelAddDeleteTest, AnAddedRowTakesThePlaceAFullRecomputeGivesIt)
{
    // C1 is rejected by the display test and C2 hidden: nothing of C's shows below it.
    const QString outline = u"A\n  A1\n  A2\nB -\n  B1\nC\n  C1\n    C11\n  C2\nD"_s;
    const struct
    {
        const char *name;
        QString parent; // none for the root
        qsizetype index;
        bool collapsed;
    } cases[] = {
        {"at the end of the top level", {}, 4, false},
        {"first at the top level", {}, 0, false},
        {"after a collapsed group", {}, 2, false},
        {"at the end of an expanded group", u"A"_s, 2, false},
        {"in front of a rejected and a hidden row", u"C"_s, 0, false},
        {"a collapsed group, alone", u"A"_s, 1, true},
        {"into a collapsed group, not shown", u"B"_s, 0, false},
        {"into a rejected row, not shown", u"C1"_s, 1, false},
    };
    const auto check = [](FilteredOutlineModel &model, const char *name, bool withDelegate) {
        SCOPED_TRACE(std::string(name) + (withDelegate ? ", with a delegate" : ", alone"));
        const QString spliced = rowsText(model);
        const KSTreeItemList rows = model.allVisibleElementsArray();
        for (qsizetype row = 0; row < rows.size(); ++row)
            EXPECT_EQ(model.indexOfItem(rows.at(row).get()), row) << qPrintable(titleOf(*rows.at(row)));
        model.dataUpdated();
        EXPECT_EQ(spliced, rowsText(model));
    };
    for (const auto &c : cases) {
        for (const bool withDelegate : {true, false}) {
            TestOutline<FilteredOutlineModel> t;
            if (!withDelegate)
                t.model.setDelegate(nullptr);
            t.model.rejected = {u"C1"_s};
            buildOutline(t.root(), outline, t.model.itemClass());
            t.item(u"C2"_s)->setIsHidden(true);
            t.model.dataUpdated();
            ASSERT_EQ(t.rows(), u"A\n  A1\n  A2\nB\nC\nD\n"_s);

            const KSTreeItemPtr added = newRow(u"N"_s);
            added->setIsGroup(true);
            added->addChild(newRow(u"N1"_s));
            added->setIsExpanded(!c.collapsed);
            const KSTreeItemPtr parent = c.parent.isEmpty() ? t.root() : t.item(c.parent);
            ASSERT_TRUE(parent->addChildAtIndex(added, c.index)) << c.name;
            check(t.model, c.name, withDelegate);
        }
    }
}

// Many changes one after another, each bringing the rows up to date in place: the rows are those
// the tree shows, and every row stays found at its place, also past the point where the model
// renumbers its rows anew.
TEST(KSOutlineViewModelAddDeleteTest, RowsStayFoundThroughManySuccessiveChanges)
{
    TestOutline<> t(u"A\n  A1\n  A2\nB\n  B1\n    B11\nC\n  C1\nD\n"_s);
    quint32 seed = 7;
    const auto next = [&seed](qsizetype bound) {
        seed = seed * 1103515245u + 12345u;
        return qsizetype((seed >> 8) % quint32(bound));
    };
    int made = 0;
    for (int step = 0; step < 150; ++step) {
        const KSTreeItemList all = t.root()->allElementsArray();
        const KSTreeItemPtr item = all.at(1 + next(all.size() - 1));  // never the root
        switch (next(4)) {
        case 0: { // a new row, somewhere among the item's children
            const KSTreeItemPtr row = newRow(u"N%1"_s.arg(++made));
            item->setIsGroup(true);
            ASSERT_TRUE(item->addChildAtIndex(row, next(item->totalChildCount() + 1)));
            break;
        }
        case 1: // a row goes, with its rows, while a few stay
            if (all.size() > 12)
                item->deleteFromParent();
            break;
        case 2: // a group opens or closes
            item->setIsExpanded(!item->isExpanded());
            break;
        default: { // a row moves among its siblings
            const KSTreeItemPtr parent = item->parent();
            parent->moveChildToIndex(item->ID(), next(parent->totalChildCount()));
            break;
        }
        }
        SCOPED_TRACE(step);
        const KSTreeItemList rows = t.model.allVisibleElementsArray();
        ASSERT_EQ(rows, t.root()->toArray());
        for (qsizetype row = 0; row < rows.size(); ++row)
            ASSERT_EQ(t.model.indexOfItem(rows.at(row).get()), row) << qPrintable(titleOf(*rows.at(row)));
        for (const KSTreeItemPtr &any : all) {
            if (!rows.contains(any)) {
                ASSERT_EQ(t.model.indexOfItem(any.get()), KSNotFound) << qPrintable(titleOf(*any));
            }
        }
    }
}
