/*
 * Keeps one never-deleted worker, which stopAll stops first, while the sync thread can still
 * answer it.
 */
#include "KSFileProcessingThread.h"

KSFileProcessingThread &KSFileProcessingThread::instance()
{
    static auto *worker = new KSFileProcessingThread;
    return *worker;
}

KSFileProcessingThread::KSFileProcessingThread()
    : KSWorkerThread(QStringLiteral("KSFileProcessingThread"), StopOrder::Files)
{
}
