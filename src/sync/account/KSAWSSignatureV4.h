// Signature Version 4 of the object store's REST interface: the canonical request, the string to
// sign, the signing key and the Authorization header, as pure functions of the request, the
// temporary credentials and the time. Nothing here logs; the results carry secrets.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// Temporary credentials of the identity pool; the secret key and session token are secrets.
struct KSAWSTemporaryCredentials
{
    QString accessKeyId;
    QString secretKey;
    QString sessionToken;
    QDateTime expiration;  // invalid when unknown
};

// What is signed of a request. Header names may be in any case; every header listed is signed.
struct KSAWSSignableRequest
{
    QByteArray method;
    QByteArray canonicalUri;                      // the path as sent, already percent-encoded
    QList<QPair<QString, QString>> query;         // decoded names and values
    QList<QPair<QByteArray, QByteArray>> headers;  // host and x-amz-date included
    QByteArray payloadHash;                       // lower-case hexadecimal SHA-256 of the body
};

namespace KSAWSSignatureV4 {

// Percent-encodes the UTF-8 bytes: only A-Z, a-z, 0-9, "-", ".", "_" and "~" stay (and "/" when
// keepSlash), every other byte becomes "%XX" with upper-case digits.
QByteArray uriEncode(const QString &text, bool keepSlash);
// The query as signed and as sent: encoded names and values, sorted by name, then value.
QByteArray canonicalQueryString(const QList<QPair<QString, QString>> &query);
QByteArray sha256Hex(const QByteArray &data);
// "yyyyMMddTHHmmssZ" of the time in UTC, in the C locale.
QByteArray amzDate(const QDateTime &time);

QByteArray canonicalRequest(const KSAWSSignableRequest &request);
// "host;range;x-amz-date" and the like: the lower-case names of the signed headers, sorted.
QByteArray signedHeaders(const KSAWSSignableRequest &request);
QByteArray stringToSign(const QByteArray &canonicalRequest, const QDateTime &time, const QString &region,
                        const QString &service);
// Lower-case hexadecimal HMAC-SHA256 of the string to sign with the key derived from the secret.
QByteArray signature(const QString &secretKey, const QDateTime &time, const QString &region, const QString &service,
                     const QByteArray &stringToSign);
// The whole value of the Authorization header for the request as it stands.
QByteArray authorization(const KSAWSSignableRequest &request, const KSAWSTemporaryCredentials &credentials,
                         const QDateTime &time, const QString &region, const QString &service);

// Adds x-amz-date, x-amz-content-sha256 (the request's payload hash) and, with a session token,
// x-amz-security-token to the request, and returns its Authorization value.
QByteArray sign(KSAWSSignableRequest &request, const KSAWSTemporaryCredentials &credentials, const QDateTime &time,
                const QString &region, const QString &service);

}  // namespace KSAWSSignatureV4
