/*
 * Turns journal records into checksummed frames of bytes and back, and describes a text edit as
 * the one range that differs. On the way out a record is written to a payload, and toFrame puts a
 * magic, a length and a checksum before it; on the way in, read walks the frames, checks each and
 * decodes its payload, stopping at the first that fails. The write and read helpers are pairs that
 * must keep the same field order. KSTextChecksum keeps a long text's checksum in pieces, so that
 * an edit reads only the pieces it touches.
 */
#include "KSJournalRecord.h"

#include <QBuffer>
#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <iterator>

#include <zlib.h>

namespace {

constexpr char kFrameMagic[4] = {'L', 'N', 'J', '1'};
// The magic, the payload's length and its checksum, four bytes each.
constexpr qsizetype kFrameHeaderSize = 12;
// A batch of a million expanded rows is some tens of megabytes; nothing sane is larger.
constexpr quint32 kLargestPayload = 1u << 30;
// Writer and reader both set this, as the stream's encoding of Qt types depends on its version.
// Changing it could make journals already on disk unreadable.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;
// A deletion written with the rows that went with it; a plain Delete is an older journal's.
constexpr quint8 kDeleteWithRowsBelow = 3;

// The kinds of values, as written.
enum class ValueTag : quint8 { Bool = 1, Integer = 2, Double = 3, String = 4, Date = 5, NullString = 6, TextChange = 7 };

// Covers the UTF-16 code units as they lie in memory, the same bytes that KSTextChecksum reads, so
// the two give equal values for equal text.
quint32 checksumOf(const QString &text)
{
    return KSJournalFrames::crc32(
        QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t))));
}

void writeValue(QDataStream &out, const QVariant &value)
{
    // Tested before the switch, whose cases are built-in types: a text change would fall to the
    // default there and be written as an integer.
    if (value.metaType() == QMetaType::fromType<KSJournalTextChange>()) {
        const auto change = value.value<KSJournalTextChange>();
        out << quint8(ValueTag::TextChange) << change.start << change.removed << change.inserted << change.beforeLength
            << change.beforeChecksum << change.afterLength << change.afterChecksum;
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        out << quint8(ValueTag::Bool) << value.toBool();
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out << quint8(ValueTag::Double) << value.toDouble();
        return;
    case QMetaType::QString:
        out << quint8(ValueTag::String) << value.toString();
        return;
    case QMetaType::QDateTime:
        // Only the instant is kept: the time zone is not written, and the value comes back in UTC.
        out << quint8(ValueTag::Date) << value.toDateTime().toMSecsSinceEpoch();
        return;
    case QMetaType::UnknownType:
        out << quint8(ValueTag::NullString);
        return;
    default:
        // Every type not named above goes through toLongLong, so a value that has no such
        // conversion is stored as 0.
        out << quint8(ValueTag::Integer) << value.toLongLong();
        return;
    }
}

QVariant readValue(QDataStream &in)
{
    quint8 tag = 0;
    in >> tag;
    switch (ValueTag(tag)) {
    case ValueTag::Bool: {
        bool value = false;
        in >> value;
        return value;
    }
    case ValueTag::Integer: {
        qint64 value = 0;
        in >> value;
        return value;
    }
    case ValueTag::Double: {
        double value = 0;
        in >> value;
        return value;
    }
    case ValueTag::String: {
        QString value;
        in >> value;
        return value;
    }
    case ValueTag::Date: {
        qint64 milliseconds = 0;
        in >> milliseconds;
        return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
    }
    case ValueTag::NullString:
        return {};
    case ValueTag::TextChange: {
        KSJournalTextChange change;
        in >> change.start >> change.removed >> change.inserted >> change.beforeLength >> change.beforeChecksum
            >> change.afterLength >> change.afterChecksum;
        return QVariant::fromValue(change);
    }
    }
    // An unknown tag has an unknown length, so nothing after it can be read. The bad status ends
    // the loops of the callers and makes recordOf refuse the whole payload.
    in.setStatus(QDataStream::ReadCorruptData);
    return {};
}

void writeValues(QDataStream &out, const QVariantMap &values)
{
    out << quint32(values.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        out << it.key();
        writeValue(out, it.value());
    }
}

