// A process-wide relay of tree change reports: whatever reaches it goes on, unchanged, to its
// delegate, and nowhere when there is none. Used on the main thread.
#pragma once

#include "KSTreeItemEventsNotifier.h"

class KSTreeItemEventsProxy : public KSTreeItemEventsNotifier
{
public:
    static KSTreeItemEventsProxy &instance();

    std::shared_ptr<KSTreeItemEventsNotifier> delegate() const { return m_delegate.lock(); }
    void setDelegate(KSTreeItemEventsNotifier *delegate);

    void treeItemWillEventForItemsArray(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override;
    void treeItemDidEventForItemsArray(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override;
    void treeItemWillEvent(const KSTreeItemPtr &item, unsigned event) override;
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override;
    void treeItemActionFailedWithError(const KSTreeItemPtr &item, const KSError &error) override;
    void treeItemIdWillUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID, const QString &newID) override;
    void treeItemIdDidUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID, const QString &newID) override;
    void treeItemPropertyWillChange(const KSTreeItemPtr &item, const QString &key,
                                    const QVariant &oldValue) override;
    void treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &oldValue, const QVariant &newValue) override;
    void treeItemPropertyValueDidChangeWithArray(const KSTreeItemPtr &item,
                                                 const QList<KSTreeItemPropertyChangesObject> &changes) override;
    void treeItemHeldTreeWillChange(const KSTreeItemPtr &item, const QString &key,
                                    const QVariant &oldValue) override;
    void treeItemHeldTreeDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &oldValue,
                                   const QVariant &newValue) override;

protected:
    KSTreeItemEventsProxy() = default;

private:
    std::weak_ptr<KSTreeItemEventsNotifier> m_delegate; // Not owned.
};
