#include "KSContentReading.h"

#include "model/files/KSFileLocker.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/ThreadPlus.h"

#include <QHash>
#include <QTimer>

#include <atomic>

// What the main thread and the file-processing thread share of one reading.
struct KSContentReading::Shared
{
    std::weak_ptr<KSContentReading> owner;  // main thread only
    // The copy read into: the file thread's until the reading is over, the main thread's after.
    KSDocumentInfoPtr copy;
    QString path;
    int observation = 0;
    std::atomic_bool stopped = false;  // nobody holds the reading any more
    std::atomic<qint64> read = 0;
    std::atomic<qint64> toRead = 0;
    bool wasRead = false;  // set on the file thread before the main thread is told
};

namespace {

// The readings under way, by document, and those ahead of their documents, by path (main thread).
QHash<const KSDocumentInfo *, std::weak_ptr<KSContentReading>> &readings()
{
    static QHash<const KSDocumentInfo *, std::weak_ptr<KSContentReading>> map;
    return map;
}

QHash<QString, std::shared_ptr<KSContentReading>> &readingsAhead()
{
    static QHash<QString, std::shared_ptr<KSContentReading>> map;
    return map;
}

int &underWay()
{
    static int count = 0;
    return count;
}

// Rows read and not taken in go on the file-processing thread, as large as they may be.
void dropOnFileThread(KSDocumentInfoPtr &copy)
{
    if (copy && copy->isContentLoaded())
        KSFileProcessingThread::instance().queueBlock([copy = std::move(copy)] {});
    copy.reset();
}

}  // namespace

std::shared_ptr<KSContentReading> KSContentReading::of(const KSDocumentInfoPtr &document)
{
    if (!document || document->isGroup() || document->isContentLoaded())
        return nullptr;
    if (std::shared_ptr<KSContentReading> existing = readings().value(document.get()).lock())
        return existing;
    // The first document asked for takes the reading ahead of its file; those of other files go.
    const std::shared_ptr<KSContentReading> ahead = std::exchange(readingsAhead(), {}).value(document->path());
    if (ahead && !(ahead->m_done && !ahead->m_read)) {
        ahead->m_document = document;
        readings().insert(document.get(), ahead);
        if (ahead->m_readAhead)
            ahead->takeIn(std::exchange(ahead->m_readAhead, nullptr));
        return ahead;
    }
    std::shared_ptr<KSContentReading> reading(new KSContentReading);
    reading->m_document = document;
    readings().insert(document.get(), reading);
    reading->m_shared->owner = reading;
    reading->start(std::static_pointer_cast<KSDocumentInfo>(document->copyDeep(false)), document->path(),
                   document->observationCounter());
    return reading;
}

void KSContentReading::readAhead(const QString &path, const KSTreeItemClassInfo &documentClass, int observation)
{
    auto copy = std::dynamic_pointer_cast<KSDocumentInfo>(documentClass.createObject());
    if (path.isEmpty() || !copy || readingsAhead().contains(path))
        return;
    std::shared_ptr<KSContentReading> reading(new KSContentReading);
    reading->m_shared->owner = reading;
    readingsAhead().insert(path, reading);
    reading->start(std::move(copy), path, observation);
}

void KSContentReading::dropReadingsAhead()
{
    readingsAhead().clear();
}

KSContentReading::KSContentReading()
    : m_shared(std::make_shared<Shared>())
{
    ++underWay();
}

KSContentReading::~KSContentReading()
{
    dropOnFileThread(m_readAhead);
    if (m_done)
        return;
    m_shared->stopped = true;
    const auto entry = readings().constFind(m_document.get());
    if (m_document && entry != readings().constEnd() && entry->expired())
        readings().erase(entry);
    --underWay();
}

void KSContentReading::start(KSDocumentInfoPtr copy, const QString &path, int observation)
{
    const std::shared_ptr<Shared> shared = m_shared;
    shared->copy = std::move(copy);
    shared->path = path;
    shared->observation = observation;
    KSFileProcessingThread::instance().performBlock([shared] { readWhenFree(shared); });
}

KSContentReading::Progress KSContentReading::progress() const
{
    return {m_shared->read.load(), m_shared->toRead.load()};
}

void KSContentReading::whenDone(QObject *context, std::function<void(bool read)> done)
{
    if (m_done) {
        if (context)
            done(m_read);
        return;
    }
    m_waiters.append({context, std::move(done)});
}

int KSContentReading::readingsUnderWay()
{
    return underWay();
}

void KSContentReading::readWhenFree(const std::shared_ptr<Shared> &shared)
{
    const auto stop = [&shared] { return shared->stopped.load() || KSWorkerThread::isStopping(); };
    if (!stop()) {
        KSFileLocker &locker = KSFileLocker::instance();
        if (!locker.tryLockFile(shared->path)) {
            // Held by the sync thread: the file thread goes on with its other work meanwhile.
            QTimer::singleShot(100, KSFileProcessingThread::instance().context(), [shared] { readWhenFree(shared); });
            return;
        }
        const KSDocumentInfo::ReadControl control{stop, [&shared](qint64 read, qint64 toRead) {
                                                      shared->toRead = toRead;
                                                      shared->read = read;
                                                  }};
        shared->wasRead = KSDocumentInfo::readContentInto(*shared->copy, shared->path, shared->observation, control);
        locker.unlockFile(shared->path);
    }
    // Rows that will not be taken in go here, not on the main thread.
    if (!shared->wasRead)
        shared->copy.reset();
    ThreadPlus::performBlockOnMainThread([shared] { finish(shared); });
}

void KSContentReading::finish(const std::shared_ptr<Shared> &shared)
{
    KSDocumentInfoPtr copy = std::exchange(shared->copy, nullptr);
    const std::shared_ptr<KSContentReading> reading = shared->owner.lock();
    if (!reading || reading->m_done) {
        dropOnFileThread(copy);
        return;
    }
    if (!reading->m_document) {
        // Read ahead of its document: kept until the document asks for it.
        if (copy)
            reading->m_readAhead = std::move(copy);
        else
            reading->end(false);
        return;
    }
    reading->takeIn(std::move(copy));
}

void KSContentReading::takeIn(KSDocumentInfoPtr copy)
{
    // Content that came in another way meanwhile (a synchronous load) stays.
    if (copy && !m_document->isContentLoaded())
        m_document->takeContentFrom(*copy);
    dropOnFileThread(copy);
    end(m_document->isContentLoaded());
}

void KSContentReading::end(bool read)
{
    m_done = true;
    m_read = read;
    if (m_document)
        readings().remove(m_document.get());
    --underWay();
    // A waiter may let go of the reading: it stays until all have been told.
    const std::shared_ptr<KSContentReading> self = m_shared->owner.lock();
    for (const Waiter &waiter : std::exchange(m_waiters, {})) {
        if (waiter.context)
            waiter.done(read);
    }
}
