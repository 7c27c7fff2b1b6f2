// Makes the nodes of the documents tree, so that the store never names the product's classes:
// documents, folders and the settings item, and whole subtrees from scanned file information.
#pragma once

#include "KSDocumentInfo.h"
#include "model/files/KSFileInfo.h"

class KSDocumentFactory
{
public:
    virtual ~KSDocumentFactory() = default;

    // Each none in this class.
    virtual KSDocumentInfoPtr createDocument() { return {}; }
    virtual KSDocumentInfoPtr createGroup() { return {}; }
    virtual KSDocumentInfoPtr createAppSettings() { return {}; }

    // The settings item for a ".app.settings" file, a group for a folder, else a document, each
    // configured from the file information with this factory (so a folder's entries too).
    KSDocumentInfoPtr createDocWithFileInfo(const KSFileInfoPtr &fileInfo);
};
