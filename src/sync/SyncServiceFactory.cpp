/*
 * Extends the base factory's services by one entry, keyed by the Evernote service's own ID and
 * pointing at its shared instance, which receivers must not delete.
 */
#include "SyncServiceFactory.h"

#include "evernote/KSEvernoteService.h"

#include <QMutexLocker>

KSSyncServiceFactory::Services SyncServiceFactory::syncServices()
{
    Services services = KSSyncServiceFactory::syncServices();
    QMutexLocker locker(&m_mutex);
    KSEvernoteService &evernote = KSEvernoteService::instance();
    services.insert(evernote.serviceID(), &evernote);
    return services;
}

QStringList SyncServiceFactory::syncOrder() const
{
    return {KSSyncServiceIDs::Evernote, KSSyncServiceIDs::CloudFolder, KSSyncServiceIDs::AWS};
}
