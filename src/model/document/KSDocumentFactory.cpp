/*
 * Picks the kind of node for a scanned entry and has it configure itself, which for a folder calls
 * back here for its entries.
 */
#include "KSDocumentFactory.h"

using namespace Qt::StringLiterals;

KSDocumentInfoPtr KSDocumentFactory::createDocWithFileInfo(const KSFileInfoPtr &fileInfo)
{
    if (!fileInfo)
        return {};
    KSDocumentInfoPtr node;
    if (!fileInfo->path().isEmpty() && fileInfo->path().endsWith(u".app.settings"_s))
        node = createAppSettings();
    else if (fileInfo->isFolder())
        node = createGroup();
    else
        node = createDocument();
    if (node)
        node->configureWithFileInfo(*fileInfo, this);
    return node;
}
