#include "SyncServiceFactory.h"

QStringList SyncServiceFactory::syncOrder() const
{
    return {KSSyncServiceIDs::Evernote, KSSyncServiceIDs::ICloud, KSSyncServiceIDs::AWS};
}
