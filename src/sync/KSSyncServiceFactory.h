// Makes the sync services and gives the order in which a sync cycle runs them. The sync manager
// owns the installed factory; the program installs its own at the end of launch.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class KSSyncService;

class KSSyncServiceFactory
{
public:
    virtual ~KSSyncServiceFactory() = default;

    // Service ID -> service. The services are process-wide objects (or owned by the factory);
    // the caller does not own them.
    virtual QMap<QString, KSSyncService *> syncServices() = 0;
    // The service IDs in the order a cycle runs them.
    virtual QStringList syncOrder() const = 0;
};
