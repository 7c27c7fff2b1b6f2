/*
 * Builds, signs and sends the object store's requests and turns the replies into plain results.
 * The request methods fill a Call for send(), which obtains credentials, works out address and
 * path, signs, and passes the request to the network thread; responseOf() reads the reply before
 * the completion runs there. A listing goes round through listPage(), whose completion asks for
 * the next page until the store reports the last one. What is signed must match what is sent, so
 * both are built from the same Call.
 */
#include "KSS3Client.h"

#include "KSAWSClientSupport.h"
#include "KSAWSErrorDomain.h"
#include "KSAWSSignatureV4.h"
#include "KSCognitoCredentialsProvider.h"
#include "KSNetworkThread.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

const QString kHttpDateFormat = QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'");

// Drops the milliseconds, because HTTP dates have none: a listing's 10:00:00.789 must compare
// equal to the header's 10:00:00.
QDateTime wholeSeconds(QDateTime time)
{
    if (!time.isValid())
        return {};
    time = time.toUTC();
    return time.addMSecs(-time.time().msec());
}

// The Code and Message of the store's error document; both empty when there is none.
QPair<QString, QString> errorDocument(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    QString code;
    QString message;
    // A HEAD answer has no body and ends here, so its error carries a status but no code.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("Error"))
        return {};
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Code"))
            code = reader.readElementText();
        else if (reader.name() == QLatin1String("Message"))
            message = reader.readElementText();
        else
            reader.skipCurrentElement();
    }
    return {code, message};
}

// The store's refusal of these credentials: the next request fetches new ones.
bool refusesCredentials(const QString &serverCode)
{
    return serverCode == QLatin1String("ExpiredToken") || serverCode == QLatin1String("InvalidToken")
        || serverCode == QLatin1String("InvalidAccessKeyId");
}

qint64 sizeFromListing(const QString &text)
{
    bool valid = false;
    const qint64 size = text.trimmed().toLongLong(&valid);
    // -1 marks a size that is missing or unreadable ("abc", "-3"), which keeps it apart from the 0
    // of an empty object.
    return valid && size >= 0 ? size : -1;
}

KSS3Client::Response responseOf(QNetworkReply &reply)
{
    KSS3Client::Response response;
    const std::optional<int> status = KSAWSClientSupport::status(reply);
    // A reply aborted for its size may already carry status 200. Testing the status alone would
    // pass off a cut body as the whole object.
    if (!status || KSNetworkThread::wasTooLarge(reply)) {
        response.error = KSAWSClientSupport::transportError(reply);
        return response;
    }
    response.status = *status;
    response.lastModified = KSS3Client::dateFromHttpDate(reply.rawHeader("Last-Modified"));
    response.etag = KSS3Client::normalizedETag(reply.rawHeader("ETag"));
    response.body = reply.readAll();
    // 304 is the expected answer to If-Modified-Since and no error; callers tell it from a fresh
    // object by the status. Other redirections count as errors.
    if ((*status >= 200 && *status < 300) || *status == 304)
        return response;
    const auto [code, message] = errorDocument(response.body);
    response.serverCode = code;
    // Gives "NoSuchKey: text" when the document has both parts, and the bare code when it has no
    // message.
    response.error = KSAWSClientServerError(*status, message.isEmpty() ? code : code + QStringLiteral(": ") + message);
    return response;
}

}  // namespace

// Everything the signature and the request are built from. The methods fill it by position, so
// reordering the members changes what they set.
struct KSS3Client::Call
{
    QByteArray method;
    QString key;  // empty: the bucket itself
    QList<QPair<QString, QString>> query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 maxAnswerBytes = KSNetworkThread::kMaxAnswerBytes;
};

// The state of one listing, handed from page to page. Only one page is under way at a time and the
// answers are handled on the network thread, so it needs no lock.
struct KSS3Client::Listing
{
    QString prefix;
    ListCompletion completion;
    QList<ListedObject> objects;
    QSet<QString> tokens;  // every continuation token followed so far
    int pages = 0;
};

