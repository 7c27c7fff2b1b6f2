// A loopback stand-in for the identity service: GetCredentialsForIdentity hands out fixed test
// keys for any identity presented with a token under the developer login; GetId and anything else
// is refused, as for an identity that only the account server may look up.
#pragma once

#include "FakeHttpServer.h"

#include <QDateTime>
#include <QString>

#include <functional>

class FakeIdentityServer
{
public:
    inline static const QString kAccessKeyId = QStringLiteral("ASIAFAKETESTKEY00001");
    inline static const QString kSecretKey = QStringLiteral("fakeTestSecretKey/ForLoopbackOnly0001");
    inline static const QString kSessionToken = QStringLiteral("fake-session-token-0001");

    // The expiration of the keys handed out is the clock's time plus the lifetime.
    explicit FakeIdentityServer(std::function<QDateTime()> now);

    FakeHttpServer &http() { return m_http; }
    void setLifetimeSeconds(qint64 seconds) { m_lifetimeSeconds = seconds; }
    // The access key ID handed out from now on (kAccessKeyId by default), for an object store that
    // knows only its own.
    void setAccessKeyId(const QString &accessKeyId) { m_accessKeyId = accessKeyId; }

    // The GetCredentialsForIdentity calls answered, and what the last one presented.
    int credentialsIssued() const { return m_issued; }
    QString lastIdentityId() const { return m_lastIdentityId; }
    QString lastToken() const { return m_lastToken; }
    QByteArray lastBody() const { return m_lastBody; }

private:
    FakeHttpServer::Answer answer(const FakeHttpServer::Request &request);

    FakeHttpServer m_http;
    std::function<QDateTime()> m_now;
    qint64 m_lifetimeSeconds = 3600;
    QString m_accessKeyId = kAccessKeyId;
    int m_issued = 0;
    QString m_lastIdentityId;
    QString m_lastToken;
    QByteArray m_lastBody;
};
