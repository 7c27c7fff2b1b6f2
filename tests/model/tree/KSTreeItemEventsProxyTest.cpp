#include "model/tree/LNTreeItemEventsProxy.h"

#include "RecordingNotifier.h"
#include "TestTreeItems.h"

#include <gtest/gtest.h>

namespace {

class RecordingEditor : public LNTreeItemEventsProxyProtocol
{
public:
    RecordingNotifier tree;
    QStringList lines;
    KSTreeItemPtr shown;

    void modelUpdateFinished() override { lines << u"finished"_s; }
    void modelUpdateFailed() override { lines << u"failed"_s; }
    void modelWillUpdateForItemsWithIDs(const QStringList &ids) override { lines << u"will update "_s + ids.join(u','); }
    void modelDidUpdateForItemsWithIDs(const QStringList &ids) override { lines << u"did update "_s + ids.join(u','); }
    void outlinesArrayDidUpdate(const QStringList &ids) override { lines << u"outlines "_s + ids.join(u','); }
    void documentPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &,
                                   const QVariant &newValue) override
    {
        lines << u"property %1 %2 of %3"_s.arg(key, newValue.toString(), item ? item->ID() : u"none"_s);
    }
    KSTreeItemPtr taskTree() const override { return shown; }
    void setTaskTree(const KSTreeItemPtr &tree) override { shown = tree; }

    void treeItemWillEventForItemsArray(const KSTreeItemPtr &i, unsigned e, const KSTreeItemList &l) override
    {
        tree.treeItemWillEventForItemsArray(i, e, l);
    }
    void treeItemDidEventForItemsArray(const KSTreeItemPtr &i, unsigned e, const KSTreeItemList &l) override
    {
        tree.treeItemDidEventForItemsArray(i, e, l);
    }
    void treeItemWillEvent(const KSTreeItemPtr &i, unsigned e) override { tree.treeItemWillEvent(i, e); }
    void treeItemDidEvent(const KSTreeItemPtr &i, unsigned e) override { tree.treeItemDidEvent(i, e); }
    void treeItemActionFailedWithError(const KSTreeItemPtr &i, const KSError &e) override
    {
        tree.treeItemActionFailedWithError(i, e);
    }
    void treeItemIdWillUpdateFromNewID(const KSTreeItemPtr &i, const QString &o, const QString &n) override
    {
        tree.treeItemIdWillUpdateFromNewID(i, o, n);
    }
    void treeItemIdDidUpdateFromNewID(const KSTreeItemPtr &i, const QString &o, const QString &n) override
    {
        tree.treeItemIdDidUpdateFromNewID(i, o, n);
    }
    void treeItemPropertyWillChange(const KSTreeItemPtr &i, const QString &k, const QVariant &o) override
    {
        tree.treeItemPropertyWillChange(i, k, o);
    }
    void treeItemPropertyDidChange(const KSTreeItemPtr &i, const QString &k,
                                   const QVariant &o, const QVariant &n) override
    {
        tree.treeItemPropertyDidChange(i, k, o, n);
    }
    void treeItemPropertyValueDidChangeWithArray(const KSTreeItemPtr &i,
                                                 const QList<KSTreeItemPropertyChangesObject> &c) override
    {
        tree.treeItemPropertyValueDidChangeWithArray(i, c);
    }
    void treeItemHeldTreeWillChange(const KSTreeItemPtr &i, const QString &k,
                                    const QVariant &o) override
    {
        tree.treeItemHeldTreeWillChange(i, k, o);
    }
    void treeItemHeldTreeDidChange(const KSTreeItemPtr &i, const QString &k,
                                   const QVariant &o, const QVariant &n) override
    {
        tree.treeItemHeldTreeDidChange(i, k, o, n);
    }
};

} // namespace

TEST(LNTreeItemEventsProxy, PassesEverythingOnToItsDelegate)
{
    auto &proxy = LNTreeItemEventsProxy::instance();
    EXPECT_NE(static_cast<KSTreeItemEventsProxy *>(&proxy), &KSTreeItemEventsProxy::instance());
    RecordingEditor editor;
    proxy.setDelegate(&editor);

    // A tree whose owner is the proxy reports with the plain forms.
    const KSTreeItemPtr root = makeTree(u"R(A)"_s);
    root->setEventsNotifier(&proxy);
    root->childWithId(u"A"_s)->addChild(makeItem(u"X"_s));
    proxy.modelWillUpdateForItemsWithIDs({u"D1"_s, u"D2"_s});
    proxy.modelDidUpdateForItemsWithIDs({u"D1"_s});
    proxy.outlinesArrayDidUpdate({u"D1"_s});
    proxy.documentPropertyDidChange(root, u"title"_s, u"a"_s, u"b"_s);
    proxy.modelUpdateFinished();
    proxy.modelUpdateFailed();
    proxy.setTaskTree(root);

    EXPECT_EQ(editor.tree.lines, (QStringList{u"will 0 X"_s, u"did 0 X"_s}));
    EXPECT_EQ(editor.lines, (QStringList{u"will update D1,D2"_s, u"did update D1"_s, u"outlines D1"_s,
                                         u"property title b of R"_s, u"finished"_s, u"failed"_s}));
    EXPECT_EQ(proxy.taskTree(), root);
}

TEST(LNTreeItemEventsProxy, WithoutADelegateSwallowsEverything)
{
    auto &proxy = LNTreeItemEventsProxy::instance();
    {
        RecordingEditor gone;
        proxy.setDelegate(&gone);
    }
    const KSTreeItemPtr root = makeTree(u"R"_s);
    root->setEventsNotifier(&proxy);
    root->addChild(makeItem(u"X"_s));
    proxy.modelUpdateFinished();
    EXPECT_EQ(proxy.taskTree(), nullptr);
    EXPECT_EQ(proxy.delegate(), nullptr);
}
