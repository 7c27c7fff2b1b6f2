#include "KSNetworkThread.h"

#include "foundation/system/KSDataLimits.h"
#include "foundation/system/KSOutsideFile.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

KSNetworkThread &KSNetworkThread::instance()
{
    static auto *thread = new KSNetworkThread;
    return *thread;
}

KSNetworkThread::KSNetworkThread()
    : KSWorkerThread(QStringLiteral("KSNetworkThread"))
{
    // Queued before any request, so every request finds it.
    performBlock([this] {
        m_manager = new QNetworkAccessManager(context());
        m_manager->setAutoDeleteReplies(false);
    });
}

void KSNetworkThread::sendRequest(std::function<QNetworkReply *(QNetworkAccessManager &manager)> start,
                                  std::function<void(QNetworkReply &reply)> finished)
{
    performBlock([this, start = std::move(start), finished = std::move(finished)] {
        QNetworkReply *reply = start(*m_manager);
        if (!reply)
            return;
        // Answers carry documents at most: none may be larger than a document file may be.
        KSDataLimits::limitReply(reply, KSOutsideFile::maximumSize());
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, finished] {
            if (finished)
                finished(*reply);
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
    return reply.readAll();
}