QVariantMap readValues(QDataStream &in)
{
    QVariantMap values;
    quint32 count = 0;
    in >> count;
    // The count comes from the payload itself; the status test ends the loop at the first failed
    // read, however large the count claims to be.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString key;
        in >> key;
        values.insert(key, readValue(in));
    }
    return values;
}

void writeStamp(QDataStream &out, const std::optional<KSFileStamp> &stamp)
{
    out << stamp.has_value();
    if (stamp)
        out << stamp->device << stamp->inode << stamp->size << stamp->modifiedNs << stamp->changedNs;
}

std::optional<KSFileStamp> readStamp(QDataStream &in)
{
    bool present = false;
    in >> present;
    if (!present)
        return std::nullopt;
    KSFileStamp stamp;
    in >> stamp.device >> stamp.inode >> stamp.size >> stamp.modifiedNs >> stamp.changedNs;
    return stamp;
}

void writeRow(QDataStream &out, const KSJournalRowOp &op)
{
    // The presence of rowsBelow chooses the form, not its content: an empty list is still written
    // with this kind and is read back as present.
    if (op.kind == KSJournalRowOp::Kind::Delete && op.rowsBelow) {
        out << kDeleteWithRowsBelow << op.id << *op.rowsBelow;
        return;
    }
    out << quint8(op.kind) << op.id;
    if (op.kind == KSJournalRowOp::Kind::Delete)
        return;
    out << op.isNew << op.hasPosition;
    // The two IDs are in the stream only when the flag just written is true; readRow relies on
    // that flag to know whether to read them.
    if (op.hasPosition)
        out << op.parentID << op.previousID;
    out << op.className;
    writeValues(out, op.values);
    out << op.changedKeys;
}

KSJournalRowOp readRow(QDataStream &in)
{
    KSJournalRowOp op;
    quint8 kind = 0;
    in >> kind >> op.id;
    if (kind == kDeleteWithRowsBelow) {
        op.kind = KSJournalRowOp::Kind::Delete;
        op.rowsBelow.emplace();
        in >> *op.rowsBelow;
        return op;
    }
    op.kind = KSJournalRowOp::Kind(kind);
    if (op.kind == KSJournalRowOp::Kind::Delete)
        return op;
    // The cast above accepts any byte, so a kind that is neither Delete nor Upsert is caught here,
    // before fields are read that it may not have.
    if (op.kind != KSJournalRowOp::Kind::Upsert) {
        in.setStatus(QDataStream::ReadCorruptData);
        return op;
    }
    in >> op.isNew >> op.hasPosition;
    if (op.hasPosition)
        in >> op.parentID >> op.previousID;
    in >> op.className;
    op.values = readValues(in);
    in >> op.changedKeys;
    return op;
}

// Anything but Begin is written in the layout of a batch: the row count, the rows, then the
// document's values.
QByteArray payloadOf(const KSJournalRecord &record)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << quint8(record.kind) << record.generation;
    if (record.kind == KSJournalRecord::Kind::Begin) {
        out << record.documentID << record.title;
        writeStamp(out, record.base);
    } else {
        out << quint32(record.rows.size());
        for (const KSJournalRowOp &op : record.rows)
            writeRow(out, op);
        writeValues(out, record.documentValues);
    }
    return payload;
}

std::optional<KSJournalRecord> recordOf(const QByteArray &payload)
{
    QDataStream in(payload);
    in.setVersion(kStreamVersion);
    KSJournalRecord record;
    quint8 kind = 0;
    in >> kind >> record.generation;
    record.kind = KSJournalRecord::Kind(kind);
    if (record.kind == KSJournalRecord::Kind::Begin) {
        in >> record.documentID >> record.title;
        record.base = readStamp(in);
    } else if (record.kind == KSJournalRecord::Kind::Batch) {
        quint32 count = 0;
        in >> count;
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i)
            record.rows.append(readRow(in));
        record.documentValues = readValues(in);
    } else {
        return std::nullopt;
    }
    // Bytes left over count as damage as much as missing ones do: the payload must be used up
    // exactly.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return record;
}

}  // namespace

// Reads both texts whole for their checksums, which rangeBetween leaves unset.
KSJournalTextChange KSJournalTextChange::between(const QString &before, const QString &after)
{
    KSJournalTextChange change = rangeBetween(before, after);
    change.beforeChecksum = checksumOf(before);
    change.afterChecksum = checksumOf(after);
    return change;
}

