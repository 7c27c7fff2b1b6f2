// The byte level of every XML text the program writes and reads (internal to the XML code): UTF-8
// output with the escaping tables of the element tree's written form, and the decoding of the
// texts read. The output grows in one buffer; with a flush target it hands the buffer on whenever
// it has grown past a chunk, so that a whole document never has to sit in memory.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <cstring>
#include <functional>

namespace EZXML {

// A text read from XML, from its UTF-8 bytes. QString::fromUtf8 takes a leading U+FEFF for a
// byte-order mark and drops it; inside an element it is a character of the text (the reader has
// already taken the one at the very start of a file).
inline QString textFromUtf8(QByteArrayView utf8)
{
    if (utf8.startsWith("\xEF\xBB\xBF"))
        return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom).decode(utf8);
    return QString::fromUtf8(utf8);
}

// Whether the writer drops the unit at `i` of the text: XML 1.0 cannot carry it (a C0 control
// other than tab, line feed and carriage return; U+FFFE, U+FFFF; a surrogate that is not half of
// a pair). Output::text() applies the same rule as it goes.
inline bool isDroppedAt(QStringView text, qsizetype i)
{
    const char16_t unit = text[i].unicode();
    if (unit < 0x20)
        return unit != '\t' && unit != '\n' && unit != '\r';
    if (QChar::isHighSurrogate(unit))
        return i + 1 == text.size() || !QChar::isLowSurrogate(text[i + 1].unicode());
    if (QChar::isLowSurrogate(unit))
        return i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode());
    return unit >= 0xFFFE;
}

// What the writer does with each ASCII character: copy it, drop it (control characters that XML
// 1.0 forbids), write one of the five entities, or a character reference for the white space that
// a reader would otherwise change: in attribute values tab, line feed and carriage return (made
// plain spaces), in element texts the carriage return (made a line feed). Markup text (the list
// markup of exports and notes) keeps its line breaks as they are: its readers fold them anyway.
enum AsciiAction : quint8 { Copy, Drop, Amp, Lt, Gt, Apos, Quot, Tab, LineFeed, Return };

enum class Escaping { None, Text, Attribute, Markup };

struct AsciiTable
{
    AsciiAction action[128];

    constexpr explicit AsciiTable(Escaping escaping)
        : action{}
    {
        for (int c = 0; c < 0x20; ++c)
            action[c] = (c == '\t' || c == '\n' || c == '\r') ? Copy : Drop;
        for (int c = 0x20; c < 0x80; ++c)
            action[c] = Copy;
        if (escaping == Escaping::Attribute) {
            // A line break in an OPML note would come back as a space.
            action[int('\t')] = Tab;
            action[int('\n')] = LineFeed;
        }
        if (escaping == Escaping::Text || escaping == Escaping::Attribute)
            action[int('\r')] = Return;
        if (escaping != Escaping::None) {
            action[int('&')] = Amp;
            action[int('<')] = Lt;
            action[int('>')] = Gt;
            action[int('\'')] = Apos;
            action[int('"')] = Quot;
        }
    }
};

inline constexpr AsciiTable kTextTable(Escaping::Text);
inline constexpr AsciiTable kAttributeTable(Escaping::Attribute);
inline constexpr AsciiTable kMarkupTable(Escaping::Markup);
inline constexpr AsciiTable kNameTable(Escaping::None);

// UTF-8 output. Each write reserves its worst case once and then fills raw memory: at hundreds of
// megabytes per second a bounds check per byte shows.
class Output
{
public:
    // Takes the bytes written so far; false stops the writing (every later flush is dropped).
    using Flush = std::function<bool(const char *data, qsizetype size)>;

    explicit Output(qsizetype capacity, Flush flush = {})
        : m_flush(std::move(flush))
    {
        m_buffer.resize(capacity);
    }

    QByteArray take()
    {
        m_buffer.resize(m_size);
        return std::move(m_buffer);
    }

    // Bytes written so far, handed on or not.
    qint64 offset() const { return m_flushed + m_size; }
    qsizetype size() const { return m_size; }
    bool failed() const { return m_failed; }

