// One request to import an outline file: the file, where its document goes in the folder tree and
// whether the file goes once it has been taken in.
#pragma once

#include "foundation/collections/KSIndexPath.h"

#include <QString>

struct LNExportStructure
{
    QString filePath;         // the full path of the file to import
    KSIndexPath path{0};      // child positions from the top level of the folder tree
    bool deleteAfterImport = false;  // OPML files only; document files are never removed
};
