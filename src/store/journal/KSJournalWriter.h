// The journal thread's side of the recovery journal: one file per document in the journal folder
// (user-only, 0600 in a 0700 folder), appended and synced record by record, and rewritten once a
// whole-file save holds what it recorded. Only the journal thread uses a writer.
//
// A write that fails (the disk full for a moment, the folder gone) loses nothing the writer was
// given: it keeps the records, and the next write puts the whole file back in one step, what
// failed included. The writer tells when its writes start failing and when they work again.
#pragma once

#include "KSJournalRecord.h"

#include <QHash>
#include <QString>

#include <functional>

class KSJournalWriter
{
public:
    explicit KSJournalWriter(QString folder);
    ~KSJournalWriter();
    KSJournalWriter(const KSJournalWriter &) = delete;
    KSJournalWriter &operator=(const KSJournalWriter &) = delete;

    // The journal file of a document; empty for an ID that cannot name a file.
    static QString pathFor(const QString &folder, const QString &documentID);
    // The journal files in the folder.
    static QStringList journalFiles(const QString &folder);
    // The records of a journal file, up to a torn or damaged tail; read frame by frame, so that
    // what it costs is the records it holds, never the file's size. A file larger than any journal
    // of this program writes (kLargestFile) is not read: `tooLarge` tells.
    static QList<KSJournalRecord> readFile(const QString &path, bool *tooLarge = nullptr);
    static constexpr qint64 kLargestFile = 256 * 1024 * 1024;

    // Told on the journal thread when writing starts failing (the system's error number) and when
    // it works again (0).
    void setProblemHandler(std::function<void(int errorNumber)> handler) { m_problemHandler = std::move(handler); }
    // Makes the folder (a start finds out at once whether the journal can be written there).
    bool prepareFolder();

    // Appends the records and syncs them to disk; startsFile replaces whatever the file held (in one
    // step: a crash leaves the old file or the new one).
    // False, with the reason logged, when they could not be written.
    bool append(const QString &documentID, const QList<KSJournalRecord> &records, bool startsFile);
    // The save started with `generation` has landed, and the document's file is now `stamp`: the
    // journal keeps only what was recorded after that start, under a Begin naming the stamp (the
    // file goes when that is nothing). Records appended meanwhile are kept.
    bool confirm(const QString &documentID, qint64 generation, const KSFileStamp &stamp);
    // A save that started `generation` is about to put the file with `stamp` (taken before its
    // rename) in place: a Begin of that generation naming it is appended, so that a replay onto
    // that file starts there. Nothing when the document has no journal.
    void noteReplacing(const QString &documentID, qint64 generation, const KSFileStamp &stamp);
    // The journal is no longer needed (its document was saved whole, or deleted).
    void remove(const QString &documentID);
    // The file a crash left, replayed: records are appended to it after its first `validBytes`
    // (a torn end goes), and a rewrite keeps those bytes until a save holds them (confirm).
    void adopt(const QString &documentID, qint64 validBytes);

    // The bytes every writer of the process has written (records, and rewrites), for benchmarks.
    static quint64 bytesWritten();

private:
    struct Journal
    {
        int fd = -1;
        // What the file holds since its last rewrite, for the next rewrite; after a failed write,
        // what it is to hold.
        QList<KSJournalRecord> records;
        // The file holds the records: false after a failed write, until a rewrite works.
        bool inStep = true;
        // The bytes of an earlier run that the file starts with (adopt), kept by a rewrite.
        qint64 earlierBytes = 0;
    };
    bool makeFolder();
    // A write failed (errno tells why).
    void failed(const QString &what);
    // After a write: when it worked, the journals that are not in step are written whole again, and
    // once all are, the problem has ended. Returns `written`.
    bool settled(bool written);
    bool open(Journal &journal, const QString &path);
    void close(Journal &journal);
    // Writes the records as the whole file, through a synced temporary file renamed over it.
    bool rewrite(Journal &journal, const QString &path, const QList<KSJournalRecord> &records);

    QString m_folder;
    QHash<QString, Journal> m_journals;
    std::function<void(int)> m_problemHandler;
    int m_errorNumber = 0;  // of the last write, while writes fail
};