// Finds the common head, then the common tail, and takes what lies between as the change. From
// "abcd" to "abXcd" the head is 2 and the tail 2, so start is 2, removed 0 and inserted "X".
KSJournalTextChange KSJournalTextChange::rangeBetween(const QString &before, const QString &after)
{
    if (before.constData() == after.constData() && before.size() == after.size()) {
        // One text (shared): nothing to read.
        KSJournalTextChange change;
        change.start = before.size();
        change.beforeLength = change.afterLength = before.size();
        return change;
    }
    const qsizetype shorter = std::min(before.size(), after.size());
    const auto *from = reinterpret_cast<const char16_t *>(before.utf16());
    const auto *to = reinterpret_cast<const char16_t *>(after.utf16());
    const qsizetype head = std::mismatch(from, from + shorter, to).first - from;
    const auto fromEnd = std::make_reverse_iterator(from + before.size());
    // The tail may only use what the head left of the shorter text. From "aa" to "aaa" the head is
    // 2 and the tail 0, giving an insertion of "a"; without the limit the tail would be 2 as well
    // and removed would be -2.
    const qsizetype tail =
        std::mismatch(fromEnd, fromEnd + (shorter - head), std::make_reverse_iterator(to + after.size())).first
        - fromEnd;
    KSJournalTextChange change;
    change.start = head;
    change.removed = before.size() - head - tail;
    change.inserted = after.mid(head, after.size() - head - tail);
    change.beforeLength = before.size();
    change.afterLength = after.size();
    return change;
}

// Gives a text only if the change was made from exactly this one: length, range and checksum are
// tested before the edit, and the result is tested after it.
std::optional<QString> KSJournalTextChange::appliedTo(const QString &text) const
{
    if (text.size() != beforeLength || start < 0 || removed < 0 || start + removed > beforeLength
        || checksumOf(text) != beforeChecksum)
        return std::nullopt;
    QString result = text;
    result.replace(start, removed, inserted);
    if (!makes(result))
        return std::nullopt;
    return result;
}

bool KSJournalTextChange::makes(const QString &text) const
{
    // The length is compared first, so a text of another length is refused without being read.
    return text.size() == afterLength && checksumOf(text) == afterChecksum;
}

KSJournalRecord KSJournalRecord::begin(qint64 generation, const QString &documentID, const QString &title,
                                       const std::optional<KSFileStamp> &base)
{
    KSJournalRecord record;
    record.kind = Kind::Begin;
    record.generation = generation;
    record.documentID = documentID;
    record.title = title;
    record.base = base;
    return record;
}

// A payload of 300 bytes gives a frame of 312, with the length stored as 2C 01 00 00. The fixed
// byte order lets the header be read on a machine of either order.
QByteArray KSJournalRecord::toFrame() const
{
    const QByteArray payload = payloadOf(*this);
    QByteArray frame;
    frame.reserve(kFrameHeaderSize + payload.size());
    frame.append(kFrameMagic, sizeof kFrameMagic);
    char number[4];
    qToLittleEndian(quint32(payload.size()), number);
    frame.append(number, 4);
    qToLittleEndian(KSJournalFrames::crc32(payload), number);
    frame.append(number, 4);
    frame.append(payload);
    return frame;
}

quint32 KSJournalFrames::crc32(QByteArrayView bytes)
{
    return quint32(::crc32_z(0, reinterpret_cast<const Bytef *>(bytes.data()), z_size_t(bytes.size())));
}

namespace {

// A view into the text's own memory, with from and to in characters: the text must outlive it and
// stay unchanged meanwhile.
QByteArrayView bytesOf(const QString &text, qsizetype from, qsizetype to)
{
    return {reinterpret_cast<const char *>(text.utf16() + from), (to - from) * qsizetype(sizeof(char16_t))};
}

// The characters of a piece of a text's checksum: small enough that a change reads little again,
// large enough that a long text has few.
constexpr qsizetype kChecksumPiece = 1 << 16;

}  // namespace

// Gives the checksum of two runs of bytes joined, from their checksums alone. The length is that
// of the second run, in bytes and not characters.
quint32 KSJournalFrames::crc32Combine(quint32 first, quint32 second, qint64 secondLength)
{
    return quint32(::crc32_combine64(first, second, z_off64_t(secondLength)));
}

