#include "FakeS3Server.h"

#include <QCryptographicHash>
#include <QHash>
#include <QLocale>
#include <QMessageAuthenticationCode>

#include <algorithm>

namespace {

using Answer = FakeHttpServer::Answer;

const QString kHttpDateFormat = QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'");

QByteArray httpDate(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), kHttpDateFormat).toLatin1();
}

QDateTime wholeSeconds(const QDateTime &time)
{
    return time.addMSecs(-time.time().msec());
}

QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

Answer xmlAnswer(const QByteArray &xml, int status = 200)
{
    Answer answer = Answer::reply(R"(<?xml version="1.0" encoding="UTF-8"?>)" "\n" + xml, status);
    answer.headers = {{"Content-Type", "application/xml"}};
    return answer;
}

Answer errorAnswer(int status, const QByteArray &code, const QByteArray &message)
{
    return xmlAnswer("<Error><Code>" + code + "</Code><Message>" + message + "</Message>"
                         "<RequestId>FAKE0001</RequestId></Error>",
                     status);
}

QByteArray etagOf(const QByteArray &data)
{
    return '"' + QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex() + '"';
}

// ---- Signature Version 4, as the store checks it (written apart from the program's signer) ----

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// RFC 3986 unreserved characters stay (and "/" in a path); every other byte is "%XX".
QByteArray awsEncoded(const QByteArray &bytes, bool path)
{
    return bytes.toPercentEncoding(path ? QByteArrayLiteral("/") : QByteArray());
}

// The "Name=value" parts of the Authorization header after the algorithm.
QHash<QByteArray, QByteArray> authorizationParts(const QByteArray &authorization)
{
    QHash<QByteArray, QByteArray> parts;
    const qsizetype space = authorization.indexOf(' ');
    for (const QByteArray &part : authorization.mid(space + 1).split(',')) {
        const qsizetype equals = part.indexOf('=');
        if (equals > 0)
            parts.insert(part.left(equals).trimmed(), part.mid(equals + 1).trimmed());
    }
    return parts;
}

// The refusal of a request whose signature is not the one computed from it, if it is not.
std::optional<QByteArray> signatureFault(const FakeHttpServer::Request &request, const QString &secretKey)
{
    const QHash<QByteArray, QByteArray> parts = authorizationParts(request.header("Authorization"));
    const QByteArrayList scope = parts.value("Credential").split('/');  // key/date/region/service/aws4_request
    if (scope.size() != 5 || scope[4] != "aws4_request")
        return QByteArray("the credential scope is malformed");
    const QByteArrayList signedNames = parts.value("SignedHeaders").split(';');
    if (!signedNames.contains("host"))
        return QByteArray("the host header is not signed");
    for (const auto &[name, value] : request.headers) {
        if (name.toLower().startsWith("x-amz-") && !signedNames.contains(name.toLower()))
            return "the header " + name + " is not signed";
    }
    QByteArray headers;
    for (const QByteArray &name : signedNames) {
        QByteArrayList values;
        for (const auto &[sent, value] : request.headers) {
            if (sent.toLower() == name)
                values << value.simplified();
        }
        if (values.isEmpty())
            return "the signed header " + name + " was not sent";
        headers += name + ':' + values.join(',') + '\n';
    }
    QList<QPair<QByteArray, QByteArray>> query;
    for (const auto &[name, value] : request.query)
        query.append({awsEncoded(name.toUtf8(), false), awsEncoded(value.toUtf8(), false)});
    std::sort(query.begin(), query.end());
    QByteArrayList queryParts;
    for (const auto &[name, value] : query)
        queryParts << name + '=' + value;
    const QByteArray sentPath = request.target.left(request.target.indexOf('?') < 0 ? request.target.size()
                                                                                     : request.target.indexOf('?'));
    const QByteArray canonical = request.method + '\n' + awsEncoded(QByteArray::fromPercentEncoding(sentPath), true)
        + '\n' + queryParts.join('&') + '\n' + headers + '\n' + signedNames.join(';') + '\n'
        + request.header("x-amz-content-sha256");
    const QByteArray toSign = "AWS4-HMAC-SHA256\n" + request.header("x-amz-date") + '\n'
        + scope.mid(1).join('/') + '\n' + sha256Hex(canonical);
    QByteArray key = hmac("AWS4" + secretKey.toUtf8(), scope[1]);
    for (const QByteArray &part : {scope[2], scope[3], scope[4]})
        key = hmac(key, part);
    if (hmac(key, toSign).toHex() != parts.value("Signature"))
        return QByteArray("the signature does not match the request");
    return std::nullopt;
}

}  // namespace

