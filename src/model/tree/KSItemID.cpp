#include "KSItemID.h"

#include <QRandomGenerator>

#include <functional>
#include <string_view>

namespace {

// Positions of the dashes in the text form; the 32 hex digits fill the others.
constexpr bool isDashAt(qsizetype i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

}  // namespace

void KSItemID::assign(QStringView text, const QString *shared)
{
    if (text.isNull()) {
        m_kind = Null;
        return;
    }
    if (text.isEmpty()) {
        m_kind = Empty;
        return;
    }
    if (text.size() == 36) {
        quint64 halves[2] = {0, 0};
        bool upper = false;
        bool lower = false;
        bool uuid = true;
        int digit = 0;
        for (qsizetype i = 0; i < 36 && uuid; ++i) {
            const char16_t c = text[i].unicode();
            if (isDashAt(i)) {
                uuid = c == u'-';
                continue;
            }
            const int value = hexValue(c);
            if (value < 0) {
                uuid = false;
                break;
            }
            upper = upper || (c >= u'A' && c <= u'F');
            lower = lower || (c >= u'a' && c <= u'f');
            halves[digit / 16] = (halves[digit / 16] << 4) | quint64(value);
            ++digit;
        }
        // Digits of both cases would not come back from one case: kept as text.
        if (uuid && !(upper && lower)) {
            m_high = halves[0];
            m_low = halves[1];
            m_kind = lower ? LowerUuid : UpperUuid;
            return;
        }
    }
    m_high = reinterpret_cast<quintptr>(shared ? new QString(*shared) : new QString(text.toString()));
    m_kind = Text;
}

KSItemID KSItemID::createUuid()
{
    // Random bits from the process generator (seeded from the system source): a new item's ID
    // is on the hot path of making rows.
    quint64 halves[2];
    QRandomGenerator::global()->fillRange(halves);
    KSItemID id;
    id.m_high = (halves[0] & ~quint64(0xF000)) | 0x4000;  // version 4
    id.m_low = (halves[1] & ~(quint64(0xC) << 60)) | (quint64(0x8) << 60);  // RFC 4122 variant
    id.m_kind = UpperUuid;
    return id;
}

QStringView KSItemID::view(Buffer &buffer) const
{
    switch (m_kind) {
    case Null:
        return {};
    case Empty:
        return QStringView(u"", 0);
    case Text:
        return *text();
    case UpperUuid:
    case LowerUuid:
        break;
    }
    const char16_t *digits = m_kind == UpperUuid ? u"0123456789ABCDEF" : u"0123456789abcdef";
    int digit = 0;
    for (qsizetype i = 0; i < 36; ++i) {
        if (isDashAt(i)) {
            buffer[size_t(i)] = u'-';
            continue;
        }
        const quint64 half = digit < 16 ? m_high : m_low;
        buffer[size_t(i)] = digits[(half >> (60 - 4 * (digit % 16))) & 0xF];
        ++digit;
    }
    return QStringView(buffer.data(), 36);
}

QString KSItemID::toString() const
{
    switch (m_kind) {
    case Null:
        return {};
    case Empty:
        return QStringLiteral("");
    case Text:
        return *text();
    case UpperUuid:
    case LowerUuid:
        break;
    }
    Buffer buffer;
    return view(buffer).toString();
}

bool KSItemID::operator==(QStringView other) const
{
    switch (m_kind) {
    case Null:
    case Empty:
        return other.isEmpty();
    case Text:
        return *text() == other;
    case UpperUuid:
    case LowerUuid:
        break;
    }
    if (other.size() != 36)
        return false;
    Buffer buffer;
    return view(buffer) == other;
}

int KSItemID::compare(const KSItemID &other) const
{
    // Within one case the digits' character order is their value order.
    if (isUuid() && m_kind == other.m_kind) {
        if (m_high != other.m_high)
            return m_high < other.m_high ? -1 : 1;
        return m_low == other.m_low ? 0 : (m_low < other.m_low ? -1 : 1);
    }
    Buffer buffer;
    Buffer otherBuffer;
    return view(buffer).compare(other.view(otherBuffer));
}

size_t KSItemID::hash() const
{
    switch (m_kind) {
    case Null:
    case Empty:
        return 0;
    case Text:
        return std::hash<std::u16string_view>()(
            std::u16string_view(reinterpret_cast<const char16_t *>(text()->utf16()), size_t(text()->size())));
    case UpperUuid:
    case LowerUuid:
        break;
    }
    // Random bits already, but a hash table takes its slot from the low bits: mix both halves.
    const quint64 mixed = (m_high ^ (m_low * 0x9E3779B97F4A7C15ull)) + m_kind;
    return size_t(mixed ^ (mixed >> 29));
}
