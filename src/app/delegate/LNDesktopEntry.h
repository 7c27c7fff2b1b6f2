// The program's desktop entry: the installed one (resources/lintavo.desktop, "Exec=lintavo %U")
// and the user's own copy, which names the executable that runs, so that "lintavo:" links and
// OPML files reach this program also when it was never installed. Writing the copy is all the
// registration there is: no desktop tool is run.
#pragma once

#include <QString>

namespace LNDesktopEntry {

// The entry as installed.
QString installedEntry();
// The entry with its Exec line naming the executable (quoted as desktop entries quote).
QString entryForExecutable(const QString &executablePath);
// "<XDG data folder>/applications/<bundle identifier>.desktop".
QString userEntryPath(const QString &bundleIdentifier);
// Writes the user's copy when it is missing or differs; true when it is current afterwards.
bool registerApplication(const QString &executablePath, const QString &bundleIdentifier);

}  // namespace LNDesktopEntry
