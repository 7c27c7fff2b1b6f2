/*
 * Turns each report into a short request text, keeps it in the user defaults until the server
 * confirms it, and sends the queue one entry at a time. The report methods build a text and pass
 * it to performRequest, which queues it and starts a flush; finishRequest moves a confirmed entry
 * to the history and flushes again, so a run of successes empties the queue. A failure ends the
 * run, and the next flush starts with the same entry. Queue and history are read from the defaults
 * on each use, while m_performingRequest lives in memory and keeps a second request from starting.
 */
#include "KSUserTracker.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/core/SharedInstance.h"
#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/KSDataLimits.h"
#include "foundation/system/KSLog.h"
#include "platform/KSUserDefaults.h"
#include "services/DeviceIdentifier.h"
#include "services/KSServiceSettings.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

const QString kSendQueueKey = QStringLiteral("sendqueue");
const QString kUrlHistoryKey = QStringLiteral("urlhistory");
const QString kLastUsedRequestDateKey = QStringLiteral("luRequestDate");

const QString kTrackEndpoint = QStringLiteral("track");
const QString kLogoutEndpoint = QStringLiteral("logout");

constexpr qint64 kLastUsedInterval = 86400;

KSUserDefaults &trackerDefaults()
{
    return KSUserDefaults::standardUserDefaults();
}

QStringList storedList(const QString &key)
{
    // A missing key reads as an empty list, since an invalid variant converts to one.
    return trackerDefaults().objectForKey(key).toStringList();
}

void log(const QString &message)
{
    KSLog::log(QStringLiteral("UT::") + message);
}

void logRequest(const QString &message, const QString &request)
{
    log(message + KSUserTracker::maskedForLog(request));
}

QString endpointPath(const QString &endpoint)
{
    if (endpoint == kTrackEndpoint)
        return QStringLiteral("/aws/account/track.php");
    if (endpoint == kLogoutEndpoint)
        return QStringLiteral("/aws/account/logout.php");
    // A null path tells addressForRequest that the request names no endpoint it knows.
    return {};
}

// The tracker's address when its settings are given and acceptable; invalid otherwise.
QUrl configuredAddress()
{
    // Strict parsing makes a malformed address invalid instead of repairing it into a different
    // one.
    const QUrl address(KSServiceSettings::value(KSServiceSettings::kUserTrackerAddressKey), QUrl::StrictMode);
    const bool hasToken = !KSServiceSettings::value(KSServiceSettings::kAccountAccessTokenKey).isEmpty();
    return hasToken && KSServiceSettings::isAcceptedServiceAddress(address) ? address : QUrl();
}

QString countryCode(const QLocale &locale)
{
    // A locale without a territory, such as the C locale, gives a null code, and
    // addParamToNameValue then leaves "cntr" out.
    return locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory());
}

// Names the failure without the request's address, which the error texts of Qt carry.
QString transportErrorName(QNetworkReply::NetworkError error)
{
    // valueToKey returns null for a number the enum does not name; the bare number is logged then.
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name ? QString::fromLatin1(name) : QString::number(error);
}

// No answer came: the connection, the proxy or the transfer failed. Errors from 200 up are about
// an answer that did arrive (such as an error status), whose body still decides.
bool isTransportFailure(QNetworkReply *reply)
{
    // A status code alone does not prove a whole answer: a transfer cut off after the headers has
    // one together with a low error such as OperationCanceledError (5), and counts as a failure
    // here. A 404 gives ContentNotFoundError (203) and goes on to the check of the body.
    return !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
        || (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied);
}

// The endpoint with the installation's "bid" and "did", which every request but the public
// facts starts with.
QString installationRequest(const QString &endpoint)
{
    const QString url = KSUserTracker::addParamToNameValue(endpoint, QStringLiteral("bid"),
                                                           BundleAppParameters::bundleIdentifier());
    return KSUserTracker::addParamToNameValue(url, QStringLiteral("did"), deviceIdentifier());
}

