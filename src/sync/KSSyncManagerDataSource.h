// The sync manager's data source: the services' data source, which the manager hands on to every
// service. It adds nothing.
#pragma once

#include "KSSyncServiceDataSource.h"

class KSSyncManagerDataSource : public KSSyncServiceDataSource
{
};
