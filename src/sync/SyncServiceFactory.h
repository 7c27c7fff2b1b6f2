// The program's service factory: the base's services run after the Evernote service, in the order
// "Evernote", "iCloud", "AWS".
#pragma once

#include "KSSyncServiceFactory.h"

class SyncServiceFactory : public KSSyncServiceFactory
{
public:
    QStringList syncOrder() const override;
};
