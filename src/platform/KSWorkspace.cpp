/*
 * Opens addresses through a replaceable function kept for the whole process, falling back to Qt's
 * desktop services.
 */
#include "KSWorkspace.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

namespace {

KSWorkspace::URLOpener &urlOpener()
{
    static KSWorkspace::URLOpener opener;
    return opener;
}

}  // namespace

namespace KSWorkspace {

bool openURL(const QUrl &url)
{
    // An opener gives no result, so calling it counts as success.
    if (const URLOpener &opener = urlOpener()) {
        opener(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

URLOpener setURLOpener(URLOpener opener)
{
    return std::exchange(urlOpener(), std::move(opener));
}

}  // namespace KSWorkspace
