/*
 * Keeps one never-deleted worker, stopped between the file and network workers.
 */
#include "KSSyncThread.h"

KSSyncThread &KSSyncThread::instance()
{
    static auto *worker = new KSSyncThread;
    return *worker;
}

KSSyncThread::KSSyncThread()
    : KSWorkerThread(QStringLiteral("KSSyncThread"), StopOrder::Sync)
{
}