KSS3Client::KSS3Client(Configuration configuration, std::shared_ptr<KSCognitoCredentialsProvider> credentialsProvider)
    : m_configuration(std::move(configuration))
    , m_credentialsProvider(std::move(credentialsProvider))
{
}

void KSS3Client::putObject(const QString &key, const QByteArray &body, const Precondition &precondition,
                           ResponseCompletion completion) const
{
    // "If-None-Match: *" lets the store write only where no object exists yet, and If-Match only
    // over the version with that ETag. Without a precondition the object is overwritten.
    Call call{"PUT", key, {}, {{"Content-Type", "application/octet-stream"}}, body};
    if (precondition.kind == Precondition::Kind::Absent)
        call.headers.append({QByteArrayLiteral("If-None-Match"), QByteArrayLiteral("*")});
    else if (precondition.kind == Precondition::Kind::Matching)
        call.headers.append({QByteArrayLiteral("If-Match"), precondition.etag});
    send(std::move(call), std::move(completion));
}

void KSS3Client::headObject(const QString &key, ResponseCompletion completion) const
{
    send({"HEAD", key, {}, {}, {}}, std::move(completion));
}

void KSS3Client::getObject(const QString &key, const std::optional<QDateTime> &ifModifiedSince, qint64 maxBytes,
                           ResponseCompletion completion) const
{
    // The caller's limit replaces the default cap; an object larger than it ends as an error, not
    // as a shortened body.
    Call call{"GET", key, {}, {}, {}, maxBytes};
    // An invalid time is treated like none, and the object is then fetched unconditionally.
    if (ifModifiedSince && ifModifiedSince->isValid())
        call.headers.append({"If-Modified-Since", httpDate(*ifModifiedSince)});
    send(std::move(call), std::move(completion));
}

void KSS3Client::deleteObject(const QString &key, const Precondition &precondition, ResponseCompletion completion) const
{
    Call call{"DELETE", key, {}, {}, {}};
    // Signed like every header of the call.
    if (precondition.kind == Precondition::Kind::Matching)
        call.headers.append({QByteArrayLiteral("If-Match"), precondition.etag});
    send(std::move(call), std::move(completion));
}

void KSS3Client::listObjects(const QString &prefix, ListCompletion completion) const
{
    listPage(std::make_shared<Listing>(Listing{prefix, std::move(completion), {}, {}, 0}), {});
}

void KSS3Client::listPage(std::shared_ptr<Listing> listing, const QString &continuationToken) const
{
    Call call{"GET", {}, {}, {}, {}};
    // The delimiter keeps the listing to one level: with prefix "a/", "a/b" is listed, while
    // "a/c/d" is folded into a common prefix that readListPage() skips.
    call.query = {{QStringLiteral("list-type"), QStringLiteral("2")},
                  {QStringLiteral("prefix"), listing->prefix},
                  {QStringLiteral("delimiter"), QStringLiteral("/")}};
    // With 0 the store chooses the page size.
    if (m_configuration.pageSize > 0)
        call.query.append({QStringLiteral("max-keys"), QString::number(m_configuration.pageSize)});
    if (!continuationToken.isEmpty())
        call.query.append({QStringLiteral("continuation-token"), continuationToken});
    // Captures a copy of the client, which shares the credentials provider, so the listing can go
    // on after the caller's client is gone.
    send(std::move(call), [client = *this, listing](const Response &response) mutable {
        // A failure hands over an empty list even when earlier pages arrived, so that a partial
        // listing is not taken for a complete one.
        const auto fail = [&listing](const KSError &error) { listing->completion(error, {}); };
        if (response.error)
            return fail(response.error);
        const std::optional<ListPage> page = readListPage(response.body);
        if (!page)
            return fail(KSAWSClientErrorWithCode(KSAWSClientErrorMalformedAnswer));
        listing->objects.append(page->objects);
        ++listing->pages;
        // Checked before the limits: with a limit of 3 pages, a third page that is the last
        // succeeds, and a third page that announces more fails.
        if (!page->truncated)
            return listing->completion({}, listing->objects);
        // A page that says more follow but gives no new way on, or a listing that never ends
        // (tokens going round, or more than any folder of a user's documents), cannot be completed.
        const QString &next = page->nextContinuationToken;
        if (next.isEmpty() || listing->tokens.contains(next) || listing->pages >= client.m_configuration.maxListingPages
            || listing->objects.size() > client.m_configuration.maxListedObjects)
            return fail(KSAWSClientErrorWithCode(KSAWSClientErrorIncompleteListing));
        // Remembered before it is followed. If the store answers with tokens A, B and A again, the
        // third page finds A in the set and the listing fails instead of circling.
        listing->tokens.insert(next);
        client.listPage(listing, next);
    });
}

