// Folder paths for files of the kit, answered through KSPaths.
#pragma once

#include <QString>

namespace StringFilePaths {

// The program's own documents folder (never the user's ~/Documents).
QString documentsDirectoryPath();
// The path of a bundled resource by its file name (":/name"); null when there is none.
QString documentPathToFileAtBundle(const QString &fileName);
// The program's caches folder.
QString tempDirectoryPath();

}  // namespace StringFilePaths
