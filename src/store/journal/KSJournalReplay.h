// Applies a recovery journal to an outline, as local changes that the outline reports (so that they
// are marked modified, journaled again and saved by the next whole-file save).
//
// The journal's generations are matched with the file the outline was read from: from the last
// generation whose Begin names that very file (its stamp, or the stamp a save noted just before
// its file took its place) on, every change applies exactly. When none names it (another computer
// has replaced the file since, or the note of a save did not reach the disk), each generation that the outline already holds is
// skipped, and the others are applied where they can be: changed values on rows that still exist
// (only the values the journal changed, so the other computer's other values stay), added rows
// where their parent exists (else at the end of the top level), moves where their parent exists,
// deletions (of the rows that went with the deleted one: a row moved below it since stays). A
// row edited here that is gone is kept, as a merge keeps an edited row the other side deleted: it
// comes back at the end of the top level with what the journal holds of it (its changed values,
// the start of its title), logged by its ID. A typed change of a long text applies only to the
// text it was taken from.
//
// A journal is taken a slice of records at a time (KSJournalRecovery reads them): its generations
// are known first, then each part to replay is summed up (EndState) to see whether the outline
// holds it, and applied record by record, so that no more than a slice of its records is held at
// once.
#pragma once

#include "KSJournalRecord.h"

#include "model/tree/KSTreeItem.h"

#include <QHash>
#include <QSet>

#include <optional>

class KSTreeItem;

namespace KSJournalReplay {

struct Outcome
{
    int operations = 0;     // applied
    int skipped = 0;        // that could not be applied
    int generationsHeld = 0;  // skipped because the outline held them
    bool exact = false;     // a Begin named the file
};

// A generation of a journal: its number and the file it starts from (its Begin's stamp).
struct Generation
{
    qint64 number = 0;
    std::optional<KSFileStamp> base;
};

// Which generation, of the journal's in order, to replay an outline read from the file with this
// stamp from: the first of the last generation whose Begin names that file (a generation may
// have more than one Begin: the note of its save's file comes after the records made while the
// save ran); none when no Begin names it.
std::optional<qsizetype> firstExactGeneration(const QList<Generation> &generations,
                                              const std::optional<KSFileStamp> &fileStamp);

// What a run of batches leaves: each row's last operation and each value's last record. Built a
// batch at a time (any thread); it holds what a row and a value last became, not the batches.
class EndState
{
public:
    void add(const KSJournalRecord &batch);
    bool isEmpty() const { return m_last.isEmpty() && m_values.isEmpty() && m_documentValues.isEmpty(); }

private:
    friend class Outline;
    struct Last
    {
        KSJournalRowOp::Kind kind = KSJournalRowOp::Kind::Upsert;
        bool hasPosition = false;
        QString parentID;
        QString previousID;
        std::optional<QStringList> rowsBelow;
    };
    QHash<QString, Last> m_last;
    QHash<QString, QVariant> m_values;  // "id\nkey" -> the last value recorded
    QVariantMap m_documentValues;
};

// The outline a journal is applied to, with its rows by ID, kept up to date as rows come and go.
// Main thread (it changes the outline).
class Outline
{
public:
    // The document's values go to `document` (when given); the rows to `root`, the outline's root
    // row.
    Outline(KSTreeItem *document, KSTreeItem &root);

    // Whether the outline holds what the batches summed up in `end` record as their end state:
    // applying them would change nothing.
    bool holds(const EndState &end) const;
    // Applies a batch. createMissing: a changed row that is gone is made again (an outline of its
    // own, for a journal whose document is gone: rows whose parent is missing go to the top level).
    void apply(const KSJournalRecord &batch, bool createMissing, Outcome &outcome);

private:
    bool apply(const KSJournalRowOp &op, bool createMissing);
    bool write(KSTreeItem &item, const QString &name, const QVariant &recorded);
    void setValues(KSTreeItem &item, const KSJournalRowOp &op, const QStringList &keys);
    bool standsAt(const KSTreeItem &item, const QString &parentID, const QString &previousID) const;
    void place(const KSTreeItemPtr &item, const QString &parentID, const QString &previousID, bool append);
    void remove(KSTreeItem &item, const QSet<QString> *going);
    void forget(const KSTreeItem &item);
    KSTreeItem *row(const QString &id) const { return id.isEmpty() ? nullptr : m_rows.value(id); }

    KSTreeItem *m_document;
    KSTreeItem &m_root;
    QHash<QString, KSTreeItem *> m_rows;
    // "id\nkey" -> a text as it was typed, where the row holds it otherwise.
    QHash<QString, QString> m_typed;
};

// Whether a batch records any change of a row or of the document.
bool recordsChanges(const KSJournalRecord &batch);

}  // namespace KSJournalReplay
