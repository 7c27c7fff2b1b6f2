// The worker thread of all document file work: every load, save, delete, export and import.
#pragma once

#include "KSWorkerThread.h"

class KSFileProcessingThread : public KSWorkerThread
{
public:
    // Made on first use; two threads asking at once get the same worker.
    static KSFileProcessingThread &instance();

private:
    KSFileProcessingThread();
};
