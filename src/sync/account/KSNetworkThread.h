// The thread of the account's web requests: one worker thread with its own network manager, for
// the life of the process. The account server's requests and the object store's go out from it,
// and their answers are read there, so no answer waits for the main thread or the sync thread.
#pragma once

#include "model/threads/KSWorkerThread.h"

#include <QByteArray>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

class KSNetworkThread : public KSWorkerThread
{
public:
    // Made on first use; two threads asking at once get the same one.
    static KSNetworkThread &instance();

    // The largest answer read by default: the account server's, the identity service's and a
    // listing's answers are small; a larger one is cut off, never held in memory.
    static constexpr qint64 kMaxAnswerBytes = qint64(16) * 1024 * 1024;

    // Any thread. `start` runs on the network thread and starts the request with the manager;
    // `finished` runs there once the reply has finished, which is deleted after it. An answer
    // announced or arriving larger than maxBodyBytes is aborted (wasTooLarge()).
    void sendRequest(std::function<QNetworkReply *(QNetworkAccessManager &manager)> start,
                     std::function<void(QNetworkReply &reply)> finished, qint64 maxBodyBytes = kMaxAnswerBytes);
    // A GET of the request, loaded from the network only and cached nowhere.
    void get(QNetworkRequest request, std::function<void(QNetworkReply &reply)> finished);

    // The body of an answer that arrived, whatever its status (an error page too); nothing when
    // no answer came (no connection, refused certificate, time-out).
    static std::optional<QByteArray> answerBody(QNetworkReply &reply);
    // Whether the reply was aborted for an answer larger than its request allowed, and that size.
    static bool wasTooLarge(const QNetworkReply &reply);
    static qint64 capPassed(const QNetworkReply &reply);

private:
    KSNetworkThread();

    QNetworkAccessManager *m_manager = nullptr;  // Lives on the thread, a child of its context.
};