    // Hands the buffer on once it holds at least `threshold` bytes (all of it for 0).
    void flush(qsizetype threshold = 0)
    {
        if (!m_flush || m_size == 0 || m_size < threshold)
            return;
        if (!m_failed)
            m_failed = !m_flush(m_buffer.constData(), m_size);
        m_flushed += m_size;
        m_size = 0;
    }

    void literal(const char *text, qsizetype length)
    {
        std::memcpy(reserve(length), text, size_t(length));
        m_size += length;
    }
    template<qsizetype N>
    void literal(const char (&text)[N])
    {
        literal(text, N - 1);
    }

    void tabs(int count)
    {
        if (count <= 0)
            return;
        std::memset(reserve(count), '\t', size_t(count));
        m_size += count;
    }

    // UTF-16 to UTF-8, dropping what XML 1.0 forbids (C0 controls other than tab, line feed and
    // carriage return; U+FFFE, U+FFFF; lone surrogates) and escaping per `table`.
    void text(QStringView text, const AsciiTable &table)
    {
        // In slices, so that a long note does not reserve six times its size at once.
        constexpr qsizetype kSlice = 1 << 16;
        while (text.size() > kSlice) {
            qsizetype length = kSlice;
            if (QChar::isHighSurrogate(text[length - 1].unicode()))
                ++length;  // keep a surrogate pair together
            slice(text.first(length), table);
            text = text.sliced(length);
        }
        slice(text, table);
    }

    // An escaped text or attribute value; "(null)" where nothing would be written, unless
    // `nullWhenEmpty` is off.
    void value(QStringView value, const AsciiTable &table = kTextTable, bool nullWhenEmpty = true)
    {
        const qsizetype before = m_size;
        text(value, table);
        if (m_size == before && nullWhenEmpty)
            literal("(null)");
    }

private:
    void slice(QStringView text, const AsciiTable &table)
    {
        const qsizetype length = text.size();
        const char16_t *source = text.utf16();
        char *out = reserve(length * 6);  // "&quot;" is the longest form of one unit
        char *const start = out;
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t unit = source[i];
            if (unit < 0x80) {
                switch (table.action[unit]) {
                case Copy: *out++ = char(unit); break;
                case Drop: break;
                case Amp: out = put(out, "&amp;"); break;
                case Lt: out = put(out, "&lt;"); break;
                case Gt: out = put(out, "&gt;"); break;
                case Apos: out = put(out, "&apos;"); break;
                case Quot: out = put(out, "&quot;"); break;
                case Tab: out = put(out, "&#9;"); break;
                case LineFeed: out = put(out, "&#10;"); break;
                case Return: out = put(out, "&#13;"); break;
                }
            } else if (unit < 0x800) {
                *out++ = char(0xC0 | (unit >> 6));
                *out++ = char(0x80 | (unit & 0x3F));
            } else if (QChar::isHighSurrogate(unit)) {
                if (i + 1 < length && QChar::isLowSurrogate(source[i + 1])) {
                    const char32_t code = QChar::surrogateToUcs4(unit, source[++i]);
                    *out++ = char(0xF0 | (code >> 18));
                    *out++ = char(0x80 | ((code >> 12) & 0x3F));
                    *out++ = char(0x80 | ((code >> 6) & 0x3F));
                    *out++ = char(0x80 | (code & 0x3F));
                }
            } else if (QChar::isLowSurrogate(unit) || unit >= 0xFFFE) {
                // dropped
            } else {
                *out++ = char(0xE0 | (unit >> 12));
                *out++ = char(0x80 | ((unit >> 6) & 0x3F));
                *out++ = char(0x80 | (unit & 0x3F));
            }
        }
        m_size += out - start;
    }

    template<qsizetype N>
    static char *put(char *out, const char (&text)[N])
    {
        std::memcpy(out, text, N - 1);
        return out + N - 1;
    }

    char *reserve(qsizetype length)
    {
        if (m_buffer.size() - m_size < length)
            m_buffer.resize(std::max(m_buffer.size() * 2, m_size + length));
        return m_buffer.data() + m_size;
    }

    Flush m_flush;
    QByteArray m_buffer;
    qsizetype m_size = 0;
    qint64 m_flushed = 0;
    bool m_failed = false;
};

}  // namespace EZXML
