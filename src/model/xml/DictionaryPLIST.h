// Property-list files of dictionaries: "<name>.plist" in a folder, written atomically as an XML
// property list (KSPropertyList) and read back strictly.
#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace DictionaryPLIST {

// "<name>.plist".
QString fileWithExtensionForName(const QString &name);
QString plistPath(const QString &folder, const QString &name);

// False, with a log line, when the map holds a value a property list cannot or the write fails.
bool saveToPLISTFileSavePath(const QVariantMap &dictionary, const QString &name, const QString &folder);
// Nothing when the file is missing, unreadable or not a property list of a dictionary.
std::optional<QVariantMap> dictionaryWithPLISTFileSavePath(const QString &name, const QString &folder);
// The same for a file of the program's own resources (":/<name>.plist").
std::optional<QVariantMap> bundlePlistDictionary(const QString &name);
// The same for a file of a bundle: a folder, or a folder of the program's resources (":/apps"),
// that holds its resources directly. The name must be a plain name, so nothing outside the bundle
// is read.
std::optional<QVariantMap> bundleDictionary(const QString &bundle, const QString &name);

// The forms with the documents folder as folder; each first logs a warning that recommends the
// forms that name one.
bool saveToPLISTFile(const QVariantMap &dictionary, const QString &name);
std::optional<QVariantMap> dictionaryWithPLISTFile(const QString &name);

}  // namespace DictionaryPLIST
