// What the store's parts share: the names of the store's own files in the documents folder, and
// the cast from a tree item to a document node.
#pragma once

#include "model/document/KSDocumentInfo.h"

#include <QString>

namespace KSStoreFiles {

// The settings item's file and ID.
inline const QString kAppSettingsID = QStringLiteral(".app.settings");
// The file that lists the tree of folders and documents.
inline const QString kStructName = QStringLiteral("struct");

inline KSDocumentInfoPtr asDocInfo(const KSTreeItemPtr &item)
{
    return std::dynamic_pointer_cast<KSDocumentInfo>(item);
}

}  // namespace KSStoreFiles
