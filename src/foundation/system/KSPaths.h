// The program's folders, in one place. Everything that stores a file asks here, so tests can move
// all of it by pointing the XDG variables at a temporary folder.
//
//   library            ~/.local/share/Lintavo            (the user's library folder of the program)
//   documents          <library>/Documents               (the program's own documents folder: drop
//                                                         folder, "BackupData"; never ~/Documents)
//   caches             ~/.cache/Lintavo
//   temporary          <library>/.tmp, mode 0700         (same file system as the documents, so a
//                                                         finished file moves in with one rename())
//
// The folders are derived from the generic XDG locations rather than from the application name,
// so they do not change with the name of the executable (tests, tools). Each answer is created
// when missing.
#pragma once

#include <QString>

namespace KSPaths {

QString libraryPath();
QString applicationDocumentsPath();
QString cachesPath();
QString temporaryPath();

}  // namespace KSPaths
