// The values of the application's information dictionary: name, identifier, version, URL scheme.
//
// The dictionary starts from what the application object knows ("CFBundleName" from the
// application name, "CFBundleDisplayName", "CFBundleIdentifier" from the desktop file name,
// "CFBundleShortVersionString" from the version); the shell adds the rest at start-up with
// setInfoDictionary ("CFBundleURLTypes", "GitCommitIdentifier", ...).
#pragma once

#include <QString>
#include <QVariantMap>

struct KSAppOptionsClass;

namespace BundleAppParameters {

QVariantMap infoDictionary();
// Entries given here replace those of the same key; the others stay.
void setInfoDictionary(const QVariantMap &entries);

// The value under key when it is a string; a null string otherwise.
QString infoStringForKey(const QString &key);
QString appName();
QString displayName();
QString bundleIdentifier();
QString versionString();
QString buildString();
// The first scheme of the first URL type; null without "CFBundleURLTypes", "none" when one of
// the two lists is empty.
QString appUrlScheme();
// "Version: 1.2 (abc)" from the short version and "GitCommitIdentifier" ("<n>-<commit>").
QString fullVersionDescription();
// The option class that "currentAppOptionsClass" names, else the one named "KSAppOptions"; null
// when the closed table of option classes (KSAppOptionsClass) has none of that name.
const KSAppOptionsClass *currentAppOptionsClass();

}  // namespace BundleAppParameters