void KSS3Client::send(Call call, ResponseCompletion completion) const
{
    // An endpoint that is not set is an error, whereas an empty one selects the AWS address below.
    // The error is delivered on the network thread, like the other answers.
    if (!m_configuration.endpoint) {
        KSNetworkThread::instance().performBlock([completion] {
            completion({KSAWSClientErrorWithCode(KSAWSClientErrorNoAddress), 0, {}, {}, {}});
        });
        return;
    }
    m_credentialsProvider->credentials([client = *this, call = std::move(call), completion](
                                           const KSError &error, const KSAWSTemporaryCredentials &credentials) {
        if (error) {
            completion({error, 0, {}, {}, {}});
            return;
        }
        const Configuration &configuration = client.m_configuration;
        QByteArray address;
        QByteArray path;
        const QByteArray encodedKey = KSAWSSignatureV4::uriEncode(call.key, true);
        // For bucket "docs" and key "note", the AWS form puts the bucket in the host name and the
        // path is "/note". An endpoint of its own keeps the bucket in the path: with a base path
        // "/base" the result is "/base/docs/note", and for the bucket itself "/base/docs".
        if (configuration.endpoint->isEmpty()) {
            address = "https://" + KSAWSSignatureV4::uriEncode(configuration.bucket, false) + ".s3."
                + KSAWSSignatureV4::uriEncode(configuration.region, false) + ".amazonaws.com";
            path = '/' + encodedKey;
        } else {
            address = configuration.endpoint->toUtf8();
            path = QUrl::fromEncoded(address).path(QUrl::FullyEncoded).toUtf8() + '/'
                + KSAWSSignatureV4::uriEncode(configuration.bucket, false);
            // The base path has moved into the path variable; left in the address, it would appear
            // twice in the target.
            address = QUrl::fromEncoded(address).toEncoded(QUrl::RemovePath);
            if (!call.key.isEmpty())
                path += '/' + encodedKey;
        }
        QByteArray target = address + path;
        if (!call.query.isEmpty())
            target += '?' + KSAWSSignatureV4::canonicalQueryString(call.query);
        // Built from bytes that are already encoded. The store computes the signature from the
        // path and query it receives, so encoding them anew could make it differ.
        const QUrl url = QUrl::fromEncoded(target, QUrl::StrictMode);

        // The body enters the signature as its SHA-256 digest, so the body sent below must be this
        // very one.
        KSAWSSignableRequest signable{call.method, path, call.query, call.headers,
                                      KSAWSSignatureV4::sha256Hex(call.body)};
        QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
        const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
        // port() is -1 when the address names none. Port 9000 gives "host:9000", while 443 with
        // https adds nothing.
        if (url.port() != -1 && url.port() != defaultPort)
            host += ':' + QByteArray::number(url.port());
        signable.headers.append({"Host", host});
        // The clock is read here, after the credentials have arrived, so time spent waiting for
        // them does not age the signature.
        const QByteArray authorization = KSAWSSignatureV4::sign(signable, credentials, configuration.now(),
                                                                configuration.region, QStringLiteral("s3"));

        QNetworkRequest request = KSAWSClientSupport::request(url, configuration.transferTimeoutMs);
        // The signed headers have to go out with the values that were signed, or the store rejects
        // the signature.
        for (const auto &[name, value] : signable.headers) {
            if (name != "Host")  // the network stack writes the same one
                request.setRawHeader(name, value);
        }
        request.setRawHeader("Authorization", authorization);
        KSNetworkThread::instance().sendRequest(
            [request, method = call.method, body = call.body](QNetworkAccessManager &manager) -> QNetworkReply * {
                if (method == "HEAD")
                    return manager.head(request);
                if (method == "GET")
                    return manager.get(request);
                // PUT and DELETE go this way, with the method name as signed; a DELETE has an
                // empty body.
                return manager.sendCustomRequest(request, method, body);
            },
            [client, completion](QNetworkReply &reply) {
                const Response response = responseOf(reply);
                // The refused call is not repeated: its caller gets the error, and only a later
                // call benefits from new credentials.
                if (refusesCredentials(response.serverCode))
                    client.m_credentialsProvider->clearCredentials();
                completion(response);
            },
            call.maxAnswerBytes);
    });
}

