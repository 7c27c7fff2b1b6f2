#include "EZElement.h"

#include "foundation/core/KSFunctions.h"

#include <cstring>

namespace {

// What the writer does with each ASCII character: copy it, drop it (control characters that XML
// 1.0 forbids), write one of the five entities, or (in attribute values) a character reference
// for the white space that a reader would otherwise normalise to a plain space.
enum AsciiAction : quint8 { Copy, Drop, Amp, Lt, Gt, Apos, Quot, Tab, LineFeed, Return };

enum class Escaping { None, Text, Attribute };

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
            action[int('\r')] = Return;
        }
        if (escaping != Escaping::None) {
            action[int('&')] = Amp;
            action[int('<')] = Lt;
            action[int('>')] = Gt;
            action[int('\'')] = Apos;
            action[int('"')] = Quot;
        }
    }
};

constexpr AsciiTable kTextTable(Escaping::Text);
constexpr AsciiTable kAttributeTable(Escaping::Attribute);
constexpr AsciiTable kNameTable(Escaping::None);

// UTF-8 output into one growing buffer. Each write reserves its worst case once and then fills
// raw memory: at hundreds of megabytes per second a bounds check per byte shows.
class XMLOutput
{
public:
    explicit XMLOutput(qsizetype capacity) { m_buffer.resize(capacity); }

    QByteArray take()
    {
        m_buffer.resize(m_size);
        return std::move(m_buffer);
    }

    qsizetype size() const { return m_size; }

    void literal(const char *text, qsizetype length)
    {
        std::memcpy(reserve(length), text, size_t(length));
        m_size += length;
    }
    template<qsizetype N>
    void literal(const char (&text)[N]) { literal(text, N - 1); }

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

    // An escaped text or attribute value; "(null)" where nothing would be written.
    void value(const QString &value, const AsciiTable &table = kTextTable)
    {
        const qsizetype before = m_size;
        text(value, table);
        if (m_size == before)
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

    QByteArray m_buffer;
    qsizetype m_size = 0;
};

void write(XMLOutput &out, const EZElement &element, int depth, bool pretty)
{
    if (pretty)
        out.tabs(depth);
    out.literal("<");
    out.text(element.name(), kNameTable);
    for (const EZAttribute &attribute : element.atributes()) {
        out.literal(" ");
        out.text(attribute.name, kNameTable);
        out.literal("=\"");
        out.value(attribute.value, kAttributeTable);
        out.literal("\"");
    }
    if (element.childCount() > 0) {
        pretty ? out.literal(">\n") : out.literal(">");
        // Writing is bound by fetching elements scattered over the heap, not by the output:
        // ask for the children before they are needed.
        for (qsizetype i = 0; i < std::min<qsizetype>(element.childCount(), 16); ++i) {
            const char *child = reinterpret_cast<const char *>(element.childAt(i));
            __builtin_prefetch(child);
            __builtin_prefetch(child + sizeof(EZElement) - 1);
        }
        for (qsizetype i = 0; i < element.childCount(); ++i)
            write(out, *element.childAt(i), depth + 1, pretty);
        if (pretty)
            out.tabs(depth);
    } else if (element.hasValue()) {
        out.literal(">");
        out.value(element.value());
    } else {
        pretty ? out.literal(" />\n") : out.literal("/>");
        return;
    }
    out.literal("</");
    out.text(element.name(), kNameTable);
    pretty ? out.literal(">\n") : out.literal(">");
}

// `text` escaped per `table`; null when nothing is left.
QString encoded(const QString &text, const AsciiTable &table)
{
    if (text.isEmpty())
        return {};
    XMLOutput out(text.size() + 16);
    out.text(text, table);
    return out.size() == 0 ? QString() : QString::fromUtf8(out.take());
}

}  // namespace

EZElement::EZElement(const QString &name)
    : m_name(stringOrEmpty(name))
{
}

EZElement::~EZElement() = default;

std::unique_ptr<EZElement> EZElement::elementWithName(const QString &name)
{
    return std::make_unique<EZElement>(name);
}

std::unique_ptr<EZElement> EZElement::elementWithNameAndValue(const QString &name, const QString &value)
{
    auto element = std::make_unique<EZElement>(name);
    element->appendValue(value);
    return element;
}

std::unique_ptr<EZElement> EZElement::elementWithNameAttributes(const QString &name,
                                                                const QList<EZAttribute> &attributes)
{
    auto element = std::make_unique<EZElement>(name);
    element->addAttributes(attributes);
    return element;
}

