// Reading a file that the user or another program named (a file opened with the program, picked
// in the open panel, dropped on it, put into its drop folder): only a regular file is read, links
// resolved, and only up to the program's size cap. A FIFO, a device, a socket or a folder is
// refused before anything waits on it, so no such name can hang the program or fill its memory.
//
// check() only looks at the file (no open, safe on the main thread); read() opens it without
// blocking, checks the open file again (the name may have been swapped meanwhile) and reads it
// whole. read() belongs on a worker thread. Every error names the file.
#pragma once

#include "foundation/core/KSError.h"

#include <QByteArray>
#include <QString>

namespace KSOutsideFile {

inline constexpr char kErrorDomain[] = "KSOutsideFile";
enum ErrorCode : qint64 { ErrorMissing = 1, ErrorNotAFile = 2, ErrorTooLarge = 3, ErrorUnreadable = 4 };

// The setting (in the standard user defaults) that caps the size of such a file, in bytes.
inline constexpr char kMaximumSizeKey[] = "maximumOpenedFileSize";
inline constexpr qint64 kDefaultMaximumSize = 256LL * 1024 * 1024;
// The setting's value; the default when it is missing or not a positive number.
qint64 maximumSize();

// Null when the path names a regular file (after links) that may be read and is within the cap.
KSError check(const QString &path);

struct Contents
{
    QByteArray data;
    KSError error;  // null when data is the whole file
};
// The whole file, under the same rules as check(), applied to the file actually opened.
Contents read(const QString &path);

}  // namespace KSOutsideFile
