// Folder creation for the exports (a failure is logged, not answered), and two folder helpers of
// the kit.
#pragma once

#include <QDateTime>
#include <QString>

namespace FileManagerPlus {

// Creates the folder with its missing parents when nothing is at the path; on failure the log
// gets "ERROR::Create folder failed".
void createFolderAtPath(const QString &path);

// The modification date of the folder's entry of that name; invalid when there is none.
QDateTime modificationDateForFileAtPath(const QString &fileName, const QString &folder);

// Deletes every entry of the folder, hidden ones included, ignoring failures. A symbolic link in
// it is removed itself: nothing outside the folder is ever deleted through one.
void clearFolderAtPath(const QString &folder);

}  // namespace FileManagerPlus
