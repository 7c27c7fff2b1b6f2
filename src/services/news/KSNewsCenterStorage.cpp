/*
 * Loading reads and parses the file on the calling thread, while saving only queues a job for the
 * pool's one thread. A load does not wait for that queue, so one made right after a save may still
 * read the earlier file unless waitForSaves() comes between. Both ends use pathToData(), and a
 * failure on either side ends in a log line, not in an error for the caller.
 */
#include "services/news/KSNewsCenterStorage.h"

#include "foundation/system/KSLog.h"
#include "foundation/system/KSPaths.h"
#include "model/archive/KSAtomicFile.h"
#include "model/threads/KSWorkerThread.h"
#include "model/xml/KSPropertyList.h"

#include <QFile>
#include <QThreadPool>

KSNewsCenterStorage::KSNewsCenterStorage()
    : m_queue(std::make_unique<QThreadPool>())
{
    // One thread: a later save never lands before an earlier one.
    m_queue->setMaxThreadCount(1);
    // A negative time-out keeps the idle thread alive between saves.
    m_queue->setExpiryTimeout(-1);
    // Its thread ends with the program's workers (waiting lets a save finish and joins it).
    m_stopRoutine = KSWorkerThread::addStopRoutine([queue = m_queue.get()] { queue->waitForDone(); });
}

KSNewsCenterStorage::~KSNewsCenterStorage()
{
    // Goes first: the routine holds a bare pointer to the pool, which is destroyed with this
    // object.
    KSWorkerThread::removeStopRoutine(m_stopRoutine);
    waitForSaves();
}

void KSNewsCenterStorage::loadDataWithCompletion(
    const std::function<void(const std::optional<QVariantMap> &)> &completion) const
{
    std::optional<QVariantMap> stored;
    QFile file(pathToData());
    // A file that cannot be opened, as before the first save, gives nothing and no warning.
    if (file.open(QIODevice::ReadOnly)) {
        QString error;
        // Never more than a list may hold: a larger file is refused unread.
        const std::optional<QVariant> list =
            KSPropertyList::propertyListWithData(file.read(KSPropertyList::kMaximumSize + 1), &error);
        if (list && list->typeId() == QMetaType::QVariantMap)
            stored = list->toMap();
        else
            KSLog::log(QStringLiteral("WARNING::The stored news could not be read: %1").arg(error));
    }
    completion(stored);
}

void KSNewsCenterStorage::saveData(const QVariantMap &dictionary)
{
    // The job owns copies of the dictionary and the path and does not touch this object, so the
    // caller may change its map at once.
    m_queue->start([dictionary, path = pathToData()] {
        QString error;
        const QByteArray data = KSPropertyList::dataWithPropertyList(dictionary, &error);
        KSAtomicFile file(path);
        // Empty data means the conversion failed: the write is skipped and the logged reason is
        // the converter's, not the file's.
        if (data.isEmpty() || !file.write(data))
            KSLog::log(QStringLiteral("WARNING::The news could not be saved: %1")
                           .arg(data.isEmpty() ? error : file.errorString()));
    });
}

void KSNewsCenterStorage::waitForSaves()
{
    m_queue->waitForDone();
}

QString KSNewsCenterStorage::pathToData()
{
    return cachesDirectory() + QStringLiteral("/NewsCenterData");
}

QString KSNewsCenterStorage::cachesDirectory()
{
    return KSPaths::cachesPath();
}