std::optional<QString> decodedUtf8(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoding runs as the result is turned into a QString, so hasError must be asked after
    // this line.
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace

void KSUserTracker::setInstance(KSUserTracker *double_)
{
    SharedInstance<KSUserTracker>::setDouble(double_);
}

KSUserTracker &KSUserTracker::instance()
{
    // Lives as long as the process. Its network manager runs a thread of Qt's that uses the
    // application object, so the manager goes (and joins that thread) as the application ends.
    return SharedInstance<KSUserTracker>::getNeverDestroyed([] {
        // Static because qAddPostRoutine takes a plain function pointer, so the lambda below
        // cannot capture the object.
        static KSUserTracker *made = nullptr;
        made = new KSUserTracker;
        qAddPostRoutine([] { made->m_network.reset(); });
        return made;
    });
}

KSUserTracker::KSUserTracker() : KSUserTracker(Environment{}) {}

KSUserTracker::KSUserTracker(Environment environment)
    : m_environment(std::move(environment)), m_network(std::make_unique<QNetworkAccessManager>())
{
}

KSUserTracker::~KSUserTracker() = default;

// --- Requests ---

QString KSUserTracker::publicInfoRequestURL() const
{
    const QTimeZone &zone = m_environment.timeZone;
    // Whole hours: an offset of 19800 seconds gives 5 and -12600 gives -3. The offset is the one
    // in force now, so a change to daylight saving time alters the request text.
    const long offsetHours = zone.offsetFromUtc(m_environment.now()) / 3600;  // truncated toward zero
    // The order of the parameters is part of the request's identity, because isUrlAlreadySent
    // compares whole texts. Reordering them, or adding one, makes an installation report its facts
    // again.
    QString url = kTrackEndpoint;
    url = addParamToNameValue(url, QStringLiteral("cntr"), countryCode(m_environment.locale));
    url = addParamToNameValue(url, QStringLiteral("tzn"), QString::fromUtf8(zone.id()));
    url = addParamToNameValue(url, QStringLiteral("tzt"), QString::number(offsetHours));
    url = addParamToNameValue(url, QStringLiteral("bid"), BundleAppParameters::bundleIdentifier());
    url = addParamToNameValue(url, QStringLiteral("did"), deviceIdentifier());
    url = addParamToNameValue(url, QStringLiteral("dvc"), deviceMachineName());
    url = addParamToNameValue(url, QStringLiteral("osv"), systemVersionString());
    return addParamToNameValue(url, QStringLiteral("appv"), applicationShortVersion());
}

QString KSUserTracker::lastUsedRequestURL() const
{
    return installationRequest(kTrackEndpoint);
}

QString KSUserTracker::deviceTokenRequestURL(const QByteArray &token) const
{
    // The bytes 0A FF become "0aff", which needs no percent-encoding. An empty token gives an
    // empty text and so no request.
    const QString text = QString::fromLatin1(token.toHex());  // lower-case hexadecimal digits
    if (text.isEmpty())
        return {};
    return addParamToNameValue(installationRequest(kTrackEndpoint), QStringLiteral("tkn"), text);
}

QString KSUserTracker::subscribeRequestURL(const QString &name, const QString &email) const
{
    // The e-mail address is the one required value; an empty name just leaves "name" out of the
    // request.
    if (email.isEmpty())
        return {};
    QString url = installationRequest(kTrackEndpoint);
    url = addParamToNameValue(url, QStringLiteral("name"), name);
    url = addParamToNameValue(url, QStringLiteral("email"), email);
    return addParamToNameValue(url, QStringLiteral("sbsc"), QStringLiteral("yes"));
}

QString KSUserTracker::unsubscribeRequestURL() const
{
    return addParamToNameValue(installationRequest(kTrackEndpoint), QStringLiteral("sbsc"), QStringLiteral("no"));
}

QString KSUserTracker::logoutRequestURL(const QString &accountID) const
{
    if (accountID.isEmpty())
        return {};
    return addParamToNameValue(installationRequest(kLogoutEndpoint), QStringLiteral("acc"), accountID);
}

QString KSUserTracker::addParamToNameValue(const QString &url, const QString &name, const QString &value)
{
    // Null passes through, so a chain of these calls needs one check at its end rather than one
    // for each parameter.
    if (url.isNull())
        return {};
    if (name.isEmpty() || value.isEmpty())
        return url;
    const QByteArray encoded = QUrl::toPercentEncoding(value);
    if (encoded.isEmpty())
        return url;
    // A name of "A&B c" is appended as "&name=A%26B%20c", so the "&" inside it does not start a
    // new parameter.
    return url + QLatin1Char('&') + name + QLatin1Char('=') + QString::fromLatin1(encoded);
}

QUrl KSUserTracker::addressForRequest(const QString &request)
{
    // Without a parameter this is -1, and left(-1) returns the whole text, so a bare "track" still
    // finds its path.
    const qsizetype firstParameter = request.indexOf(QLatin1Char('&'));
    const QString path = endpointPath(request.left(firstParameter));
    QUrl address = configuredAddress();
    if (path.isEmpty() || !address.isValid())
        return {};
    const QString token = KSServiceSettings::value(KSServiceSettings::kAccountAccessTokenKey);
    const QString parameters = firstParameter < 0 ? QString() : request.mid(firstParameter);
    // Replaces whatever path the configured address carries; its scheme, host and port are kept.
    address.setPath(path);
    // The kept parameters begin with "&" and so join directly onto the token: "track&bid=x" gets
    // the query "st=TOKEN&bid=x". The values are encoded already, and strict parsing takes them as
    // they stand; a malformed query makes the address invalid.
    address.setQuery(QStringLiteral("st=") + QString::fromLatin1(QUrl::toPercentEncoding(token)) + parameters,
                     QUrl::StrictMode);
    return address;
}

bool KSUserTracker::isConfigured()
{
    return configuredAddress().isValid();
}

QString KSUserTracker::maskedForLog(const QString &request)
{
    // The separator before the name is part of the match, so a longer parameter name that merely
    // ends in "name" is left alone. "track&bid=b&tkn=0aff" becomes "track&bid=b&tkn=***". Ending
    // at the next "&" works because the values were percent-encoded when the request was built.
    static const QRegularExpression secret(QStringLiteral("([?&](?:st|tkn|email|name)=)[^&]*"));
    QString masked = request;
    return masked.replace(secret, QStringLiteral("\\1***"));
}

// --- Reports ---

void KSUserTracker::trackPublicInfo()
{
    const QString request = publicInfoRequestURL();
    if (request.isEmpty())
        return;
    // This branch leaves the last-used date alone, so on a first launch the following call can
    // queue the last-used report without waiting a day.
    if (!isUrlAlreadySent(request)) {
        logRequest(QStringLiteral("Submit public user info to the server, with request: "), request);
        performRequest(request);
        return;
    }
    // A date ahead of the clock (the clock was set back) guards nothing, or the daily report
    // would stay away until that day came round.
    const QDateTime now = m_environment.now();
    const QDateTime lastQueued = trackerDefaults().objectForKey(kLastUsedRequestDateKey).toDateTime();
    // No stored date gives -1, and a date in the future gives a negative age as well; both lead to
    // a new report. An age of 86399 seconds is skipped, 86400 is not.
    const qint64 age = lastQueued.isValid() ? lastQueued.secsTo(now) : -1;
    if (age >= 0 && age < kLastUsedInterval) {
        log(QStringLiteral("Skip sending public user info and last used date."));
        // Even with nothing new to report, the call gives requests left over from an earlier
        // failure another try.
        performRequestsFromQueue();
        return;
    }
    // The date marks the queuing and not the delivery: a report whose transfer fails stays in the
    // queue, so a second one is not needed that day.
    trackerDefaults().setObject(now, kLastUsedRequestDateKey);
    trackerDefaults().synchronize();
    // The text stays the same from day to day, so the history cannot decide whether to send it;
    // the stored date does.
    const QString lastUsed = lastUsedRequestURL();
    logRequest(QStringLiteral("Update the date when the app was last used, with request: "), lastUsed);
    performRequest(lastUsed);
}

void KSUserTracker::trackDeviceToken(const QByteArray &token)
{
    const QString request = deviceTokenRequestURL(token);
    if (request.isEmpty())
        return;
    if (isUrlAlreadySent(request)) {
        log(QStringLiteral("Skip updating device token on the server, because such token already was sent to the server."));
        return;
    }
    logRequest(QStringLiteral("Update device token on the server, with request: "), request);
    performRequest(request);
}

void KSUserTracker::trackLogoutFromAccount(const QString &accountID)
{
    const QString request = logoutRequestURL(accountID);
    if (request.isEmpty())
        return;
    // The history is not asked, because signing out of the same account again gives the same text
    // and yet is a new event.
    logRequest(QStringLiteral("Track logout from account with url: "), request);
    performRequest(request);
}

bool KSUserTracker::subscribeUser(const QString &name, const QString &email)
{
    const QString request = subscribeRequestURL(name, email);
    // The settings are checked here because performRequest returns nothing to judge by. True means
    // that the request was queued, not that the server has accepted it.
    if (request.isEmpty() || !isConfigured())
        return false;
    logRequest(QStringLiteral("Subscribe user, with request: "), request);
    performRequest(request);
    return true;
}

void KSUserTracker::unsubscribe()
{
    const QString request = unsubscribeRequestURL();
    // The text is the same each time, so a check against the history would stop a user who
    // subscribes and leaves a second time.
    logRequest(QStringLiteral("Unsubscribe user, with request: "), request);
    performRequest(request);
}

// --- The queue ---

void KSUserTracker::performRequest(const QString &url)
{
    if (url.isEmpty())
        return;
    // Checked before queuing: a request made without the settings is dropped and does not go out
    // once they are set.
    if (!configuredAddress().isValid()) {
        logRequest(QStringLiteral("No tracker address or access token is set; not sent: "), url);
        return;
    }
    addUrlToQueue(url);
    performRequestsFromQueue();
}

void KSUserTracker::performRequestsFromQueue()
{
    // m_network is null once the application's post routine has run. While a request is on the way
    // a new one simply waits in the queue, and finishRequest gets to it after a success.
    if (!m_network || m_performingRequest || storedList(kSendQueueKey).isEmpty())
        return;
    // Must come before the loop: addressForRequest is invalid for missing settings too, and the
    // loop would then discard the whole queue as unreadable.
    if (!configuredAddress().isValid()) {
        log(QStringLiteral("No tracker address or access token is set; the queue waits."));
        return;
    }
    QString request;
    QUrl address;
    while (!address.isValid()) {
        // Read again on each round, because removeFromQueue has shortened the stored list; that is
        // what ends the loop when no entry is usable.
        const QStringList queue = storedList(kSendQueueKey);
        if (queue.isEmpty())
            return;
        request = queue.first();
        address = addressForRequest(request);
        if (!address.isValid()) {
            // The entry names no endpoint (a damaged settings file): it could never be sent and
            // would hold the queue for good.
            logRequest(QStringLiteral("Dropped an unreadable request from the queue: "), request);
            removeFromQueue(request);
        }
    }

    logRequest(QStringLiteral("Start updating user info on the server with request: "), request);
    // Stays set until finishRequest clears it, so calls made in between return at the top.
    m_performingRequest = true;
    QNetworkRequest networkRequest(address);
    // A cached "Processed" would confirm a report that never reached the server.
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setTransferTimeout(m_environment.transferTimeoutMs);
    QNetworkReply *reply = m_network->get(networkRequest);
    KSDataLimits::limitReply(reply);
    // The request text is captured by value, since it is what finds the entry in the stored queue
    // when the reply is in.
    QObject::connect(reply, &QNetworkReply::finished, &m_replyReceiver,
                     [this, reply, request] { finishRequest(reply, request); });
}

void KSUserTracker::finishRequest(QNetworkReply *reply, const QString &request)
{
    // This runs inside the reply's own finished signal, so the reply may not be deleted at once;
    // its error and body are still read below.
    reply->deleteLater();
    // Cleared ahead of the early returns, so that a failure also leaves the tracker ready for a
    // later flush.
    m_performingRequest = false;
    if (isTransportFailure(reply)) {
        log(QStringLiteral("Failed to update user info on the server: ") + transportErrorName(reply->error()));
        return;
    }
    const std::optional<QString> text = decodedUtf8(reply->readAll());
    if (text)
        log(QStringLiteral("Server response:\n%1\n").arg(*text));
    // split gives at least one part even for an empty body, so constLast has something to return.
    // "ok<br>Processed" passes, while "Processed<br>" ends in an empty part and fails, as does a
    // trailing line break.
    if (!text || text->split(QStringLiteral("<br>")).constLast() != QLatin1String("Processed")) {
        log(QStringLiteral("Failed to update user info on the server"));
        return;
    }
    log(QStringLiteral("User info updated on the server"));
    // Has to come before the flush, which would otherwise find the same request at the front and
    // send it again.
    urlSent(request);
    performRequestsFromQueue();
}

bool KSUserTracker::isUrlAlreadySent(const QString &url) const
{
    return !url.isEmpty() && (storedList(kSendQueueKey).contains(url) || storedList(kUrlHistoryKey).contains(url));
}

void KSUserTracker::addUrlToQueue(const QString &url)
{
    if (url.isEmpty())
        return;
    trackerDefaults().setObject(storedList(kSendQueueKey) << url, kSendQueueKey);
    trackerDefaults().synchronize();
    logRequest(QStringLiteral("Request added to queue: "), url);
}

void KSUserTracker::urlSent(const QString &url)
{
    if (url.isEmpty())
        return;
    QStringList history = storedList(kUrlHistoryKey);
    // Requests that repeat with the same text, such as the last-used report, take up one entry in
    // the history.
    if (!history.contains(url))
        history << url;
    // Not synchronized here, because removeFromQueue does so after its own write and covers both
    // lists.
    trackerDefaults().setObject(history, kUrlHistoryKey);
    removeFromQueue(url);
}

void KSUserTracker::removeFromQueue(const QString &request)
{
    QStringList queue = storedList(kSendQueueKey);
    queue.removeAll(request);
    trackerDefaults().setObject(queue, kSendQueueKey);
    trackerDefaults().synchronize();
}

QString KSUserTracker::nextUrlFromQueue() const
{
    // value(0) gives a null string for an empty queue, where first() requires an element.
    return storedList(kSendQueueKey).value(0);
}
