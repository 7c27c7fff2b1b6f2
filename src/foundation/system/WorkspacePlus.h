// Questions about the other applications installed for this user.
#pragma once

#include <QString>

namespace WorkspacePlus {

// True when a desktop entry "<bundleIdentifier>.desktop" is installed in one of the
// applications folders (the freedesktop counterpart of an application's identifier).
bool canOpenAppWithBundleId(const QString &bundleIdentifier);

}  // namespace WorkspacePlus
