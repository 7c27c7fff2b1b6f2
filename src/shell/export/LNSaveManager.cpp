/*
 * Translates between export types and file extensions, with fileExtensionByType as the single
 * table that the reverse lookup and the name completion both read.
 */
#include "LNSaveType.h"

QString LNSaveManager::fileExtensionByType(std::int32_t type)
{
    switch (type) {
    case LNSaveTypePDF:
        return QStringLiteral("pdf");
    case LNSaveTypeOPML:
        return QStringLiteral("opml");
    case LNSaveTypeDocument:
        return QStringLiteral("lnd");
    case LNSaveTypeHTML:
        return QStringLiteral("html");
    default:
        return QStringLiteral("unknown");
    }
}

std::optional<LNSaveType> LNSaveManager::saveTypeByFileExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A slash after the last dot means the dot belongs to a folder: "/v1.2/Plan" has no extension.
    if (dot < 0 || fileName.indexOf(u'/', dot) >= 0)
        return std::nullopt;
    const QStringView extension = QStringView(fileName).sliced(dot + 1);
    // A type added to fileExtensionByType must be listed here as well, or names with its extension
    // are not recognised and get a second one appended.
    for (const LNSaveType type : {LNSaveTypePDF, LNSaveTypeOPML, LNSaveTypeDocument, LNSaveTypeHTML}) {
        if (extension.compare(fileExtensionByType(type), Qt::CaseInsensitive) == 0)
            return type;
    }
    return std::nullopt;
}

QString LNSaveManager::fileNameWithExtension(const QString &fileName, LNSaveType chosen)
{
    return saveTypeByFileExtension(fileName) ? fileName : fileName + u'.' + fileExtensionByType(chosen);
}
