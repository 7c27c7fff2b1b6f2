// The client of the maker's news feed: one GET of "/news/news.php" on the feed's address with the
// access token "st" and, once a server time is known, that time as "ts". The reply is a JSON
// object; anything else, a status outside 2xx and a failed transfer are failures. The address
// and the token come from the settings ("newsFeedAddress", "newsAccessToken"); without them no
// request goes out and the check fails at once. The request's address (it carries the token)
// never reaches the log. Main thread only; completions run there.
#pragma once

#include "foundation/core/KSError.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

class KSNewsCenterNetworkManager
{
public:
    // The parsed reply, or nothing and the reason.
    using Completion = std::function<void(const std::optional<QVariantMap> &reply, const KSError &error)>;

    static inline const QString kErrorDomain = QStringLiteral("KSNewsErrorDomain");
    enum ErrorCode { NotConfigured = 1, TransferFailed = 2, BadStatus = 3, NoJSONObject = 4, TooLarge = 5 };

    KSNewsCenterNetworkManager();
    ~KSNewsCenterNetworkManager();

    // Ends the network manager and its thread; later checks send nothing.
    void stop();

    // Asks for the items added since the server time (all current items without one).
    void checkUpdates(const QString &lastDate, Completion completion);

    // The feed's address with "st" and, with a server time, "ts"; each value percent-encoded so
    // that it cannot add a parameter. Invalid without the settings, or when the address is
    // neither HTTPS nor a peer on this machine.
    static QUrl requestURLWithLastDate(const QString &lastDate);
    // Whether the feed's settings give an address to ask at all.
    static bool hasFeed() { return requestURLWithLastDate(QString()).isValid(); }
    // The reply's JSON object; nothing, and the reason, for any other body.
    static std::optional<QVariantMap> replyFromData(const QByteArray &body, KSError *error = nullptr);

private:
    void finish(QNetworkReply *reply, const Completion &completion);

    std::unique_ptr<QNetworkAccessManager> m_network;
    // Receives the replies. Destroyed before the manager, so that the replies the manager ends on
    // its way out reach nothing here.
    QObject m_replyReceiver;
};
