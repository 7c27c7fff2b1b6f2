// An object store in memory on a loopback FakeHttpServer, addressed path-style ("/<bucket>/<key>"):
// PutObject with If-Match and If-None-Match: * (412 PreconditionFailed when the object is not the
// one named, as Amazon S3 answers), HeadObject, GetObject with If-Modified-Since, DeleteObject
// with If-Match (412 when the object is another version; 204 when it is gone, as for any
// deletion), and ListObjectsV2 with a prefix, the delimiter, max-keys and continuation tokens.
// Objects keep their last change in milliseconds, which listings show and headers (whole seconds)
// do not, as a real store does; their ETag is the MD5 of their bytes, in quotes, in listings and
// headers alike.
// Each request must carry the expected session token, the SHA-256 of its body, and an
// Authorization header of Signature Version 4 for the expected access key whose signature the
// store computes again, with its own code, from the request as it came (path, query, every header
// that it names as signed, and "x-amz-" headers all among them): a header sent with another value
// than the one signed, or not signed at all, is refused as S3 refuses it.
#pragma once

#include "FakeHttpServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

class FakeS3Server
{
public:
    FakeS3Server(const QString &bucket, const QString &accessKeyId, const QString &secretKey,
                 const QString &sessionToken);

    FakeHttpServer &http() { return m_http; }
    QString bucket() const { return m_bucket; }

    // The last change given to objects stored from now on (default: the current time).
    void setNow(const QDateTime &now) { m_now = now; }

    void putObject(const QString &key, const QByteArray &data);
    void removeObject(const QString &key) { m_objects.remove(key); }
    bool contains(const QString &key) const { return m_objects.contains(key); }
    QByteArray data(const QString &key) const { return m_objects.value(key).data; }
    QDateTime lastModified(const QString &key) const { return m_objects.value(key).lastModified; }
    // Empty for a missing object.
    QByteArray etag(const QString &key) const;
    QStringList keys() const { return m_objects.keys(); }
    // The requests refused for a missing or wrong signature, token or payload hash.
    int refusedRequests() const { return m_refused; }

    // The store's answer to a request; a proxy in front of the store passes requests on with it.
    FakeHttpServer::Answer handle(const FakeHttpServer::Request &request) { return answer(request); }

private:
    struct Object
    {
        QByteArray data;
        QDateTime lastModified;
    };

    FakeHttpServer::Answer answer(const FakeHttpServer::Request &request);
    FakeHttpServer::Answer list(const FakeHttpServer::Request &request) const;
    std::optional<FakeHttpServer::Answer> refusal(const FakeHttpServer::Request &request);

    FakeHttpServer m_http;
    const QString m_bucket;
    const QString m_accessKeyId;
    const QString m_secretKey;
    const QString m_sessionToken;
    QDateTime m_now;
    QMap<QString, Object> m_objects;
    int m_refused = 0;
};
