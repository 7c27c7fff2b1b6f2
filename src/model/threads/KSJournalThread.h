// The worker thread of the recovery journal: it appends the journal's records and syncs them to
// disk, so that a record is safe within moments, never behind a whole-file save that the
// file-processing thread may take seconds over.
#pragma once

#include "KSWorkerThread.h"

class KSJournalThread : public KSWorkerThread
{
public:
    // Made on first use; two threads asking at once get the same worker.
    static KSJournalThread &instance();

private:
    KSJournalThread();
};
