// The replay of the journals that a crash left, at the start, without holding up the window: each
// journal file is read on a thread of Qt's pool a slice of records at a time, and applied on the
// main thread a few milliseconds a turn, so that the window shows and paints meanwhile, and no more
// than two slices of a journal's records are in memory at once, however large it is. One journal
// at a time, in the order given.
//
// Of each journal, first its generations are read (where each lies in the file and which file it
// starts from, KSJournalReplay::Generation). Its records then go into the outline its owner names:
// into its document's outline, each part to replay (everything from the generation that names the
// document's file, or else each generation) is summed up first (KSJournalReplay::EndState) and
// skipped when the outline holds it; into an outline of its own (its document is gone), every
// record, rows made where they are missing.
//
// Main thread only; it stops (between slices) when it is destroyed.
#pragma once

#include "KSJournalReplay.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class KSJournalRecovery
{
public:
    // A journal file, as its generations tell it.
    struct Journal
    {
        QString path;
        QString documentID;  // its first Begin's
        QString title;       // its last Begin's
        bool recordsChanges = false;
        qint64 validBytes = 0;  // where its records end (a torn end is left out)
    };
    // Where a journal's records go; none: nowhere (nothing to replay).
    struct Target
    {
        KSTreeItem *document = nullptr;        // takes the document's values; none for an outline of its own
        KSTreeItemPtr root;                    // the outline's root row
        std::optional<KSFileStamp> fileStamp;  // of the file the outline was read from
        bool ownOutline = false;               // every record, rows made where they are missing
    };
    using TargetOf = std::function<std::optional<Target>(const Journal &journal)>;
    // Told once a journal is over (also one that had nowhere to go: no outcome then).
    using Replayed = std::function<void(const Journal &journal, const std::optional<KSJournalReplay::Outcome> &outcome)>;

    // Records read a slice at a time: about this many bytes of the file.
    static constexpr qint64 kSliceBytes = 2 * 1024 * 1024;
    // The main thread applies records for about this long a turn.
    static constexpr int kTurnMilliseconds = 8;

    KSJournalRecovery(QStringList paths, TargetOf targetOf, Replayed replayed, std::function<void()> done);
    ~KSJournalRecovery();
    KSJournalRecovery(const KSJournalRecovery &) = delete;
    KSJournalRecovery &operator=(const KSJournalRecovery &) = delete;

    void start();
    bool isDone() const { return m_done; }

    // The journal being replayed, and how far: its bytes read of all it holds.
    struct Progress
    {
        QString title;
        qint64 read = 0;
        qint64 toRead = 0;
    };
    Progress progress() const;

private:
    struct Index;
    struct Part
    {
        qint64 from = 0;
        qint64 to = 0;
        int generations = 0;
        bool checkHeld = false;  // skipped when the outline holds its end state
    };

    void nextJournal();
    void indexRead(const std::shared_ptr<Index> &index);
    void nextPart();
    void endStateRead(const std::shared_ptr<KSJournalReplay::EndState> &end);
    void readSlice(qint64 from);
    void sliceRead(QList<KSJournalRecord> records, qint64 next);
    void applySome();
    void journalOver();
    // Runs `work` on a thread of the pool; its answer comes back on the main thread while this
    // recovery lives (on a turn of its own, so that it may destroy the recovery).
    void inBackground(std::function<std::function<void(KSJournalRecovery &)>()> work);

    QStringList m_paths;
    TargetOf m_targetOf;
    Replayed m_replayed;
    std::function<void()> m_whenDone;
    std::shared_ptr<KSJournalRecovery *> m_self;  // the background work holds it weakly

    // The journal under way.
    Journal m_journal;
    qint64 m_size = 0;
    std::optional<Target> m_target;
    std::unique_ptr<KSJournalReplay::Outline> m_outline;
    KSJournalReplay::Outcome m_outcome;
    QList<Part> m_parts;
    Part m_part;
    // The slice being applied, where it is, and the next one once it has been read.
    QList<KSJournalRecord> m_records;
    qsizetype m_nextRecord = 0;
    std::optional<std::pair<QList<KSJournalRecord>, qint64>> m_nextSlice;
    qint64 m_sliceEnd = 0;  // where the slice being applied ends in the file
    bool m_reading = false;
    bool m_partRead = false;  // the last slice of the part has been read
    qint64 m_read = 0;
    QTimer m_turn;
    bool m_done = false;
};
