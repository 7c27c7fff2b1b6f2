#include "services/news/KSNewsCenterNetworkManager.h"

#include "foundation/system/KSDataLimits.h"
#include "foundation/system/KSLog.h"
#include "services/KSServiceSettings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

constexpr int kDefaultTimeoutSeconds = 60;

// What stays unencoded in a query value: the characters that may stand anywhere in a URL, except
// those that end a value or start another ("&", "=", "#", "?") and "+", which servers read as a
// blank. Letters, digits and "-._~" always stay.
const QByteArray kValueKeptCharacters = QByteArrayLiteral("!$'()*,;:@/[]");

QString encodedValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value, kValueKeptCharacters));
}

void log(const QString &message)
{
    KSLog::log(QStringLiteral("NEWS::") + message);
}

KSError error(KSNewsCenterNetworkManager::ErrorCode code, const char *text)
{
    return KSError(KSNewsCenterNetworkManager::kErrorDomain, code,
                   QCoreApplication::translate("KSNewsCenterNetwokManager", text));
}

int timeoutMilliseconds()
{
    bool ok = false;
    const int seconds = KSServiceSettings::value(KSServiceSettings::kNewsFeedTimeoutKey).toInt(&ok);
    return (ok && seconds > 0 ? seconds : kDefaultTimeoutSeconds) * 1000;
}

// Names the failure without the request's address, which Qt's error texts carry.
QString transferErrorName(QNetworkReply::NetworkError code)
{
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return name ? QString::fromLatin1(name) : QString::number(code);
}

}  // namespace

KSNewsCenterNetworkManager::KSNewsCenterNetworkManager()
    : m_network(std::make_unique<QNetworkAccessManager>())
{
}

KSNewsCenterNetworkManager::~KSNewsCenterNetworkManager() = default;

void KSNewsCenterNetworkManager::stop()
{
    m_network.reset();
}

QUrl KSNewsCenterNetworkManager::requestURLWithLastDate(const QString &lastDate)
{
    const QUrl address(KSServiceSettings::value(KSServiceSettings::kNewsFeedAddressKey), QUrl::StrictMode);
    const QString token = KSServiceSettings::value(KSServiceSettings::kNewsAccessTokenKey);
    if (token.isEmpty() || !KSServiceSettings::isAcceptedServiceAddress(address))
        return {};
    QString query = QStringLiteral("st=") + encodedValue(token);
    if (!lastDate.isNull())
        query += QStringLiteral("&ts=") + encodedValue(lastDate);
    QUrl url = address;
    url.setPath(QStringLiteral("/news/news.php"));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

std::optional<QVariantMap> KSNewsCenterNetworkManager::replyFromData(const QByteArray &body, KSError *failure)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (!document.isObject()) {
        if (failure)
            *failure = error(NoJSONObject, "The news server's answer could not be read.");
        return std::nullopt;
    }
    return document.object().toVariantMap();
}

void KSNewsCenterNetworkManager::checkUpdates(const QString &lastDate, Completion completion)
{
    const QUrl url = requestURLWithLastDate(lastDate);
    if (!url.isValid()) {
        log(QStringLiteral("No news feed address or access token is set; no request is sent"));
        if (completion)
            completion(std::nullopt, error(NotConfigured, "The news feed is not set up."));
        return;
    }
    if (!m_network)
        return;  // the application has ended
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMilliseconds());
    QNetworkReply *reply = m_network->get(request);
    // No larger than the stored news may be: what arrives can always be kept and read back.
    KSDataLimits::limitReply(reply);
    QObject::connect(reply, &QNetworkReply::finished, &m_replyReceiver,
                     [this, reply, completion = std::move(completion)] { finish(reply, completion); });
}

void KSNewsCenterNetworkManager::finish(QNetworkReply *reply, const Completion &completion)
{
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::optional<QVariantMap> parsed;
    KSError failure;
    // Errors below ContentAccessDenied are about the transfer: the connection, the proxy, a
    // time-out, a body cut short. From there on they are about a status that did arrive.
    const bool transferFailed = reply->error() != QNetworkReply::NoError
        && reply->error() < QNetworkReply::ContentAccessDenied;
    if (KSDataLimits::replyWasTooLarge(reply)) {
        log(QStringLiteral("The news server's answer was too large and was cut off"));
        failure = error(TooLarge, "The news server's answer is too large.");
    } else if (!status.isValid() || transferFailed) {
        log(QStringLiteral("The news request failed: ") + transferErrorName(reply->error()));
        failure = error(TransferFailed, "The news server could not be reached.");
    } else if (status.toInt() < 200 || status.toInt() > 299) {
        // An error page, even in JSON, is no list of news: merging it would empty the list.
        log(QStringLiteral("The news server answered with status %1").arg(status.toInt()));
        failure = error(BadStatus, "The news server could not answer.");
    } else {
        parsed = replyFromData(reply->readAll(), &failure);
        if (!parsed)
            log(QStringLiteral("The news server's answer is no JSON object"));
    }
    if (completion)
        completion(parsed, failure);
}
