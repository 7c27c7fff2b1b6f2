// Makes the sync services and gives the order in which a sync cycle runs them. The sync manager
// owns the installed factory; the program installs SyncServiceFactory at the end of launch.
#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

class KSSyncService;

// The IDs of the program's services: also the settings keys of their enabled flags and the names
// of their lists in the synced-items registry.
namespace KSSyncServiceIDs {
inline const QString Evernote = QStringLiteral("Evernote");
inline const QString CloudFolder = QStringLiteral("iCloud");
inline const QString AWS = QStringLiteral("AWS");
}  // namespace KSSyncServiceIDs

class KSSyncServiceFactory
{
public:
    using Services = QMap<QString, KSSyncService *>;  // service ID -> service, not owned

    virtual ~KSSyncServiceFactory() = default;

    // Made on the first call, unless setServices() came first; later calls give the same services.
    virtual Services syncServices();
    // The IDs in the order a cycle runs them: "iCloud" (the cloud folder), "AWS".
    virtual QStringList syncOrder() const;

    Services services() const;
    void setServices(const Services &services);

protected:
    mutable QMutex m_mutex;  // the factory's lock

private:
    std::optional<Services> m_services;
};
