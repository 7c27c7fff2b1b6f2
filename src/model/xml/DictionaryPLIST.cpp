/*
 * Turns a variant map into a property-list file and back. The reading functions all end in
 * dictionaryAtPath, which holds the size limit and the check that the outermost value is a
 * dictionary; they differ in how they find the path and what they refuse beforehand. The forms
 * without a folder log a warning, then go through the forms with one.
 */
#include "DictionaryPLIST.h"

#include "KSPropertyList.h"
#include "foundation/system/KSLog.h"
#include "foundation/text/StringFilePaths.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

std::optional<QVariantMap> dictionaryAtPath(const QString &path)
{
    QFile file(path);
    // The read below stops one byte past the limit, so a file that grows after this size check is
    // still not loaded whole. A file that is too large or cannot be opened gives nothing without a
    // log line.
    if (file.size() > KSPropertyList::kMaximumSize || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString error;
    const std::optional<QVariant> value = KSPropertyList::propertyListWithData(file.read(KSPropertyList::kMaximumSize + 1), &error);
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        KSLog::log(QStringLiteral("ERROR::Cannot read the property list %1: %2")
                       .arg(QFileInfo(path).fileName(), value ? QStringLiteral("not a dictionary") : error));
        return std::nullopt;
    }
    return value->toMap();
}

}  // namespace

QString DictionaryPLIST::fileWithExtensionForName(const QString &name)
{
    return name + QStringLiteral(".plist");
}

QString DictionaryPLIST::plistPath(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(fileWithExtensionForName(name));
}

bool DictionaryPLIST::saveToPLISTFileSavePath(const QVariantMap &dictionary, const QString &name, const QString &folder)
{
    QString error;
    const QByteArray data = KSPropertyList::dataWithPropertyList(dictionary, &error);
    // Empty data means failure. It is caught before the file is opened, so an existing file stays
    // as it was.
    if (data.isEmpty()) {
        KSLog::log(QStringLiteral("ERROR::Cannot write the property list %1: %2").arg(name, error));
        return false;
    }
    QSaveFile file(plistPath(folder, name));
    // Only commit puts the new file in place of the old, and it runs only once every byte was
    // accepted. On an earlier failure QSaveFile drops its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        KSLog::log(QStringLiteral("ERROR::Cannot write the property list %1: %2").arg(name, file.errorString()));
        return false;
    }
    return true;
}

std::optional<QVariantMap> DictionaryPLIST::dictionaryWithPLISTFileSavePath(const QString &name, const QString &folder)
{
    const QString path = plistPath(folder, name);
    if (!QFile::exists(path))
        return std::nullopt;
    return dictionaryAtPath(path);
}

std::optional<QVariantMap> DictionaryPLIST::bundlePlistDictionary(const QString &name)
{
    const QString path = StringFilePaths::documentPathToFileAtBundle(fileWithExtensionForName(name));
    if (path.isNull())
        return std::nullopt;
    return dictionaryAtPath(path);
}

std::optional<QVariantMap> DictionaryPLIST::bundleDictionary(const QString &bundle, const QString &name)
{
    // QDir takes an empty folder as the working directory, and a slash could lead out of the
    // bundle: "../a" would become "<bundle>/../a.plist".
    if (bundle.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return std::nullopt;
    const QString path = plistPath(bundle, name);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return dictionaryAtPath(path);
}

bool DictionaryPLIST::saveToPLISTFile(const QVariantMap &dictionary, const QString &name)
{
    KSLog::log(QStringLiteral("WARNING::Property list %1 saved to the documents folder; name a folder instead")
                   .arg(name));
    return saveToPLISTFileSavePath(dictionary, name, StringFilePaths::documentsDirectoryPath());
}

std::optional<QVariantMap> DictionaryPLIST::dictionaryWithPLISTFile(const QString &name)
{
    KSLog::log(QStringLiteral("WARNING::Property list %1 read from the documents folder; name a folder instead")
                   .arg(name));
    return dictionaryWithPLISTFileSavePath(name, StringFilePaths::documentsDirectoryPath());
}
