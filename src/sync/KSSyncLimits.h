// What a sync pass takes in at most: a document file larger than any real outline (a damaged,
// hostile or misplaced file) is never copied, downloaded, uploaded or read, only logged and left
// out, so that one file cannot fill the memory or the documents folder.
#pragma once

#include <QLocale>
#include <QString>

namespace KSSyncLimits {

// The setting of the largest document file, in bytes (read through KSServiceSettings); 256 MB when
// it is not set or not a positive number.
inline constexpr char kMaxDocumentBytesKey[] = "syncMaxDocumentBytes";
inline constexpr qint64 kDefaultMaxDocumentBytes = qint64(256) * 1024 * 1024;

qint64 maxDocumentBytes();

// A size cap as the user reads it ("256 MB").
QString capText(qint64 bytes);
// A size as the user reads it: one decimal below 100 of its unit, none above ("1.0 GB", "256 MB").
QString sizeText(qint64 bytes, const QLocale &locale = QLocale());
// The sync status's line for a document left out for its size: "<title> is too large to sync
// (1.0 GB; the limit is 256 MB)".
QString tooLargeText(const QString &title, qint64 bytes);
// Logs once (again only when the cap changes) that the file is left out of the sync for its size.
void logLeftOut(const QString &name);

}  // namespace KSSyncLimits
