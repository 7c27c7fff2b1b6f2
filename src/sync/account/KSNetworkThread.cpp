/*
 * Runs web requests on one worker thread and cuts off answers that pass a size cap. sendRequest()
 * queues the start, measures the reply while it grows and hands it to the callback when it
 * finishes; get() is the same with caching switched off. A reply that passed its cap is marked by
 * properties on itself, which wasTooLarge() and capPassed() read back. The callback must take what
 * it needs from the reply, which is deleted afterwards.
 */
#include "KSNetworkThread.h"


#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

KSNetworkThread &KSNetworkThread::instance()
{
    // Never deleted, so it is still there for code that runs during static destruction.
    static auto *thread = new KSNetworkThread;
    return *thread;
}

KSNetworkThread::KSNetworkThread()
    : KSWorkerThread(QStringLiteral("KSNetworkThread"), StopOrder::Network)
{
    // Queued before any request, so every request finds it.
    performBlock([this] {
        m_manager = new QNetworkAccessManager(context());
        // Deleting replies is left to sendRequest(), once the callback is done.
        m_manager->setAutoDeleteReplies(false);
    });
}

namespace {

const char kTooLargeProperty[] = "lintavoTooLarge";
const char kCapProperty[] = "lintavoAnswerCap";

}  // namespace

void KSNetworkThread::sendRequest(std::function<QNetworkReply *(QNetworkAccessManager &manager)> start,
                                  std::function<void(QNetworkReply &reply)> finished, qint64 maxBodyBytes)
{
    performBlock([this, start = std::move(start), finished = std::move(finished), maxBodyBytes] {
        QNetworkReply *reply = start(*m_manager);
        if (!reply)
            return;
        // A HEAD answer names the object's length but brings no body.
        const bool hasBody = reply->operation() != QNetworkAccessManager::HeadOperation;
        const auto limit = [reply, hasBody, maxBodyBytes] {
            // abort() makes the reply finish, which runs this check again; the mark ends that
            // second pass.
            if (reply->property(kTooLargeProperty).toBool())
                return;
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            // With a cap of 16 MiB, an announced 20 MiB is refused as soon as the headers arrive.
            // Without an announced length, the unread bytes are counted, which is the whole body
            // so far as long as nothing reads before the finish.
            if ((hasBody && announced.isValid() && announced.toLongLong() > maxBodyBytes)
                || reply->bytesAvailable() > maxBodyBytes) {
                // Marked before abort(), which emits finished at once: the callback must already
                // find the mark.
                reply->setProperty(kTooLargeProperty, true);
                reply->setProperty(kCapProperty, maxBodyBytes);
                if (!reply->isFinished())
                    reply->abort();
            }
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, limit);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, limit);
        // An answer can arrive whole before its first readyRead is handled: it is measured again
        // as it finishes.
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, finished, limit] {
            limit();
            if (finished)
                finished(*reply);
            // Not a plain delete, because the reply is still emitting its signal.
            reply->deleteLater();
        });
    });
}

void KSNetworkThread::get(QNetworkRequest request, std::function<void(QNetworkReply &reply)> finished)
{
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    sendRequest([request](QNetworkAccessManager &manager) { return manager.get(request); }, std::move(finished));
}

std::optional<QByteArray> KSNetworkThread::answerBody(QNetworkReply &reply)
{
    // Errors below ContentAccessDenied are about the transfer; from there on they name the
    // status of an answer that did arrive.
    const bool answered = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
        && (reply.error() == QNetworkReply::NoError || reply.error() >= QNetworkReply::ContentAccessDenied);
    if (!answered)
        return std::nullopt;
    // A 404 page is returned here as well; an answer with no body gives an empty array, not
    // nullopt.
    return reply.readAll();
}

bool KSNetworkThread::wasTooLarge(const QNetworkReply &reply)
{
    return reply.property(kTooLargeProperty).toBool();
}

qint64 KSNetworkThread::capPassed(const QNetworkReply &reply)
{
    // A reply that was not marked has no such property and gives 0.
    return reply.property(kCapProperty).toLongLong();
}
