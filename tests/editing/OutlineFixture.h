// Outlines written as indented text, so that a test states a whole tree, or a model's rows, at
// once. One line per item, two spaces per level, the title (which is also the item's ID), then
// flags: "-" collapsed, "." not a group, "~" hidden (written only). A common indentation of all
// lines is ignored, and so are blank lines.
//
//     A
//       B .
//       C -
//         D
//
// TestOutline<Model> is a model with a RecordingOutlineDelegate attached, filled from such text
// with nothing recorded and nothing to undo.
#pragma once

#include "RecordingOutlineDelegate.h"

#include "model/tree/KSTreeItemWithTitle_EventsNotifier.h"
#include "model/xml/KSTreeItemDictionaryForm.h"
#include "platform/KSUndoManager.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <limits>

namespace OutlineFixture {

inline QString titleOf(const KSTreeItem &item)
{
    const auto *titled = dynamic_cast<const KSTreeItemWithTitle *>(&item);
    return titled ? titled->title() : item.ID();
}

inline qsizetype indentOf(const QString &line)
{
    qsizetype spaces = 0;
    while (spaces < line.size() && line.at(spaces) == u' ')
        ++spaces;
    return spaces;
}

// The text's lines without blank ones, without trailing spaces and without the indentation
// they all share.
inline QStringList significantLines(const QString &text)
{
    QStringList lines;
    qsizetype common = std::numeric_limits<qsizetype>::max();
    for (QString line : text.split(u'\n')) {
        while (line.endsWith(u' '))
            line.chop(1);
        if (line.isEmpty())
            continue;
        common = std::min(common, indentOf(line));
        lines << line;
    }
    for (QString &line : lines)
        line.remove(0, common);
    return lines;
}

// The form that treeText and rowsText write: each line ending in "\n".
inline QString normalized(const QString &text)
{
    QString result;
    for (const QString &line : significantLines(text))
        result += line + u'\n';
    return result;
}

// Fills the empty root from the text with items of the given class, silently (the root is
// loading meanwhile).
inline void buildOutline(const KSTreeItemPtr &root, const QString &text, const KSTreeItemClassInfo &itemClass)
{
    root->beginLoading();
    QList<KSTreeItemPtr> parents{root};
    for (const QString &line : significantLines(text)) {
        QStringList words = line.trimmed().split(u' ');
        bool collapsed = false;
        bool group = true;
        while (words.size() > 1) {
            if (words.last() == u"-")
                collapsed = true;
            else if (words.last() == u".")
                group = false;
            else
                break;
            words.removeLast();
        }
        const QString title = words.join(u' ');
        const KSTreeItemPtr item = itemClass.createObject();
        item->setID(title);
        if (const auto titled = std::dynamic_pointer_cast<KSTreeItemWithTitle>(item))
            titled->setTitle(title);
        item->setIsGroup(group);
        item->setIsExpanded(!collapsed);
        parents.resize(std::min(indentOf(line) / 2 + 1, parents.size()));
        parents.last()->addChild(item);
        parents << item;
    }
    root->endLoading();
}

inline void appendTreeText(QString &text, const KSTreeItem &parent, int depth)
{
    for (const KSTreeItemPtr &child : parent.childItems()) {
        text += QString(2 * depth, u' ') + titleOf(*child);
        if (!child->isExpanded())
            text += QStringLiteral(" -");
        if (!child->isGroup())
            text += QStringLiteral(" .");
        if (child->isHidden())
            text += QStringLiteral(" ~");
        text += u'\n';
        appendTreeText(text, *child, depth + 1);
    }
}

// Every item below the root, hidden ones included, with its flags.
inline QString treeText(const KSTreeItemPtr &root)
{
    QString text;
    appendTreeText(text, *root, 0);
    return text;
}

// The model's rows, each indented by its depth below the root, titles only.
inline QString rowsText(const KSOutlineViewModel &model)
{
    const qsizetype rootLevel = model.taskTree()->level();
    QString text;
    for (const KSTreeItemPtr &row : model.allVisibleElementsArray())
        text += QString(2 * (row->level() - rootLevel - 1), u' ') + titleOf(*row) + u'\n';
    return text;
}

// Titles of items, space-separated ("-" for none).
inline QString titles(const KSTreeItemList &items)
{
    QStringList names;
    for (const KSTreeItemPtr &item : items)
        names << (item ? titleOf(*item) : QStringLiteral("-"));
    return names.join(u' ');
}

// The tree's dictionary form: IDs, values (titles, expansion, group flags) and order.
inline QVariantMap dictionaryOf(const KSTreeItemPtr &root)
{
    return KSTreeItemDictionaryForm::toDictionary(*root);
}

// A new titled row whose ID is its title, as the fixtures make them.
inline KSTreeItemPtr newRow(const QString &title)
{
    auto row = KSTreeItemWithTitle::itemWithTitle<KSTreeItemWithTitle_EventsNotifier>(title);
    row->setID(title);
    return row;
}

} // namespace OutlineFixture

