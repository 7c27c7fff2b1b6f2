/*
 * Hands out one shared map from service ID to service, filled under a mutex on first demand with
 * the classes' own single instances, or replaced whole by setServices().
 */
#include "KSSyncServiceFactory.h"

#include "account/KSAWSService.h"
#include "cloudfolder/KSCloudFolderService.h"

#include <QMutexLocker>

KSSyncServiceFactory::Services KSSyncServiceFactory::syncServices()
{
    QMutexLocker locker(&m_mutex);
    // Each service is the one instance that its class makes on first use.
    if (!m_services) {
        m_services = Services{{KSSyncServiceIDs::CloudFolder, &KSCloudFolderService::instance()},
                              {KSSyncServiceIDs::AWS, &KSAWSService::instance()}};
    }
    return *m_services;
}

QStringList KSSyncServiceFactory::syncOrder() const
{
    return {KSSyncServiceIDs::CloudFolder, KSSyncServiceIDs::AWS};
}

KSSyncServiceFactory::Services KSSyncServiceFactory::services() const
{
    QMutexLocker locker(&m_mutex);
    // Makes nothing itself: before the first syncServices() or setServices() call the answer is an
    // empty map.
    return m_services.value_or(Services());
}

void KSSyncServiceFactory::setServices(const Services &services)
{
    QMutexLocker locker(&m_mutex);
    // An empty map counts as set too, so syncServices() then makes no services.
    m_services = services;
}