QByteArray KSS3Client::httpDate(const QDateTime &time)
{
    // The C locale keeps day and month names English whatever the user's language, as HTTP
    // requires.
    return QLocale::c().toString(time.toUTC(), kHttpDateFormat).toLatin1();
}

QDateTime KSS3Client::dateFromHttpDate(const QByteArray &text)
{
    QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()), kHttpDateFormat);
    // The quoted 'GMT' in the format is matched as mere text, so the time was read as local. This
    // relabels it without moving the clock: 10:00:00 stays 10:00:00, now in UTC.
    time.setTimeSpec(Qt::UTC);
    return wholeSeconds(time);
}

QDateTime KSS3Client::dateFromListing(const QString &text)
{
    // Text that cannot be read gives an invalid time, which wholeSeconds() passes on as a null
    // one.
    return wholeSeconds(QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs));
}

QByteArray KSS3Client::normalizedETag(const QByteArray &etag)
{
    // Brings the forms of one tag together so that they compare equal: W/"abc", "abc" and a bare
    // abc all become "abc" with its quotes. A missing tag, or one of quotes alone, becomes an
    // empty array.
    QByteArray value = etag.trimmed();
    if (value.startsWith("W/"))
        value.remove(0, 2);
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return value.isEmpty() ? QByteArray() : '"' + value + '"';
}

std::optional<KSS3Client::ListPage> KSS3Client::readListPage(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    // Another root element, such as an error page's, is refused here and not read as an empty
    // folder.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("ListBucketResult"))
        return std::nullopt;
    ListPage page;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("IsTruncated")) {
            page.truncated = reader.readElementText().trimmed() == QLatin1String("true");
        } else if (reader.name() == QLatin1String("NextContinuationToken")) {
            page.nextContinuationToken = reader.readElementText();
        } else if (reader.name() == QLatin1String("Contents")) {
            ListedObject object;
            // Each branch must use up its element, by reading its text or by skipping it.
            // Otherwise the next call would stop at that element's end tag and the loop would end
            // too early.
            while (reader.readNextStartElement()) {
                if (reader.name() == QLatin1String("Key"))
                    object.key = reader.readElementText();
                else if (reader.name() == QLatin1String("LastModified"))
                    object.lastModified = dateFromListing(reader.readElementText());
                else if (reader.name() == QLatin1String("ETag"))
                    object.etag = normalizedETag(reader.readElementText().toLatin1());
                else if (reader.name() == QLatin1String("Size"))
                    object.size = sizeFromListing(reader.readElementText());
                else
                    reader.skipCurrentElement();
            }
            page.objects.append(object);
        } else {
            reader.skipCurrentElement();  // CommonPrefixes (sub-folders) among them
        }
    }
    // The loops also stop when the XML breaks off, so this check is what tells a cut document from
    // a complete page.
    if (reader.hasError())
        return std::nullopt;
    return page;
}
