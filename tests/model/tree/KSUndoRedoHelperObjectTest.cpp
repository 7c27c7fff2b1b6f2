/*
 * Follows a child out of a tree and back through an undo record, to pin who owns it: while the
 * record holds the child, deletion from the tree does not destroy it.
 */
#include "model/tree/KSUndoRedoHelperObject.h"

#include "TestTreeItems.h"

#include <gtest/gtest.h>

TEST(KSUndoRedoHelperObject, KeepsADeletedChildAliveUntilReleased)
{
    KSUndoRedoHelperObject fresh;
    EXPECT_EQ(fresh.child, nullptr);
    EXPECT_EQ(fresh.parentObject, nullptr);
    EXPECT_EQ(fresh.index, 0u);

    const KSTreeItemPtr root = makeTree(u"R(A B)"_s);
    // Watched through a weak pointer, which adds no owner of its own.
    std::weak_ptr<KSTreeItem> watch = root->childWithId(u"B"_s);
    auto record = std::make_unique<KSUndoRedoHelperObject>(
        KSUndoRedoHelperObject{root->childWithId(u"B"_s), root, 1});
    root->deleteChild(record->child);
    EXPECT_FALSE(watch.expired());
    // The step puts it back where it was.
    record->parentObject->addChildAtIndex(record->child, qsizetype(record->index));
    EXPECT_EQ(shapeOf(root), u"R(A B)"_s);
    root->deleteChild(record->child);
    record.reset();
    EXPECT_TRUE(watch.expired());
}
