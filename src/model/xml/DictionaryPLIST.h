// Property-list files of dictionaries: "<name>.plist" in a folder, written atomically as an XML
// property list (KSPropertyList) and read back strictly.
#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace DictionaryPLIST {

// "<name>.plist".
QString fileWithExtentionForName(const QString &name);
QString plistFullPathWithPathFileName(const QString &folder, const QString &name);

// False, with a log line, when the map holds a value a property list cannot or the write fails.
bool saveToPLISTFileSavePath(const QVariantMap &dictionary, const QString &name, const QString &folder);
// Nothing when the file is missing, unreadable or not a property list of a dictionary.
std::optional<QVariantMap> dictionaryWithPLISTFileSavePath(const QString &name, const QString &folder);
// The same for a file of the program's resources (":/<name>.plist").
std::optional<QVariantMap> dictionaryFromBundleWithPlistFIleName(const QString &name);

}  // namespace DictionaryPLIST
