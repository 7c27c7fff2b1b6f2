#include "WorkspacePlus.h"

#include <QStandardPaths>

bool WorkspacePlus::canOpenAppWithBundleId(const QString &bundleIdentifier)
{
    // The identifier becomes part of a file name: a plain name only.
    if (bundleIdentifier.isEmpty() || bundleIdentifier.contains(QLatin1Char('/'))
        || bundleIdentifier.startsWith(QLatin1Char('.')))
        return false;
    return !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, bundleIdentifier + QStringLiteral(".desktop"))
                .isEmpty();
}