FakeS3Server::FakeS3Server(const QString &bucket, const QString &accessKeyId, const QString &secretKey,
                           const QString &sessionToken)
    : m_bucket(bucket)
    , m_accessKeyId(accessKeyId)
    , m_secretKey(secretKey)
    , m_sessionToken(sessionToken)
{
    m_http.setHandler([this](const FakeHttpServer::Request &request) { return answer(request); });
}

QByteArray FakeS3Server::etag(const QString &key) const
{
    return m_objects.contains(key) ? etagOf(m_objects.value(key).data) : QByteArray();
}

void FakeS3Server::putObject(const QString &key, const QByteArray &data)
{
    m_objects.insert(key, {data, m_now.isValid() ? m_now : QDateTime::currentDateTimeUtc()});
}

std::optional<Answer> FakeS3Server::refusal(const FakeHttpServer::Request &request)
{
    const QByteArray authorization = request.header("Authorization");
    const QByteArray credential = "AWS4-HMAC-SHA256 Credential=" + m_accessKeyId.toUtf8() + '/';
    if (!authorization.startsWith(credential) || !authorization.contains(", SignedHeaders=")
        || !authorization.contains(", Signature=")) {
        ++m_refused;
        return errorAnswer(403, "AccessDenied", "Access Denied");
    }
    if (request.header("x-amz-security-token") != m_sessionToken.toUtf8()) {
        ++m_refused;
        return errorAnswer(403, "InvalidToken", "The provided token is malformed or otherwise invalid.");
    }
    if (request.header("x-amz-content-sha256") != sha256Hex(request.body)) {
        ++m_refused;
        return errorAnswer(400, "XAmzContentSHA256Mismatch",
                           "The provided 'x-amz-content-sha256' header does not match what was computed.");
    }
    if (const std::optional<QByteArray> fault = signatureFault(request, m_secretKey)) {
        ++m_refused;
        return errorAnswer(403, "SignatureDoesNotMatch",
                           "The request signature we calculated does not match the signature you provided: "
                               + *fault);
    }
    return std::nullopt;
}

Answer FakeS3Server::answer(const FakeHttpServer::Request &request)
{
    if (std::optional<Answer> refused = refusal(request))
        return *refused;
    const QString bucketPath = QLatin1Char('/') + m_bucket;
    if (request.path == bucketPath || request.path == bucketPath + QLatin1Char('/')) {
        if (request.method == "GET" && request.value("list-type") == QLatin1String("2"))
            return list(request);
        return errorAnswer(405, "MethodNotAllowed", "The specified method is not allowed against this resource.");
    }
    if (!request.path.startsWith(bucketPath + QLatin1Char('/')))
        return errorAnswer(404, "NoSuchBucket", "The specified bucket does not exist");

    const QString key = request.path.mid(bucketPath.size() + 1);
    if (request.method == "PUT") {
        const QByteArray ifMatch = request.header("If-Match");
        const QByteArray ifNoneMatch = request.header("If-None-Match");
        if ((!ifMatch.isNull() && ifMatch != etag(key)) || (ifNoneMatch == "*" && contains(key))) {
            return errorAnswer(412, "PreconditionFailed",
                               "At least one of the pre-conditions you specified did not hold");
        }
        putObject(key, request.body);
        Answer answer = Answer::reply({});
        answer.headers = {{"ETag", etagOf(request.body)}};
        return answer;
    }
    if (request.method == "DELETE") {
        const QByteArray ifMatch = request.header("If-Match");
        if (!ifMatch.isNull() && contains(key) && ifMatch != etag(key)) {
            return errorAnswer(412, "PreconditionFailed",
                               "At least one of the pre-conditions you specified did not hold");
        }
        m_objects.remove(key);
        return Answer::reply({}, 204);
    }
    const auto object = m_objects.constFind(key);
    if (request.method == "HEAD" || request.method == "GET") {
        if (object == m_objects.cend()) {
            // A HEAD answer has no body, so its refusal names nothing.
            return request.method == "HEAD" ? Answer::reply({}, 404)
                                            : errorAnswer(404, "NoSuchKey", "The specified key does not exist.");
        }
        const QByteArray since = request.header("If-Modified-Since");
        if (!since.isEmpty()) {
            QDateTime sinceTime = QLocale::c().toDateTime(QString::fromLatin1(since), kHttpDateFormat);
            sinceTime.setTimeSpec(Qt::UTC);
            if (sinceTime.isValid() && wholeSeconds(object->lastModified) <= sinceTime)
                return Answer::reply({}, 304);
        }
        Answer answer = Answer::reply(object->data);
        answer.headers = {{"Content-Type", "application/octet-stream"},
                          {"Last-Modified", httpDate(object->lastModified)},
                          {"ETag", etagOf(object->data)},
                          {"Content-Length", QByteArray::number(object->data.size())}};
        return answer;
    }
    return errorAnswer(405, "MethodNotAllowed", "The specified method is not allowed against this resource.");
}

