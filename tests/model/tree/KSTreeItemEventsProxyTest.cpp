/*
 * Checks two relays that a tree can report to as its events notifier. One passes tree events and
 * model calls to a single editor, the other hands each report to a list of subscribers in the
 * order they joined. Both are reached through instance(), so an editor or a subscription set on
 * them is not tied to one tree. The tests therefore also cover listeners that are destroyed
 * without signing off, which the relays must forget by themselves.
 */
#include "model/tree/LNTreeItemEventsProxy.h"

#include "RecordingNotifier.h"
#include "TestTreeItems.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Keeps two records: model calls go to lines, and tree events go to the notifier in tree. Each
// keeps its own order, but the order between the two cannot be read from them.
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
        // Passing the three values in one arg call fills the places in a single pass, so a percent
        // sign inside a value is not taken for a place marker. The old value is left out of the
        // line.
        lines << u"property %1 %2 of %3"_s.arg(key, newValue.toString(), item ? item->ID() : u"none"_s);
    }
    KSTreeItemPtr taskTree() const override { return shown; }
    void setTaskTree(const KSTreeItemPtr &tree) override { shown = tree; }

    void treeEvent(const KSTreeEvent &event) override { tree.treeEvent(event); }
};

} // namespace

TEST(LNTreeItemEventsProxy, PassesEverythingOnToItsDelegate)
{
    auto &proxy = LNTreeItemEventsProxy::instance();
    // The cast to the base type lets the two addresses be compared: the editor's relay must be an
    // object of its own, not the one subscribers use.
    EXPECT_NE(static_cast<KSTreeItemEventsProxy *>(&proxy), &KSTreeItemEventsProxy::instance());
    RecordingEditor editor;
    proxy.setEditor(&editor);

    // A tree whose owner is the proxy reports with the plain forms.
    const KSTreeItemPtr root = makeTree(u"R(A)"_s);
    root->setEventsNotifier(&proxy);
    // The change happens in A, one level below the item that has the proxy as its notifier, so the
    // report has to travel up to the root first.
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
    // The proxy's getter has to give back the tree that setTaskTree passed to the editor, which
    // keeps it in shown.
    EXPECT_EQ(proxy.taskTree(), root);
}

TEST(LNTreeItemEventsProxy, WithoutADelegateSwallowsEverything)
{
    auto &proxy = LNTreeItemEventsProxy::instance();
    {
        RecordingEditor gone;
        // The editor dies at the end of this block without setEditor(nullptr) being called, yet
        // the proxy must answer null for it afterwards.
        proxy.setEditor(&gone);
    }
    const KSTreeItemPtr root = makeTree(u"R"_s);
    root->setEventsNotifier(&proxy);
    root->addChild(makeItem(u"X"_s));
    proxy.modelUpdateFinished();
    EXPECT_EQ(proxy.taskTree(), nullptr);
    EXPECT_EQ(proxy.editor(), nullptr);
}

namespace {

// Writes what it hears into a log shared with the other listeners, so a test sees their order.
class NamedListener : public KSTreeItemEventsNotifier
{
public:
    // The log is held by reference, so it has to outlive the listener; the test declares it first
    // for that reason.
    NamedListener(QString name, QStringList &log) : m_name(std::move(name)), m_log(log) {}
    std::function<void()> onHearing;

    // Only the did half is overridden, so one added child gives one line per listener. The line is
    // written before onHearing runs and so precedes whatever that callback causes.
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned) override
    {
        m_log << m_name + u' ' + item->ID();
        if (onHearing)
            onHearing();
    }

private:
    QString m_name;
    QStringList &m_log;
};

} // namespace

TEST(KSTreeItemEventsProxy, SubscribersHearEachReportInTheirOrderUntilTheyLeaveOrGo)
{
    auto &proxy = KSTreeItemEventsProxy::instance();
    QStringList log;
    NamedListener first(u"first"_s, log);
    NamedListener second(u"second"_s, log);
    // Held by pointer so that it can be destroyed halfway through the test while still subscribed.
    auto third = std::make_unique<NamedListener>(u"third"_s, log);
    proxy.subscribe(&first);
    proxy.subscribe(&second);
    proxy.subscribe(third.get());
    proxy.subscribe(&first); // once is enough
    const KSTreeItemPtr root = makeTree(u"R"_s);
    root->setEventsNotifier(&proxy);

    // The first one, hearing a report, sends the second away: the second no longer hears it.
    first.onHearing = [&] { proxy.unsubscribe(&second); };
    // The second listener is dropped while this report is being delivered. It must not hear it,
    // and the third, next in the list, must not be passed over because of the removal.
    root->addChild(makeItem(u"X"_s));
    EXPECT_EQ(log, (QStringList{u"first X"_s, u"third X"_s}));
    EXPECT_FALSE(proxy.isSubscribed(&second));

    // One destroyed without leaving is skipped, and the list forgets it.
    log.clear();
    const NamedListener *gone = third.get();
    third.reset();
    root->addChild(makeItem(u"Y"_s));
    EXPECT_EQ(log, (QStringList{u"first Y"_s}));
    EXPECT_FALSE(proxy.isSubscribed(gone));

    // With first gone too, none of this test's listeners is left on the shared proxy, and adding Z
    // writes no line.
    proxy.unsubscribe(&first);
    log.clear();
    root->addChild(makeItem(u"Z"_s));
    EXPECT_EQ(log, QStringList());
}
