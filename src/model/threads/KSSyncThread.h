// The worker thread of the sync services: their passes and their timers.
#pragma once

#include "KSWorkerThread.h"

class KSSyncThread : public KSWorkerThread
{
public:
    // Made on first use; two threads asking at once get the same worker.
    static KSSyncThread &instance();

private:
    KSSyncThread();
};
