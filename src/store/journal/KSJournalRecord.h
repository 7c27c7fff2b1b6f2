// The records of a document's recovery journal, and the frames that hold them in its file.
//
// A journal file is a run of frames, each delimiting itself: the four bytes "LNJ1", the length of
// the payload and the CRC-32 of the payload (both 32-bit, little-endian), then the payload. A
// reader takes frames up to the first one that is cut short or whose checksum fails (the tail of a
// write that a crash broke off): that frame and everything after it are dropped.
//
// Each payload is one record in QDataStream form (Qt 6.4), its first byte telling which:
// - Begin starts a generation: the changes recorded after it are what the document's file lacks
//   once the file is the one the stamp names, or, without a stamp, once the save that was started
//   with the generation has landed;
// - Batch holds the changes of about half a second, as operations in the order they are applied.
// Values keep the kind of their key (a flag, a whole number, a number, a text, a date); anything
// else (held trees, lists) is never journaled. A long text being typed is recorded as what changed
// in it since its last record (KSJournalTextChange), not whole each time.
#pragma once

#include "model/files/KSFileStamp.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

// A change of a long text: `removed` characters from `start` replaced by `inserted`. It applies
// only to the text it was taken from (its length and checksum), and names the text it makes.
struct KSJournalTextChange
{
    qint64 start = 0;
    qint64 removed = 0;
    QString inserted;
    qint64 beforeLength = 0;
    quint32 beforeChecksum = 0;
    qint64 afterLength = 0;
    quint32 afterChecksum = 0;

    // What turns `before` into `after` (the range between their common start and end).
    static KSJournalTextChange between(const QString &before, const QString &after);
    // The same without the checksums (which read both texts whole).
    static KSJournalTextChange rangeBetween(const QString &before, const QString &after);
    // `text` changed; nothing when it is not the text the change was taken from.
    std::optional<QString> appliedTo(const QString &text) const;
    // Whether `text` is the one the change makes.
    bool makes(const QString &text) const;

    bool operator==(const KSJournalTextChange &) const = default;
};
Q_DECLARE_METATYPE(KSJournalTextChange)

// The checksum of a text as KSJournalTextChange writes it, kept up to date as the text changes at
// a cost of the change, not of the text: the text is held as the checksums of its pieces, and a
// change reads again only the pieces it touches.
class KSTextChecksum
{
public:
    bool isSet() const { return m_set; }
    // Reads the text whole.
    void reset(const QString &text);
    void clear();
    // `text` is the text after a change that replaced `removed` characters at `start` with
    // `inserted` characters.
    void replace(const QString &text, qsizetype start, qsizetype removed, qsizetype inserted);
    quint32 value() const;

private:
    struct Piece
    {
        qsizetype length;
        quint32 checksum;
    };
    // Pieces for text[from, to).
    void appendPieces(const QString &text, qsizetype from, qsizetype to, std::vector<Piece> &into) const;
    std::vector<Piece> m_pieces;
    bool m_set = false;
};

// One operation on a row of the document's outline.
struct KSJournalRowOp
{
    enum class Kind : quint8 { Upsert = 1, Delete = 2 };
    Kind kind = Kind::Upsert;
    QString id;
    // Upsert: every persistent value of the row as it was, and which of them changed.
    bool isNew = false;         // added since the generation began: its values make it where it is missing
    bool hasPosition = false;   // parentID and previousID say where it stands
    QString parentID;           // empty: a top-level row (a child of the document's root row)
    QString previousID;         // empty: the first of its siblings
    QString className;
    QVariantMap values;
    QStringList changedKeys;
    // Delete: the rows that went with it (everything below it then). Rows found below it on replay
    // that are not among them came there since (another computer moved them in) and stay. Unknown
    // for the deletions of older journals: whatever is below it goes.
    std::optional<QStringList> rowsBelow;

    bool operator==(const KSJournalRowOp &) const = default;
};

struct KSJournalRecord
{
    enum class Kind : quint8 { Begin = 1, Batch = 2 };
    Kind kind = Kind::Batch;
    qint64 generation = 0;
    // Begin
    QString documentID;
    QString title;
    std::optional<KSFileStamp> base;
    // Batch
    QList<KSJournalRowOp> rows;
    QVariantMap documentValues;  // changed values of the document node itself

    static KSJournalRecord begin(qint64 generation, const QString &documentID, const QString &title,
                                 const std::optional<KSFileStamp> &base);

    // The record as one frame of a journal file.
    QByteArray toFrame() const;

    bool operator==(const KSJournalRecord &) const = default;
};

namespace KSJournalFrames {

// The records of a journal file's bytes, up to the first frame that is torn or damaged, and how
// many bytes they took (the rest is dropped).
struct Contents
{
    QList<KSJournalRecord> records;
    qsizetype validBytes = 0;
    // Where each record's frame starts.
    QList<qint64> offsets;
};
Contents read(const QByteArray &bytes);
// The same, from the device's position on, one frame in memory at a time: up to `end` (the
// device's end when below 0), or up to the first frame that ends `budget` bytes or more after the
// position (when not below 0). validBytes is where the frames read end (where the next read
// starts).
Contents read(QIODevice &device, qint64 end = -1, qint64 budget = -1);

quint32 crc32(QByteArrayView bytes);
// The crc32 of two byte strings one after the other, from theirs.
quint32 crc32Combine(quint32 first, quint32 second, qint64 secondLength);

}  // namespace KSJournalFrames
