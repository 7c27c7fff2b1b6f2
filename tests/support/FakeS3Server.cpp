#include "FakeS3Server.h"

#include <QCryptographicHash>
#include <QLocale>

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

}  // namespace

FakeS3Server::FakeS3Server(const QString &bucket, const QString &accessKeyId, const QString &sessionToken)
    : m_bucket(bucket)
    , m_accessKeyId(accessKeyId)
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
    if (request.header("x-amz-content-sha256") != QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex()) {
        ++m_refused;
        return errorAnswer(400, "XAmzContentSHA256Mismatch",
                           "The provided 'x-amz-content-sha256' header does not match what was computed.");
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