void KSTextChecksum::reset(const QString &text)
{
    m_pieces.clear();
    appendPieces(text, 0, text.size(), m_pieces);
    m_set = true;
}

void KSTextChecksum::clear()
{
    // With no pieces value() gives 0, just as for an empty text; m_set is what tells the two
    // apart.
    m_pieces.clear();
    m_set = false;
}

void KSTextChecksum::appendPieces(const QString &text, qsizetype from, qsizetype to, std::vector<Piece> &into) const
{
    // A text of 150000 characters gives pieces of 65536, 65536 and 18928; an empty range gives
    // none.
    for (qsizetype at = from; at < to; at += kChecksumPiece) {
        const qsizetype end = std::min(to, at + kChecksumPiece);
        into.push_back({end - at, KSJournalFrames::crc32(bytesOf(text, at, end))});
    }
}

// The text is the one after the change, while start and removed are counted in the text before it;
// inserted is a number of characters. The pieces must describe the text as it was just before.
void KSTextChecksum::replace(const QString &text, qsizetype start, qsizetype removed, qsizetype inserted)
{
    // The pieces the change touches (at least one, when there is one), read again from where the
    // first begins to where the last ends, as they are now.
    auto first = m_pieces.begin();
    qsizetype from = 0;
    // The comparison is strict, so a change at a piece's end belongs to that piece. Typing at the
    // end of 150000 characters reads the last 18929 again and does not add a piece of one
    // character.
    while (first != m_pieces.end() && from + first->length < start) {
        from += first->length;
        ++first;
    }
    auto last = first;
    qsizetype to = from;
    while (last != m_pieces.end() && (last == first || to < start + removed)) {
        to += last->length;
        ++last;
    }
    std::vector<Piece> read;
    // Up to from the text is unchanged, and the old end to now lies at to - removed + inserted. A
    // range grown past the piece size is split again, so pieces inside a text can be short;
    // value() relies on their stored lengths only.
    appendPieces(text, from, to - removed + inserted, read);
    const auto at = m_pieces.erase(first, last);
    m_pieces.insert(at, read.begin(), read.end());
}

quint32 KSTextChecksum::value() const
{
    quint32 checksum = 0;
    for (const Piece &piece : m_pieces)
        checksum = KSJournalFrames::crc32Combine(checksum, piece.checksum, piece.length * qint64(sizeof(char16_t)));
    return checksum;
}

KSJournalFrames::Contents KSJournalFrames::read(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer);
}

// Reads from the device's current position; a negative end means the device's size, and a negative
// budget no limit. Offsets and validBytes are positions in the device. After a bad frame the
// device may stand beyond validBytes.
KSJournalFrames::Contents KSJournalFrames::read(QIODevice &device, qint64 end, qint64 budget)
{
    // One frame in memory at a time: a length is believed only as far as the bytes left hold it.
    Contents contents;
    const qint64 size = end < 0 ? device.size() : std::min(end, device.size());
    const qint64 from = device.pos();
    qint64 at = from;
    contents.validBytes = at;
    // The budget is tested before a frame, not within it: with a budget of 100 and frames of 60
    // bytes, two are read.
    while (size - at >= kFrameHeaderSize && (budget < 0 || at - from < budget)) {
        const QByteArray header = device.read(kFrameHeaderSize);
        if (header.size() != kFrameHeaderSize || QByteArrayView(header).first(4) != QByteArrayView(kFrameMagic, 4))
            break;
        const quint32 length = qFromLittleEndian<quint32>(header.constData() + 4);
        const quint32 checksum = qFromLittleEndian<quint32>(header.constData() + 8);
        // Tested before the payload is read, so that a damaged length or a frame cut short cannot
        // ask for memory the device has no bytes for.
        if (length > kLargestPayload || size - at - kFrameHeaderSize < qint64(length))
            break;
        const QByteArray payload = device.read(length);
        if (payload.size() != qsizetype(length) || crc32(payload) != checksum)
            break;
        const std::optional<KSJournalRecord> record = recordOf(payload);
        if (!record)
            break;
        contents.records.append(*record);
        contents.offsets.append(at);
        at += kFrameHeaderSize + length;
        // Moves only after a frame has passed every test, so it marks the end of the last good
        // frame, or the starting position when there is none.
        contents.validBytes = at;
    }
    return contents;
}
