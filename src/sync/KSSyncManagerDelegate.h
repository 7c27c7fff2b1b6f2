// An observer of the sync manager. Every method is optional: the defaults do nothing, and the
// questions answer nullopt ("not implemented"), which the manager tells apart from a yes or no.
// The cycle, linking and folder-change events arrive on the main thread only; the two file
// questions arrive on the thread of the service that asks.
//
// An observer leaves every manager it observes when it is destroyed. One that the sync thread may
// ask (the file questions) removes itself first thing in its own destructor, before its members go.
#pragma once

#include <QList>
#include <QString>

#include <optional>

class KSSyncManager;

class KSSyncManagerDelegate
{
public:
    KSSyncManagerDelegate() = default;
    // A copy observes nothing until it is added.
    KSSyncManagerDelegate(const KSSyncManagerDelegate &) {}
    KSSyncManagerDelegate &operator=(const KSSyncManagerDelegate &) { return *this; }
    virtual ~KSSyncManagerDelegate();

    // Asked before a cycle is queued and again before each service starts; false holds it back.
    virtual std::optional<bool> shouldStartSyncing() { return std::nullopt; }
    virtual void syncStarted() {}
    virtual void syncEnded() {}
    // The cycle ended with a failed pass, or could not start.
    virtual void syncFailed() {}
    virtual void syncServiceStartLinking(const QString & /*serviceID*/) {}
    virtual void syncServiceLinkingCanceled(const QString & /*serviceID*/) {}
    virtual void syncServiceLinked(const QString & /*serviceID*/) {}
    virtual void syncServiceLinkFailed(const QString & /*serviceID*/) {}
    virtual void syncServiceUnlinked(const QString & /*serviceID*/) {}
    virtual void changesInDocumentFolder() {}
    // What the services leave out of the sync for its size changed (KSSyncManager::filesTooLarge()).
    virtual void syncFilesTooLargeChanged() {}
    // false keeps a local file that a service would delete.
    virtual std::optional<bool> shouldRemoveFileService(const QString & /*path*/, const QString & /*serviceID*/)
    {
        return std::nullopt;
    }
    // A file has been uploaded; false tells the service that the observer objects.
    virtual std::optional<bool> fileSyncedService(const QString & /*path*/, const QString & /*serviceID*/)
    {
        return std::nullopt;
    }

private:
    friend class KSSyncManager;
    QList<KSSyncManager *> m_observedManagers;  // Not owned; kept by the managers (main thread).
};
