/*
 * Computes AWS Signature Version 4 for a request, using SHA-256 throughout. The request is
 * flattened into one canonical text, whose hash is joined with the time and scope into the string
 * to sign; a key derived from the secret then signs that string. No state is kept between calls,
 * so the same time, region and service have to reach every step, or the scope, the date header and
 * the key disagree. Signing adds its headers to the request first, because the signature covers
 * every header in the list.
 */
#include "KSAWSSignatureV4.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QMessageAuthenticationCode>

#include <algorithm>

namespace {

const QByteArray kAlgorithm = "AWS4-HMAC-SHA256";

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    // Qt takes the message before the key, the reverse of this helper's order.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QByteArray dateStamp(const QDateTime &time)
{
    // The day is taken in UTC, so near local midnight it can differ from the local date; the C
    // locale keeps the digits ASCII.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("yyyyMMdd")).toLatin1();
}

QByteArray scope(const QDateTime &time, const QString &region, const QString &service)
{
    return dateStamp(time) + '/' + region.toUtf8() + '/' + service.toUtf8() + "/aws4_request";
}

// Lower-case names, values without surrounding blanks and with inner runs of blanks made one.
QList<QPair<QByteArray, QByteArray>> canonicalHeaders(const KSAWSSignableRequest &request)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const auto &[name, value] : request.headers)
        headers.append({name.trimmed().toLower(), value.simplified()});
    // Sorting follows the lower-casing, since the order has to be that of the final names. Both
    // the header block and the signed name list come from here, which keeps them in step.
    std::sort(headers.begin(), headers.end());
    return headers;
}

}  // namespace

QByteArray KSAWSSignatureV4::uriEncode(const QString &text, bool keepSlash)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray encoded;
    const QByteArray bytes = text.toUtf8();
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (isUnreserved(c) || (keepSlash && c == '/')) {
            encoded.append(c);
        } else {
            // A plain char may be signed, and a byte such as 0xC3 would then give a negative table
            // index. "é" is C3 A9 in UTF-8 and becomes "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            encoded.append('%').append(kHex[byte >> 4]).append(kHex[byte & 0xf]);
        }
    }
    return encoded;
}

QByteArray KSAWSSignatureV4::canonicalQueryString(const QList<QPair<QString, QString>> &query)
{
    QList<QPair<QByteArray, QByteArray>> encoded;
    for (const auto &[name, value] : query)
        encoded.append({uriEncode(name, false), uriEncode(value, false)});
    // The order is that of the encoded bytes, not of the original text; equal names are ordered by
    // value.
    std::sort(encoded.begin(), encoded.end());
    QByteArray text;
    for (const auto &[name, value] : encoded) {
        if (!text.isEmpty())
            text.append('&');
        // The "=" stays even for an empty value, so "acl" becomes "acl=".
        text.append(name).append('=').append(value);
    }
    return text;
}

QByteArray KSAWSSignatureV4::sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray KSAWSSignatureV4::amzDate(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

QByteArray KSAWSSignatureV4::signedHeaders(const KSAWSSignableRequest &request)
{
    QByteArrayList names;
    for (const auto &header : canonicalHeaders(request))
        names.append(header.first);
    return names.join(';');
}

QByteArray KSAWSSignatureV4::canonicalRequest(const KSAWSSignableRequest &request)
{
    QByteArray headers;
    for (const auto &[name, value] : canonicalHeaders(request))
        headers.append(name).append(':').append(value).append('\n');
    // Each header line already ends in a newline, so the one added after them leaves a blank line
    // before the signed names. The path and payload hash go in unchanged and must arrive already
    // encoded and hashed.
    return request.method + '\n' + request.canonicalUri + '\n' + canonicalQueryString(request.query) + '\n'
        + headers + '\n' + signedHeaders(request) + '\n' + request.payloadHash;
}

QByteArray KSAWSSignatureV4::stringToSign(const QByteArray &canonicalRequest, const QDateTime &time,
                                          const QString &region, const QString &service)
{
    return kAlgorithm + '\n' + amzDate(time) + '\n' + scope(time, region, service) + '\n'
        + sha256Hex(canonicalRequest);
}

QByteArray KSAWSSignatureV4::signature(const QString &secretKey, const QDateTime &time, const QString &region,
                                       const QString &service, const QByteArray &stringToSign)
{
    // Each step's raw 32-byte digest is the key of the next, in the same order as the scope: day,
    // region, service, terminator. Only the final result is turned into hex.
    QByteArray key = hmac("AWS4" + secretKey.toUtf8(), dateStamp(time));
    key = hmac(key, region.toUtf8());
    key = hmac(key, service.toUtf8());
    key = hmac(key, "aws4_request");
    return hmac(key, stringToSign).toHex();
}

QByteArray KSAWSSignatureV4::authorization(const KSAWSSignableRequest &request,
                                           const KSAWSTemporaryCredentials &credentials, const QDateTime &time,
                                           const QString &region, const QString &service)
{
    const QByteArray toSign = stringToSign(canonicalRequest(request), time, region, service);
    return kAlgorithm + " Credential=" + credentials.accessKeyId.toUtf8() + '/' + scope(time, region, service)
        + ", SignedHeaders=" + signedHeaders(request)
        + ", Signature=" + signature(credentials.secretKey, time, region, service, toSign);
}

QByteArray KSAWSSignatureV4::sign(KSAWSSignableRequest &request, const KSAWSTemporaryCredentials &credentials,
                                  const QDateTime &time, const QString &region, const QString &service)
{
    // Signing the same request object twice would append these headers again. The returned
    // authorization value is not added to the list.
    request.headers.append({"x-amz-date", amzDate(time)});
    request.headers.append({"x-amz-content-sha256", request.payloadHash});
    if (!credentials.sessionToken.isEmpty())
        request.headers.append({"x-amz-security-token", credentials.sessionToken.toUtf8()});
    return authorization(request, credentials, time, region, service);
}