Answer FakeS3Server::list(const FakeHttpServer::Request &request) const
{
    const QString prefix = request.value("prefix");
    const QString delimiter = request.value("delimiter");
    const QString token = request.value("continuation-token");
    const int maxKeys = request.value("max-keys").isNull() ? 1000 : request.value("max-keys").toInt();
    const QString startAfter = token.isEmpty() ? QString() : QString::fromUtf8(QByteArray::fromBase64(token.toLatin1()));

    // Objects and sub-folders in key order; a page holds up to maxKeys of both together.
    QMap<QString, const Object *> entries;  // a null object: a sub-folder's common prefix
    for (auto object = m_objects.cbegin(); object != m_objects.cend(); ++object) {
        if (!object.key().startsWith(prefix))
            continue;
        const qsizetype cut = delimiter.isEmpty() ? -1 : object.key().indexOf(delimiter, prefix.size());
        if (cut < 0)
            entries.insert(object.key(), &object.value());
        else
            entries.insert(object.key().left(cut + delimiter.size()), nullptr);
    }
    QByteArray contents;
    QByteArray folders;
    int count = 0;
    QString last;
    bool truncated = false;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        if (!startAfter.isEmpty() && entry.key() <= startAfter)
            continue;
        if (count == maxKeys) {
            truncated = true;
            break;
        }
        ++count;
        last = entry.key();
        if (entry.value()) {
            contents += "<Contents><Key>" + escaped(entry.key()) + "</Key><LastModified>"
                + entry.value()->lastModified.toUTC().toString(Qt::ISODateWithMs).toUtf8()
                + "</LastModified><ETag>" + escaped(QString::fromLatin1(etagOf(entry.value()->data))) + "</ETag><Size>"
                + QByteArray::number(entry.value()->data.size()) + "</Size><StorageClass>STANDARD</StorageClass></Contents>";
        } else {
            folders += "<CommonPrefixes><Prefix>" + escaped(entry.key()) + "</Prefix></CommonPrefixes>";
        }
    }
    QByteArray xml = R"(<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">)"
                     "<Name>" + escaped(m_bucket) + "</Name><Prefix>" + escaped(prefix) + "</Prefix>"
        + "<KeyCount>" + QByteArray::number(count) + "</KeyCount><MaxKeys>" + QByteArray::number(maxKeys)
        + "</MaxKeys><Delimiter>" + escaped(delimiter) + "</Delimiter><IsTruncated>"
        + (truncated ? "true" : "false") + "</IsTruncated>";
    if (!token.isEmpty())
        xml += "<ContinuationToken>" + escaped(token) + "</ContinuationToken>";
    if (truncated)
        xml += "<NextContinuationToken>" + last.toUtf8().toBase64() + "</NextContinuationToken>";
    return xmlAnswer(xml + contents + folders + "</ListBucketResult>");
}
