// What a sync service tells its delegate, the sync manager. Every event takes the service's ID.
// The services deliver all events but shouldStartSync() and the two file questions on the main
// thread (Qt::QueuedConnection when they run elsewhere).
#pragma once

#include <QString>

#include <optional>

class KSSyncServiceDelegate
{
public:
    virtual ~KSSyncServiceDelegate() = default;

    virtual void syncStarted(const QString &serviceID) = 0;
    virtual void syncEnded(const QString &serviceID) = 0;
    // A pass that the manager asked for could not run.
    virtual void syncFailed(const QString &serviceID) = 0;
    virtual void serviceStartLinking(const QString &serviceID) = 0;
    virtual void serviceLinkingCanceled(const QString &serviceID) = 0;
    virtual void serviceLinked(const QString &serviceID) = 0;
    virtual void serviceLinkFailed(const QString &serviceID) = 0;
    virtual void serviceUnlinked(const QString &serviceID) = 0;
    // The service changed files in the documents folder.
    virtual void changesInDocumentFolder(const QString &serviceID) = 0;
    // Asks for the sync slot before a pass; called on the sync thread.
    virtual bool shouldStartSync(const QString &serviceID) = 0;
    // A service asks for a sync cycle (after a sign-in, say); main thread.
    virtual void sync() {}
    // What the service leaves out of the sync for its size changed (filesTooLarge()); main thread.
    virtual void filesTooLargeChanged(const QString & /*serviceID*/) {}

    // Questions a delegate may leave unanswered (nullopt), called on the service's thread:
    // whether a local file that the service deleted on its side may go (false keeps it), and the
    // report that a file has been uploaded.
    virtual std::optional<bool> fileWillBeRemovedService(const QString & /*path*/, const QString & /*serviceID*/)
    {
        return std::nullopt;
    }
    virtual std::optional<bool> fileSyncedService(const QString & /*path*/, const QString & /*serviceID*/)
    {
        return std::nullopt;
    }
};
