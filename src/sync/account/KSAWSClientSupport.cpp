/*
 * Prepares requests for the storage clients and sorts a finished reply into two outcomes. status
 * gives a number when a whole answer arrived, a refusal such as 404 included; when it gives
 * nothing, transportError names the cause. endpoint chooses between a configured address and the
 * caller's AWS address.
 */
#include "KSAWSClientSupport.h"

#include "KSAWSErrorDomain.h"
#include "KSAWSSettings.h"
#include "KSNetworkThread.h"

#include "services/KSServiceSettings.h"

#include <QNetworkReply>
#include <QNetworkRequest>

QNetworkRequest KSAWSClientSupport::request(const QUrl &url, int transferTimeoutMs)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs);
    return request;
}

std::optional<int> KSAWSClientSupport::status(QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An answer cut off for its size is no answer: its body is not whole.
    if (!status.isValid() || KSNetworkThread::wasTooLarge(reply))
        return std::nullopt;
    return status.toInt();
}

KSError KSAWSClientSupport::transportError(QNetworkReply &reply)
{
    // Size is tested first, so that an oversized answer is reported with the cap it passed,
    // whatever error the reply itself carries.
    if (KSNetworkThread::wasTooLarge(reply))
        return KSAWSClientTooLargeError(KSNetworkThread::capPassed(reply));
    // Nothing here aborts a reply, so a cancelled one ran out of time.
    const bool timedOut =
        reply.error() == QNetworkReply::OperationCanceledError || reply.error() == QNetworkReply::TimeoutError;
    return KSAWSClientErrorWithCode(timedOut ? KSAWSClientErrorTimedOut : KSAWSClientErrorNoAnswer);
}

std::optional<QString> KSAWSClientSupport::endpoint(const char *settingKey, const QString &awsAddress)
{
    // Only an empty setting selects the AWS address; any other value goes to serviceAddress, whose
    // result is returned as it is.
    if (KSServiceSettings::value(settingKey).isEmpty())
        return awsAddress;
    return KSAWSSettings::serviceAddress(settingKey);
}
