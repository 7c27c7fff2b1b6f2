// The ID of a tree item, as small as it can be held: a UUID in its 36-character text form with
// hex digits of one case (how new IDs are made, and how nearly every file holds them) takes the
// UUID's 16 bytes; any other text, which files may hold as well, is kept as that text. Either way
// toString() gives back exactly the text the ID was made from, so files read and written keep
// their IDs byte for byte.
//
// Equal texts always give the same form, so IDs compare and hash without being turned into text.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <utility>

class KSItemID
{
public:
    KSItemID() = default;  // the null ID
    explicit KSItemID(QStringView text) { assign(text, nullptr); }
    explicit KSItemID(const QString &text) { assign(text, &text); }
    KSItemID(const KSItemID &other) { copyFrom(other); }
    KSItemID(KSItemID &&other) noexcept : m_high(other.m_high), m_low(other.m_low), m_kind(other.m_kind)
    {
        other.m_kind = Null;
    }
    KSItemID &operator=(const KSItemID &other)
    {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    KSItemID &operator=(KSItemID &&other) noexcept
    {
        if (this != &other) {
            clear();
            m_high = other.m_high;
            m_low = other.m_low;
            m_kind = std::exchange(other.m_kind, Null);
        }
        return *this;
    }
    ~KSItemID() { clear(); }

    // A fresh random (version 4) UUID, with upper-case digits.
    static KSItemID createUuid();

    bool isNull() const { return m_kind == Null; }
    bool isEmpty() const { return m_kind == Null || m_kind == Empty; }
    // Held in 16 bytes.
    bool isUuid() const { return m_kind == UpperUuid || m_kind == LowerUuid; }

    QString toString() const;
    // The text without making a QString: a view of the buffer (filled for a UUID) or of the kept
    // text, valid while both live.
    using Buffer = std::array<char16_t, 36>;
    QStringView view(Buffer &buffer) const;

    // As the texts compare (a null ID equals an empty one, as null and empty QStrings do).
    friend bool operator==(const KSItemID &a, const KSItemID &b)
    {
        if (a.m_kind == Text && b.m_kind == Text)
            return *a.text() == *b.text();
        if (a.isEmpty() || b.isEmpty())
            return a.isEmpty() && b.isEmpty();
        return a.m_kind == b.m_kind && a.m_high == b.m_high && a.m_low == b.m_low;
    }
    friend bool operator!=(const KSItemID &a, const KSItemID &b) { return !(a == b); }
    bool operator==(QStringView text) const;
    bool operator!=(QStringView text) const { return !(*this == text); }
    // The texts' order, as QString::compare gives it: negative, 0 or positive.
    int compare(const KSItemID &other) const;

    size_t hash() const;
    struct Hash
    {
        size_t operator()(const KSItemID &id) const noexcept { return id.hash(); }
    };

private:
    enum Kind : quint8 { Null, Empty, UpperUuid, LowerUuid, Text };

    void assign(QStringView text, const QString *shared);
    void copyFrom(const KSItemID &other)
    {
        m_kind = other.m_kind;
        m_low = other.m_low;
        m_high = m_kind == Text ? reinterpret_cast<quintptr>(new QString(*other.text())) : other.m_high;
    }
    void clear()
    {
        if (m_kind == Text)
            delete text();
        m_kind = Null;
    }
    // Owned: the text of an ID that is no UUID (m_kind Text), kept in m_high.
    const QString *text() const { return reinterpret_cast<const QString *>(m_high); }

    // The UUID's bytes in text order, big-endian halves.
    quint64 m_high = 0;
    quint64 m_low = 0;
    Kind m_kind = Null;
};

inline size_t qHash(const KSItemID &id, size_t seed = 0) noexcept
{
    return id.hash() ^ seed;
}
