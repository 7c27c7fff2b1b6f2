// The records of the Evernote service's API that the sync service reads and writes, with the
// fields it uses, and the errors of the Evernote client.
#pragma once

#include "foundation/core/KSError.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct KSEvernoteNotebook
{
    QString guid;
    QString name;
    qint32 updateSequenceNum = 0;
};

struct KSEvernoteNote
{
    QString guid;
    QString notebookGuid;
    QString title;
    // The ENML document; empty when the note was fetched or listed without it.
    QString content;
    QByteArray contentHash;  // MD5 of the content's UTF-8 bytes
    qint32 contentLength = 0;
    // Milliseconds since 1970. `updated` is the note's update stamp; `deleted` is 0 unless the
    // note is in the account's trash.
    qint64 created = 0;
    qint64 updated = 0;
    qint64 deleted = 0;
    bool active = true;
    qint32 updateSequenceNum = 0;
};

// Which notes a listing covers.
struct KSEvernoteNoteFilter
{
    QString notebookGuid;  // empty: every notebook
};

// One page of a listing: notes without content.
struct KSEvernoteNoteList
{
    qint32 startIndex = 0;
    qint32 totalNotes = 0;
    QList<KSEvernoteNote> notes;
};

struct KSEvernoteSyncState
{
    qint64 currentTime = 0;
    // Raised by every change in the account.
    qint32 updateCount = 0;
};

// The errors of the Evernote client, in the domain "KSEvernoteErrorDomain".
namespace KSEvernoteError {

inline const QString Domain = QStringLiteral("KSEvernoteErrorDomain");

enum Code : qint64 {
    // This build has no network client for the Evernote service.
    NoClient = -1,
    // The user cancelled the sign-in.
    Cancelled = -3002,
    NotAuthenticated = 1,
    NotFound = 2,
    // Content that is not an ENML document.
    ENMLValidation = 3,
    DataConflict = 4,
    RateLimitReached = 5,
    Internal = 6,
};

inline KSError make(Code code, const QString &text)
{
    return KSError(Domain, code, text);
}

}  // namespace KSEvernoteError
