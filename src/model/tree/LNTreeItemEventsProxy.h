// The relay through which the documents list passes the changes of the open document to the
// editor: the tree reports of KSTreeItemEventsProxy, to each subscriber, plus the document store's
// own news, to the one editor that shows the document.
#pragma once

#include "KSTreeItemEventsProxy.h"

#include <QStringList>

// What the editor of the open document hears through LNTreeItemEventsProxy.
class LNTreeItemEventsProxyProtocol : public virtual KSTreeItemEventsNotifier
{
public:
    virtual void modelUpdateFinished() = 0;
    virtual void modelUpdateFailed() = 0;
    virtual void modelWillUpdateForItemsWithIDs(const QStringList &ids) = 0;
    virtual void modelDidUpdateForItemsWithIDs(const QStringList &ids) = 0;
    virtual void outlinesArrayDidUpdate(const QStringList &ids) = 0;
    // A setting of a document changed; item is the document (or settings item) whose value it is, so
    // the editor registers the undo only when that item is the document it shows.
    virtual void documentPropertyDidChange(const KSTreeItemPtr &item,
                                           const QString &key,
                                           const QVariant &oldValue,
                                           const QVariant &newValue) = 0;
    virtual KSTreeItemPtr taskTree() const = 0;
    // None when the shown document is gone.
    virtual void setTaskTree(const KSTreeItemPtr &tree) = 0;
};

class LNTreeItemEventsProxy : public KSTreeItemEventsProxy
{
public:
    static LNTreeItemEventsProxy &instance();

    // The editor that hears the news and answers for the shown tree; it is subscribed to the
    // tree reports in place of the one before it. Held weakly: none once it is destroyed.
    void setEditor(LNTreeItemEventsProxyProtocol *editor);
    std::shared_ptr<LNTreeItemEventsProxyProtocol> editor() const;

    void modelUpdateFinished();
    void modelUpdateFailed();
    void modelWillUpdateForItemsWithIDs(const QStringList &ids);
    void modelDidUpdateForItemsWithIDs(const QStringList &ids);
    void outlinesArrayDidUpdate(const QStringList &ids);
    void documentPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &oldValue,
                                   const QVariant &newValue);
    KSTreeItemPtr taskTree() const;
    void setTaskTree(const KSTreeItemPtr &tree);

private:
    LNTreeItemEventsProxy() = default;

    std::weak_ptr<KSTreeItemEventsNotifier> m_editor; // Not owned.
};
