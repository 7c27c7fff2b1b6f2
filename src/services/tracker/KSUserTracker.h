// Reports facts about the installation to the maker's tracking endpoint: its public facts at the
// first launch and whenever they change, a daily sign of use, the push device token, a newsletter
// subscription and a sign-out from the account. Nothing waits for a report or hears how it went.
//
// A request is kept as its endpoint ("track" or "logout") followed by its encoded parameters,
// "track&bid=...&did=...". Requests wait in "sendqueue" (oldest first, repeats allowed) and go
// out one at a time as HTTPS GETs; one counts as done only when the last "<br>"-separated part
// of the reply is "Processed", and is then remembered in "urlhistory", so that an unchanged
// report is not sent again. A failed request stays first and holds the queue until a later flush.
// The address and the access token ("userTrackerAddress" and "accountAccessToken" settings) are
// added only when a request goes out: neither the queue nor the history holds the token, and a
// changed token reaches the requests already queued. Without those settings nothing is queued or
// sent. Log lines show requests with the values of "st", "tkn", "email" and "name" masked.
//
// Main thread only; the replies arrive there too.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

class KSUserTracker
{
public:
    // What the tracker reads of its surroundings; tests give their own.
    struct Environment
    {
        std::function<QDateTime()> now = &QDateTime::currentDateTime;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
        QLocale locale;
        int transferTimeoutMs = 30000;
    };

    static KSUserTracker &instance();
    // Tests put a double in place of the shared one; nullptr brings the shared one back.
    static void setInstance(KSUserTracker *double_);

    KSUserTracker();
    explicit KSUserTracker(Environment environment);
    virtual ~KSUserTracker();

    // The requests in their kept form; null when one cannot be built (no token text, no e-mail
    // address, no account ID).
    QString publicInfoRequestURL() const;
    QString lastUsedRequestURL() const;
    QString deviceTokenRequestURL(const QByteArray &token) const;
    QString subscribeRequestURL(const QString &name, const QString &email) const;
    QString unsubscribeRequestURL() const;
    QString logoutRequestURL(const QString &accountID) const;

    // Appends "&name=value" with the value percent-encoded in full (all but A-Z a-z 0-9 - . _ ~),
    // so that a value cannot add parameters. Null stays null; an empty name or value adds nothing.
    static QString addParamToNameValue(const QString &url, const QString &name, const QString &value);
    // The address a kept request goes to, with the current address and token settings; invalid
    // when they are missing, when the address is neither HTTPS nor a loopback peer, or when the
    // request names no endpoint.
    static QUrl addressForRequest(const QString &request);
    // The request or address with the values of "st", "tkn", "email" and "name" as "***".
    static QString maskedForLog(const QString &request);
    // Whether the address and token settings let a request leave the machine at all.
    static bool isConfigured();

    // Queues the public facts when they were never queued or sent, else the daily last-used
    // report once a day ("luRequestDate"), else only flushes the queue.
    virtual void trackPublicInfo();
    // Queues the token unless that request is queued or was sent already.
    virtual void trackDeviceToken(const QByteArray &token);
    void trackLogoutFromAccount(const QString &accountID);
    // Queues the subscription; false when it cannot be sent (no address, token or e-mail address).
    bool subscribeUser(const QString &name, const QString &email);
    void unsubscribe();

    // Queues the request and flushes the queue.
    void performRequest(const QString &url);
    // Sends the first queued request unless one is on the way; a success sends the next.
    void performRequestsFromQueue();
    // Whether the request stands in the queue or in the history.
    bool isUrlAlreadySent(const QString &url) const;
    void addUrlToQueue(const QString &url);
    // Removes every occurrence from the queue and remembers the request in the history.
    void urlSent(const QString &url);
    QString nextUrlFromQueue() const;

    bool performingRequest() const { return m_performingRequest; }
    void setPerformingRequest(bool performing) { m_performingRequest = performing; }

private:
    void finishRequest(QNetworkReply *reply, const QString &request);
    void removeFromQueue(const QString &request);

    Environment m_environment;
    bool m_performingRequest = false;
    std::unique_ptr<QNetworkAccessManager> m_network;
    // Receives the replies. Destroyed before the manager, so that the replies the manager ends on
    // its way out reach nothing here.
    QObject m_replyReceiver;
};
