// Unpacks a zip archive into a folder, treating the archive as hostile: an entry is written only
// when its name is a relative path of plain components (no "/" at the start, no "\", no drive
// prefix, no ".." component), when it is no symbolic link, and while its bytes, counted as they
// are written, stay within the limits. Any other entry is left out with a log line. Nothing is
// written through an existing symbolic link. Names are UTF-8 when the entry's flag bit 11 says so,
// else code page 437. Folders are made as needed; files of the same name are overwritten.
// Runs on any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace KSZipExtractor {

struct Limits
{
    qint64 entryBytes = 16 * 1024 * 1024;   // one file
    qint64 totalBytes = 64 * 1024 * 1024;   // all files together
    int entries = 4096;
};

struct Result
{
    bool ok = false;          // the archive was read to its end within the limits
    QString error;            // why not, for the log
    QStringList written;      // relative paths of the files written
    QStringList skipped;      // entry names left out (as decoded)
};

// Unpacks the archive at zipPath into the existing folder destination.
Result extractArchive(const QString &zipPath, const QString &destination, const Limits &limits = Limits());

// The entry's name as text: UTF-8 with flag bit 11 set, else code page 437.
QString decodedEntryName(const QByteArray &rawName, bool utf8Flag);
// The name's components ("." left out) when it may be written inside the destination; nothing
// for an absolute name, one with a backslash, a drive prefix or a ".." component.
std::optional<QStringList> safeEntryComponents(const QString &name);

}  // namespace KSZipExtractor
