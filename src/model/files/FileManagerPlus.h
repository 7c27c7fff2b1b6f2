// Folder creation for the exports: a failure is logged, not answered.
#pragma once

#include <QString>

namespace FileManagerPlus {

// Creates the folder with its missing parents when nothing is at the path; on failure the log
// gets "ERROR::Create folder failed".
void createFolderAtPath(const QString &path);

}  // namespace FileManagerPlus
