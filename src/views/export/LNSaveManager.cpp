/*
 * Maps an export type to its file extension, without a dot; LNSaveTypeUserSelected has no case and
 * gives "unknown".
 */
#include "LNSaveType.h"

QString LNSaveManager::fileExtentionByType(std::int32_t type)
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
