// The program's service factory: the Evernote service joins the base's services and runs first,
// in the order "Evernote", "iCloud" (the cloud folder), "AWS".
#pragma once

#include "KSSyncServiceFactory.h"

class SyncServiceFactory : public KSSyncServiceFactory
{
public:
    // On every call a new copy of the base's services with the Evernote service added.
    Services syncServices() override;
    QStringList syncOrder() const override;
};