void EZElement::addAttributeNamedWithValue(const QString &name, const QString &value)
{
    for (EZAttribute &attribute : m_attributes) {
        if (attribute.name == name) {
            attribute.value = stringOrEmpty(value);
            return;
        }
    }
    m_attributes.append({name, stringOrEmpty(value)});
}

void EZElement::addAttributes(const QList<EZAttribute> &attributes)
{
    for (const EZAttribute &attribute : attributes)
        addAttributeNamedWithValue(attribute.name, attribute.value);
}

void EZElement::addAttribute(const EZAttribute &attribute)
{
    addAttributeNamedWithValue(attribute.name, attribute.value);
}

QString EZElement::valueForAttributeNamed(const QString &name) const
{
    for (const EZAttribute &attribute : m_attributes) {
        if (attribute.name == name)
            return attribute.value;
    }
    return {};
}

void EZElement::updateAtributeValueWithName(const QString &value, const QString &name)
{
    for (EZAttribute &attribute : m_attributes) {
        if (attribute.name == name)
            attribute.value = stringOrEmpty(value);
    }
}

void EZElement::removeAtribute(const QString &name)
{
    m_attributes.removeIf([&](const EZAttribute &attribute) { return attribute.name == name; });
}

EZElement *EZElement::addChild(std::unique_ptr<EZElement> child)
{
    if (!child)
        return nullptr;
    if (m_children.capacity() == 0)
        m_children.reserve(4);  // an element that has children mostly has several
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

EZElement *EZElement::insertChildAdIndex(std::unique_ptr<EZElement> child, qsizetype index)
{
    if (!child)
        return nullptr;
    index = std::clamp<qsizetype>(index, 0, childCount());
    return m_children.insert(m_children.begin() + index, std::move(child))->get();
}

std::unique_ptr<EZElement> EZElement::removeChild(const EZElement *child)
{
    const auto found = std::find_if(m_children.begin(), m_children.end(),
                                    [&](const std::unique_ptr<EZElement> &own) { return own.get() == child; });
    if (!child || found == m_children.end())
        return nullptr;
    std::unique_ptr<EZElement> removed = std::move(*found);
    m_children.erase(found);
    // The parent link does not own: it must not outlive this element once the child is handed out.
    if (removed->m_parent == this)
        removed->m_parent = nullptr;
    return removed;
}

QList<EZElement *> EZElement::childElements() const
{
    QList<EZElement *> children;
    children.reserve(childCount());
    for (const auto &child : m_children)
        children.append(child.get());
    return children;
}

QList<EZElement *> EZElement::childElements(const QString &name) const
{
    QList<EZElement *> children;
    for (const auto &child : m_children) {
        if (child->m_name == name)
            children.append(child.get());
    }
    return children;
}

EZElement *EZElement::firstChildElement() const
{
    return m_children.empty() ? nullptr : m_children.front().get();
}

EZElement *EZElement::firstChildElementNamed(const QString &name) const
{
    for (const auto &child : m_children) {
        if (child->m_name == name)
            return child.get();
    }
    return nullptr;
}

void EZElement::appendValue(const QString &text)
{
    if (!m_hasValue) {
        // Sharing the argument keeps the common case of one piece free of copies.
        m_value = text;
        m_hasValue = true;
    } else {
        m_value += text;
    }
}

void EZElement::addTextRun(qsizetype childIndex, const QString &text)
{
    if (!text.isEmpty())
        m_textRuns.append({childIndex, text});
}

void EZElement::setValue(const QString &text)
{
    m_value = text;
    m_hasValue = true;
}

QString EZElement::value() const
{
    if (!m_hasValue || m_value.isEmpty() || m_value == QLatin1String("(null)"))
        return QLatin1String("");
    return m_value;
}

QString EZElement::encodeEntities(const QString &text)
{
    return encoded(text, kTextTable);
}

QString EZElement::encodeAttributeValue(const QString &text)
{
    return encoded(text, kAttributeTable);
}

QByteArray EZElement::prettyXMLData(int depth) const
{
    XMLOutput out(4096);
    if (depth == 0)
        out.literal(kHeaderLine);
    write(out, *this, depth, true);
    return out.take();
}

QString EZElement::prettyXML(int depth) const
{
    return QString::fromUtf8(prettyXMLData(depth));
}

QString EZElement::xml() const
{
    XMLOutput out(1024);
    write(out, *this, 0, false);
    return QString::fromUtf8(out.take());
}
