// The object store's REST client: PutObject (conditional on the object's version), HeadObject,
// GetObject (conditional on a date), DeleteObject (conditional on the object's version) and
// ListObjectsV2, signed with Signature Version
// 4 by the temporary credentials of the identity pool and sent from the network thread, on which
// every completion runs. Server dates are cut to whole seconds as they come in, so that a listing
// and the headers of one object agree; ETags are given in one form in both.
// A listing follows every page; one that cannot be completed (a page that fails, a continuation
// token met before, more pages or objects than any user's folder holds) is an error, never a part.
// No answer is read beyond its limit: an object's is given with the request, every other answer's
// is KSNetworkThread's.
#pragma once

#include "foundation/core/KSError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KSCognitoCredentialsProvider;

class KSS3Client
{
public:
    struct Configuration
    {
        // Empty: the AWS hosts, the bucket in the host name; else path-style at that address.
        // Nothing when the setting cannot be used: every call then fails without a request.
        std::optional<QString> endpoint = QString();
        QString region;
        QString bucket;
        std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc;
        int transferTimeoutMs = 60000;
        int pageSize = 0;  // keys per listing page; 0: the store's default
        int maxListingPages = 1000;
        qsizetype maxListedObjects = 200000;
    };

    struct Response
    {
        KSError error;       // null for 2xx and 304
        int status = 0;      // 0 when no answer came
        QString serverCode;  // the Code of the store's error document ("NoSuchKey")
        QDateTime lastModified;
        QByteArray etag;  // quoted (normalizedETag())
        QByteArray body;
    };
    using ResponseCompletion = std::function<void(const Response &response)>;

    struct ListedObject
    {
        QString key;
        QDateTime lastModified;  // whole seconds; invalid when the listing gave none
        QByteArray etag;         // quoted (normalizedETag()); empty when the listing gave none
        qint64 size = -1;        // bytes; -1 when the listing gave none
    };
    using ListCompletion = std::function<void(const KSError &error, const QList<ListedObject> &objects)>;

    // One page of a listing as the store wrote it.
    struct ListPage
    {
        QList<ListedObject> objects;
        bool truncated = false;
        QString nextContinuationToken;
    };

    // What a PutObject may replace, or a DeleteObject remove: anything, no object at all
    // ("If-None-Match: *", PutObject only), or the version with the ETag ("If-Match"). A store
    // that honours the header answers 412 otherwise (or 409 ConditionalRequestConflict when
    // another write of the key is under way).
    struct Precondition
    {
        enum class Kind { None, Absent, Matching };
        Kind kind = Kind::None;
        QByteArray etag;  // Matching: quoted

        static Precondition absent() { return {Kind::Absent, {}}; }
        static Precondition matching(const QByteArray &etag) { return {Kind::Matching, etag}; }
    };

    KSS3Client(Configuration configuration, std::shared_ptr<KSCognitoCredentialsProvider> credentialsProvider);

    // Any thread; completions on the network thread. Keys are the objects' full keys.
    void putObject(const QString &key, const QByteArray &body, const Precondition &precondition,
                   ResponseCompletion completion) const;
    void headObject(const QString &key, ResponseCompletion completion) const;
    // Status 304 when the object has not changed since the date; an object larger than
    // maxBytes ends with KSAWSClientErrorTooLarge.
    void getObject(const QString &key, const std::optional<QDateTime> &ifModifiedSince, qint64 maxBytes,
                   ResponseCompletion completion) const;
    // Only the version that the precondition names, when it names one (204 too when the object is
    // gone).
    void deleteObject(const QString &key, const Precondition &precondition, ResponseCompletion completion) const;
    // Every object directly under the prefix (the delimiter is "/"), over all pages.
    void listObjects(const QString &prefix, ListCompletion completion) const;

    // "Sun, 06 Nov 1994 08:49:37 GMT", in the C locale.
    static QByteArray httpDate(const QDateTime &time);
    // A date of that form (time zone GMT), cut to whole seconds; invalid when it is none.
    static QDateTime dateFromHttpDate(const QByteArray &text);
    // A listing's ISO 8601 date ("2009-10-12T17:50:30.123Z"), cut to whole seconds.
    static QDateTime dateFromListing(const QString &text);
    // An ETag as one form for comparing a listing's with a header's: without a weak mark, in
    // quotes ("\"9b2cf535f27731c974343645a3985328\""); empty for an empty one.
    static QByteArray normalizedETag(const QByteArray &etag);
    // Nothing when the page is not a ListBucketResult document.
    static std::optional<ListPage> readListPage(const QByteArray &xml);

private:
    struct Call;

    void send(Call call, ResponseCompletion completion) const;
    struct Listing;
    void listPage(std::shared_ptr<Listing> listing, const QString &continuationToken) const;

    const Configuration m_configuration;
    const std::shared_ptr<KSCognitoCredentialsProvider> m_credentialsProvider;
};