// A model whose display test rejects the items with the listed IDs, as the editor's filter of
// checked or unchecked rows does.
class FilteredOutlineModel : public KSOutlineViewModel
{
public:
    QSet<QString> rejected;

protected:
    bool _shouldDisplayItem(const KSTreeItem &item) const override { return !rejected.contains(item.ID()); }
};

template<typename Model = KSOutlineViewModel>
struct TestOutline
{
    Model model;
    RecordingOutlineDelegate view;

    explicit TestOutline(const QString &text = QString()) { setUp(text); }
    // With the model made from arg.
    template<typename Arg>
    TestOutline(const QString &text, Arg &&arg) : model(std::forward<Arg>(arg)) { setUp(text); }

    void setUp(const QString &text)
    {
        view.attach(model);
        OutlineFixture::buildOutline(model.taskTree(), text, model.itemClass());
        model.dataUpdated();
        if (KSUndoManager *undo = model.undoManager())
            undo->removeAllActions();
        view.lines.clear();
    }

    KSTreeItemPtr root() const { return model.taskTree(); }
    // The item with that ID anywhere in the tree (rows or not).
    KSTreeItemPtr item(const QString &id) const { return root()->itemByID(id); }
    QString tree() const { return OutlineFixture::treeText(root()); }
    QString rows() const { return OutlineFixture::rowsText(model); }
    // Selects the rows of the IDs in the view, and focuses the last of them.
    void select(const QStringList &ids)
    {
        view.selectedRows = model.indexesArrayWithIDSArray(ids);
        view.currentRow = view.selectedRows.isEmpty() ? KSNotFound : view.selectedRows.last();
    }
    QStringList selectedIDs() const
    {
        QStringList ids;
        for (const KSTreeItemPtr &item : model.selectedItemsArray())
            ids << item->ID();
        return ids;
    }
};

// Runs the command as one user command, then checks that it undoes as one step to the exact tree
// (its dictionary form) with the given selection, and redoes to the exact tree after it, twice.
template<typename Model>
void expectOneUndoStep(TestOutline<Model> &t, const std::function<void()> &command,
                       const QStringList &selectedAfterUndo)
{
    const QVariantMap before = OutlineFixture::dictionaryOf(t.root());
    {
        KSUndoManager::UserCommandScope userCommand;
        command();
    }
    const QVariantMap after = OutlineFixture::dictionaryOf(t.root());
    ASSERT_NE(before, after);
    t.view.selectedRows.clear();

    t.model.undo();
    EXPECT_EQ(OutlineFixture::dictionaryOf(t.root()), before);
    EXPECT_EQ(t.selectedIDs(), selectedAfterUndo);
    EXPECT_FALSE(t.model.canUndo());
    ASSERT_TRUE(t.model.canRedo());

    t.model.redo();
    EXPECT_EQ(OutlineFixture::dictionaryOf(t.root()), after);
    EXPECT_FALSE(t.model.canRedo());
    t.model.undo();
    EXPECT_EQ(OutlineFixture::dictionaryOf(t.root()), before);
    t.model.redo();
    EXPECT_EQ(OutlineFixture::dictionaryOf(t.root()), after);
}
