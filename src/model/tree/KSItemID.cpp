#include "KSItemID.h"

#include <QRandomGenerator>

#include <array>
#include <functional>
#include <string_view>

namespace {

// Positions of the dashes in the text form; the 32 hex digits fill the others.
constexpr bool isDashAt(qsizetype i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

// For each ASCII character: its value as a hex digit in the low four bits, with a bit that tells
// an upper-case letter, one for a lower-case letter, and one for a character that is no digit.
// IDs are random: a test of each digit's range guessed wrong at every other digit.
constexpr quint8 kUpperDigit = 0x10;
constexpr quint8 kLowerDigit = 0x20;
constexpr quint8 kNoDigit = 0x40;

constexpr std::array<quint8, 128> hexDigits()
{
    std::array<quint8, 128> digits{};
    for (int c = 0; c < 128; ++c) {
        if (c >= '0' && c <= '9')
            digits[c] = quint8(c - '0');
        else if (c >= 'A' && c <= 'F')
            digits[c] = quint8(c - 'A' + 10) | kUpperDigit;
        else if (c >= 'a' && c <= 'f')
            digits[c] = quint8(c - 'a' + 10) | kLowerDigit;
        else
            digits[c] = kNoDigit;
    }
    return digits;
}
constexpr std::array<quint8, 128> kHexDigits = hexDigits();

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
        // The 32 digits, the dashes between them left out: the first 16 make the high half.
        static constexpr std::array<quint8, 32> kDigitAt = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11,
                                                            12, 14, 15, 16, 17, 19, 20, 21, 22, 24, 25,
                                                            26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
        quint8 seen = 0;  // the kinds of digits, and whether something else came
        const auto half = [&](size_t from) {
            quint64 value = 0;
            for (size_t d = from; d < from + 16; ++d) {
                const char16_t c = text[kDigitAt[d]].unicode();
                const quint8 digit = c < 128 ? kHexDigits[c] : kNoDigit;
                seen |= digit;
                value = (value << 4) | (digit & 0xF);
            }
            return value;
        };
        const quint64 high = half(0);
        const quint64 low = half(16);
        for (const qsizetype dash : {8, 13, 18, 23})
            seen |= text[dash] == u'-' ? 0 : kNoDigit;
        // Digits of both cases would not come back from one case: kept as text.
        if (!(seen & kNoDigit) && (seen & (kUpperDigit | kLowerDigit)) != (kUpperDigit | kLowerDigit)) {
            m_high = high;
            m_low = low;
            m_kind = (seen & kLowerDigit) ? LowerUuid : UpperUuid;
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
