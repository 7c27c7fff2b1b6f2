/*
 * Watches a network reply and aborts it once its announced or received size exceeds a limit. The
 * verdict is kept as a property on the reply itself, so replyWasTooLarge can answer for as long as
 * the reply exists.
 */
#include "KSDataLimits.h"

#include "foundation/system/KSLog.h"

#include <QNetworkReply>

namespace {

const char kTooLargeProperty[] = "lintavoReplyTooLarge";

}  // namespace

void KSDataLimits::limitReply(QNetworkReply *reply, qint64 maximum)
{
    if (!reply)
        return;
    const auto check = [reply, maximum](qint64 received, qint64 total) {
        // Exactly maximum bytes still pass. An unknown total arrives as -1 and passes too, leaving
        // the received count to decide.
        if (received <= maximum && total <= maximum)
            return;
        if (reply->property(kTooLargeProperty).toBool())
            return;
        // Set before abort, which can emit signals at once: their handlers already see the mark,
        // and a nested check returns early.
        reply->setProperty(kTooLargeProperty, true);
        KSLog::log(QStringLiteral("WARNING::A server answer larger than %1 bytes was cut off").arg(maximum));
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, check);
    // Catches an oversized Content-Length when the headers arrive, before the body has to be read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, check] {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known)
            check(0, length);
    });
}

bool KSDataLimits::replyWasTooLarge(const QNetworkReply *reply)
{
    return reply && reply->property(kTooLargeProperty).toBool();
}
