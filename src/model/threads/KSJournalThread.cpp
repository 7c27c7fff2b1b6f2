/*
 * Keeps one never-deleted worker that stopAll joins last, after files, sync and network.
 */
#include "KSJournalThread.h"

KSJournalThread &KSJournalThread::instance()
{
    static auto *worker = new KSJournalThread;
    return *worker;
}

KSJournalThread::KSJournalThread()
    : KSWorkerThread(QStringLiteral("KSJournalThread"), StopOrder::Journal)
{
}
