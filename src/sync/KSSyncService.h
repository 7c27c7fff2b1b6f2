// The interface through which the sync manager and the rest of the program drive one sync
// service (iCloud Documents, the account service, Evernote). Each service is a subclass that runs
// its passes on the sync thread and reports them to its delegate, the manager.
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

class KSSyncServiceDelegate;
class KSSyncServiceDataSource;

class KSSyncService
{
public:
    virtual ~KSSyncService() = default;

    virtual QString serviceID() const = 0;
    // Whether the user has the service switched on.
    virtual bool enabled() const = 0;
    // Runs a pass. `sender` is null when the sync manager asks for it: a service that cannot run
    // such a pass reports syncFailed() so that the cycle goes on. Otherwise it is the timer or
    // object that asked.
    virtual void sync(QObject *sender) = 0;

    KSSyncServiceDelegate *delegate() const;
    void setDelegate(KSSyncServiceDelegate *delegate);
    KSSyncServiceDataSource *dataSource() const;
    virtual void setDataSource(KSSyncServiceDataSource *dataSource);

private:
    mutable QMutex m_mutex;  // the delegate is read by the sync thread and set on the main thread
    KSSyncServiceDelegate *m_delegate = nullptr;      // Not owned.
    KSSyncServiceDataSource *m_dataSource = nullptr;  // Not owned.
};
