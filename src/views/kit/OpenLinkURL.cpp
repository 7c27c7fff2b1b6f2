#include "OpenLinkURL.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"

#include <QUrl>

namespace {

// Enough of a refused address to tell what it was; a data: address can be megabytes long.
constexpr qsizetype LoggedAddressLength = 80;

}  // namespace

bool isOpenableLinkURL(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();  // QUrl keeps schemes in lower case
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("mailto");
}

bool openLinkURL(const QUrl &url)
{
    if (isOpenableLinkURL(url)) {
        openURLInWorkspace(url);
        return true;
    }
    QString address = url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    if (address.size() > LoggedAddressLength)
        address = address.left(LoggedAddressLength) + QStringLiteral("...");
    KSLog::log(QStringLiteral("LINK::Not opening a link that is no web or mail address: %1").arg(address));
    return false;
}
