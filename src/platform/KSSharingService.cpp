#include "KSSharingService.h"

#include "KSWorkspace.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(sharingLog, "lintavo.sharing")

QString joinedItems(const QStringList &items)
{
    return items.join(QLatin1Char('\n'));
}

class KSEmailSharingService : public KSSharingService
{
public:
    KSEmailSharingService()
        : KSSharingService(QCoreApplication::translate("KSSharingService", "Email"))
    {
    }

    void performWithItems(const QStringList &items) override
    {
        // The link carries the text itself, so it stays out of the log.
        if (!KSWorkspace::openURL(mailURLWithSubjectBody(subject(), joinedItems(items))))
            qCWarning(sharingLog) << "SHARING::No mail application took the message";
    }
};

class KSCopySharingService : public KSSharingService
{
public:
    KSCopySharingService()
        : KSSharingService(QCoreApplication::translate("KSSharingService", "Copy"))
    {
    }

    void performWithItems(const QStringList &items) override
    {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(joinedItems(items));
    }
};

}  // namespace

QList<std::shared_ptr<KSSharingService>> KSSharingService::sharingServices()
{
    return {std::make_shared<KSEmailSharingService>(), std::make_shared<KSCopySharingService>()};
}

QUrl KSSharingService::mailURLWithSubjectBody(const QString &subject, const QString &body)
{
    // With nothing excluded and nothing included, toPercentEncoding leaves exactly the
    // unreserved characters as they are and escapes every other byte of the UTF-8 form.
    const QByteArray link = QByteArrayLiteral("mailto:?Subject=") + QUrl::toPercentEncoding(subject)
                            + QByteArrayLiteral("&body=") + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}
