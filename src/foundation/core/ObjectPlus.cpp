/*
 * Runs callbacks here, on another thread's loop or after a delay, and limits some of them by flags
 * and counters in the user defaults. The cross-thread functions pack block, completion and calling
 * thread into one request, which runs on the target thread and then queues the completion back.
 * The once-per-session check compares a stored number with the current session's, so a block can
 * run again only after incrementSessionNumber has moved the count on.
 */
#include "ObjectPlus.h"

#include "platform/KSRunLoop.h"
#include "platform/KSUserDefaults.h"

#include <QDateTime>
#include <QThread>
#include <QVariantMap>

namespace {

const QString kSessionInfoKey = QStringLiteral("SessionInfo");
const QString kNumberKey = QStringLiteral("Number");
const QString kStartDateKey = QStringLiteral("StartDate");

KSUserDefaults &defaults()
{
    return KSUserDefaults::standardUserDefaults();
}

// "SessionInfo" counts only as a dictionary holding both entries.
std::optional<QVariantMap> validSessionInfo()
{
    const QVariant value = defaults().objectForKey(kSessionInfoKey);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap info = value.toMap();
    if (!info.contains(kNumberKey) || !info.contains(kStartDateKey))
        return std::nullopt;
    return info;
}

void performOnMainThread(const ObjectPlus::PerformRequest &request)
{
    // Queuing from the main thread itself would put the block off to a later turn, so there it
    // runs directly.
    if (KSRunLoop::isMainThread())
        ObjectPlus::performBlockWithCompletion(request);
    else
        KSRunLoop::perform(KSRunLoop::mainThread(), [request] { ObjectPlus::performBlockWithCompletion(request); });
}

}  // namespace

void ObjectPlus::performBlock(const Block &block)
{
    if (block)
        block();
}

void ObjectPlus::performBlockWithCompletion(const PerformRequest &request)
{
    if (!request.block || !request.thread)
        return;
    request.block();
    if (request.completion)
        KSRunLoop::perform(request.thread, request.completion);
}

void ObjectPlus::performAfterDelay(double seconds, Block block)
{
    // Seconds are rounded to whole milliseconds: 0.25 gives 250, and 0.0004 gives 0.
    KSRunLoop::performAfterDelay(qRound(seconds * 1000.0), std::move(block));
}

void ObjectPlus::performBlockOnMainThread(Block block)
{
    // The thread is filled in even without a completion, because a request with no thread is
    // dropped.
    if (block)
        performOnMainThread({std::move(block), {}, QThread::currentThread()});
}

void ObjectPlus::performOnMainThreadThen(Block block, Block completion)
{
    if (block && completion)
        performOnMainThread({std::move(block), std::move(completion), QThread::currentThread()});
}

void ObjectPlus::performOnThreadThen(Block block, QThread *thread, Block completion)
{
    if (!block || !thread)
        return;
    // The calling thread is noted here, before queuing: inside the lambda currentThread() would be
    // the target, and the completion would never come back.
    PerformRequest request{std::move(block), std::move(completion), QThread::currentThread()};
    KSRunLoop::perform(thread, [request] { performBlockWithCompletion(request); });
}

void ObjectPlus::performOnce(const Block &block, const QString &key)
{
    if (!block || key.isEmpty() || defaults().boolForKey(key))
        return;
    // Stored before the block runs, so a nested call with this key returns at once.
    defaults().setBool(true, key);
    defaults().synchronize();
    block();
}

void ObjectPlus::performAtThirdCall(const Block &block, const QString &key)
{
    if (!block || key.isEmpty())
        return;
    const qint64 calls = defaults().integerForKey(key);
    defaults().setInteger(calls + 1, key);
    defaults().synchronize();
    // The count read is that of earlier calls, so 2 means the third. It keeps rising afterwards,
    // and the block does not run again unless the stored value is reset.
    if (calls == 2)
        block();
}

void ObjectPlus::performOncePerSession(const Block &block, const QString &key)
{
    if (!block || key.isEmpty())
        return;
    const qint64 session = currentSessionNumber();
    const QVariant stored = defaults().objectForKey(key);
    // An absent value would convert to 0 and match session 0, the number given when there is no
    // session info, so the block would be skipped without ever having run.
    if (stored.isValid() && stored.toLongLong() == session)
        return;
    defaults().setInteger(session, key);
    defaults().synchronize();
    block();
}

qint64 ObjectPlus::currentSessionNumber()
{
    const std::optional<QVariantMap> info = validSessionInfo();
    return info ? info->value(kNumberKey).toLongLong() : 0;
}

void ObjectPlus::incrementSessionNumber()
{
    // Without valid info the count starts from 0, so the first session is number 1.
    const QVariantMap info = validSessionInfo().value_or(QVariantMap{{kNumberKey, 0}});
    const QVariantMap next{{kNumberKey, info.value(kNumberKey).toLongLong() + 1},
                           {kStartDateKey, QDateTime::currentDateTime()}};
    // Number and start date are written as one dictionary, since validSessionInfo rejects either
    // without the other.
    defaults().setObject(next, kSessionInfoKey);
    defaults().synchronize();
}

std::optional<double> ObjectPlus::currentSessionDuration()
{
    const std::optional<QVariantMap> info = validSessionInfo();
    if (!info)
        return std::nullopt;
    const QDateTime start = info->value(kStartDateKey).toDateTime();
    // Taken from the wall clock, so a change of the system time shifts the result; 1500 ms give
    // 1.5.
    return start.msecsTo(QDateTime::currentDateTime()) / 1000.0;
}
