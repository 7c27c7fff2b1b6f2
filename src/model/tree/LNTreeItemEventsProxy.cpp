/*
 * Passes model update notices, property changes and task tree requests on to one current editor,
 * held only through a weak pointer. setEditor() swaps that editor and moves the subscription with
 * it; the forwarding methods look it up afresh through editor() at each call. With no editor set,
 * or one whose link has expired, notices are dropped rather than queued.
 */
#include "LNTreeItemEventsProxy.h"

LNTreeItemEventsProxy &LNTreeItemEventsProxy::instance()
{
    static LNTreeItemEventsProxy proxy;
    return proxy;
}

void LNTreeItemEventsProxy::setEditor(LNTreeItemEventsProxyProtocol *editor)
{
    // Must run before m_editor is overwritten, since the old editor is reached through it; an
    // expired one locks to null and is skipped.
    if (const auto previous = m_editor.lock())
        unsubscribe(previous.get());
    m_editor = editor ? editor->notifierLink() : std::weak_ptr<KSTreeItemEventsNotifier>();
    subscribe(editor);
}

std::shared_ptr<LNTreeItemEventsProxyProtocol> LNTreeItemEventsProxy::editor() const
{
    // Null when the link has expired, and also when the notifier does not implement
    // LNTreeItemEventsProxyProtocol, so callers test the result.
    return std::dynamic_pointer_cast<LNTreeItemEventsProxyProtocol>(m_editor.lock());
}

void LNTreeItemEventsProxy::modelUpdateFinished()
{
    if (const auto target = editor())
        target->modelUpdateFinished();
}

void LNTreeItemEventsProxy::modelUpdateFailed()
{
    if (const auto target = editor())
        target->modelUpdateFailed();
}

void LNTreeItemEventsProxy::modelWillUpdateForItemsWithIDs(const QStringList &ids)
{
    if (const auto target = editor())
        target->modelWillUpdateForItemsWithIDs(ids);
}

void LNTreeItemEventsProxy::modelDidUpdateForItemsWithIDs(const QStringList &ids)
{
    if (const auto target = editor())
        target->modelDidUpdateForItemsWithIDs(ids);
}

void LNTreeItemEventsProxy::outlinesArrayDidUpdate(const QStringList &ids)
{
    if (const auto target = editor())
        target->outlinesArrayDidUpdate(ids);
}

void LNTreeItemEventsProxy::documentPropertyDidChange(const KSTreeItemPtr &item,
                                                      const QString &key,
                                                      const QVariant &oldValue,
                                                      const QVariant &newValue)
{
    if (const auto target = editor())
        target->documentPropertyDidChange(item, key, oldValue, newValue);
}

KSTreeItemPtr LNTreeItemEventsProxy::taskTree() const
{
    const auto target = editor();
    return target ? target->taskTree() : nullptr;
}

void LNTreeItemEventsProxy::setTaskTree(const KSTreeItemPtr &tree)
{
    // Without an editor the tree is not kept here, so setting an editor later does not hand it
    // over.
    if (const auto target = editor())
        target->setTaskTree(tree);
}
