// The journal thread's side of the recovery journal: one file per document in the journal folder
// (user-only, 0600 in a 0700 folder), appended and synced record by record, and rewritten once a
// whole-file save holds what it recorded. Only the journal thread uses a writer.
#pragma once

#include "KSJournalRecord.h"

#include <QHash>
#include <QString>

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
    // The records of a journal file, up to a torn or damaged tail.
    static QList<KSJournalRecord> readFile(const QString &path);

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

    // The bytes every writer of the process has written (records, and rewrites), for benchmarks.
    static quint64 bytesWritten();

private:
    struct Journal
    {
        int fd = -1;
        // What the file holds since its last rewrite, for the next rewrite.
        QList<KSJournalRecord> records;
    };
    bool makeFolder() const;
    bool open(Journal &journal, const QString &path);
    void close(Journal &journal);
    // Writes the records as the whole file, through a synced temporary file renamed over it.
    bool rewrite(Journal &journal, const QString &path, const QList<KSJournalRecord> &records);

    QString m_folder;
    QHash<QString, Journal> m_journals;
};
