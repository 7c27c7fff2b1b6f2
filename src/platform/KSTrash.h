// Moving a file to the desktop's Trash (the freedesktop.org Trash in the user's data folder) under
// a name the caller chooses, with the place a file manager's "Restore" puts it back. Any thread.
#pragma once

#include <QString>

#include <functional>

namespace KSTrash {

// A name in the Trash leaves room for the ".trashinfo" of its info file within 255 bytes.
inline constexpr qsizetype kMaximumNameBytes = 255 - 10;

// The candidate names, from index 0 up; each at most kMaximumNameBytes long.
using Naming = std::function<QString(qsizetype index)>;

// Moves the file (never a folder) to the Trash under the first candidate name that the Trash does
// not hold yet; its info names restoreFolder/<that name> as the place to restore it to. When the
// Trash is on another file system than the file, the platform's own move is used (the file keeps
// its name and place). Answers the file's path in the Trash, or nothing when it stayed.
QString moveToTrash(const QString &path, const Naming &naming, const QString &restoreFolder);

}  // namespace KSTrash
