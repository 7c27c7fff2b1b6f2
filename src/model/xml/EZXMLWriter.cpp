/*
 * Turns calls for starting an element, setting attributes or text and ending it into either XML
 * text or an element tree, so the same code can feed both. The stream writer holds back the start
 * tag of the innermost element until a child, a text, raw bytes or the end arrives, because only
 * then is it known which attributes and which form the tag has. Attributes must therefore come
 * before contents. Finished bytes gather in a buffer that is handed on between elements and raw
 * pieces, and finish() hands on the rest.
 */
#include "EZXMLWriter.h"

#include "EZXMLOutput.h"
#include "KSSerializationProtocol.h"

#include <QList>

// ---- EZXMLSink -----------------------------------------------------------------------------------

void EZXMLSink::writeTextElement(const QString &name, const QString &text)
{
    startElement(name);
    setText(text);
    endElement();
}

void EZXMLSink::writeContentsOf(const EZElement &element)
{
    for (const EZAttribute &attribute : element.attributes())
        setAttribute(attribute.name, attribute.value);
    // An element with children is written without its text.
    if (element.childCount() > 0) {
        for (qsizetype i = 0; i < element.childCount(); ++i)
            writeElement(*element.childAt(i));
    } else if (element.hasValue()) {
        // An element with neither children nor a value gets no setText() call, so the stream
        // writer ends it as an empty tag instead of writing "(null)" for it.
        setText(element.value());
    }
}

void EZXMLSink::writeElement(const EZElement &element)
{
    startElement(element.name());
    writeContentsOf(element);
    endElement();
}

// ---- KSSerializationProtocol --------------------------------------------------------------------

void KSSerializationProtocol::writeSelf(EZXMLSink &sink, bool recursive) const
{
    // The name "Object" never reaches the sink: only the attributes and contents are passed on, so
    // the caller must already have started the element they belong to.
    EZElement element(QStringLiteral("Object"));
    saveSelfRecursive(&element, recursive);
    sink.writeContentsOf(element);
}

// ---- EZElementSink -------------------------------------------------------------------------------

EZElementSink::EZElementSink(EZElement &element)
    : m_open{&element}
{
}

void EZElementSink::startElement(const QString &name)
{
    m_open.push_back(m_open.back()->addChild(EZElement::elementWithName(name)));
}

void EZElementSink::setAttribute(const QString &name, const QString &value)
{
    m_open.back()->addAttribute(name, value);
}

void EZElementSink::setText(const QString &text)
{
    m_open.back()->setValue(text);
}

void EZElementSink::endElement()
{
    // The element given to the constructor stays at the bottom, so a surplus end leaves back()
    // valid.
    if (m_open.size() > 1)
        m_open.pop_back();
}

// ---- EZXMLStreamWriter ---------------------------------------------------------------------------

struct EZXMLStreamWriter::Private
{
    struct Open
    {
        QString name;
        bool startTagOpen = true;  // its attributes may still change
        bool hasText = false;
        qint64 begin = 0;  // where its "<" stands
    };

    EZXML::Output out;
    int depth;  // of the elements written at the top
    bool pretty;
    bool nullForEmptyValues = true;
    qsizetype chunkSize;
    std::vector<Open> open;
    std::pair<qint64, qint64> lastRange{0, 0};
    // One list is enough for the whole stack: startElement() writes the parent's tag, which
    // empties the list, before it opens the child.
    QList<EZAttribute> attributes;  // of the innermost open element, until its start tag is written

    Private(EZXMLStreamWriter::Output output, int depth, bool pretty, qsizetype chunkSize)
        : out(output ? chunkSize + chunkSize / 4 : 4096, std::move(output))
        , depth(depth)
        , pretty(pretty)
        , chunkSize(chunkSize)
    {
    }

    // With depth 2 and three elements open, the innermost stands at level 4.
    int levelOfOpen() const { return depth + int(open.size()) - 1; }

    void indent(int level)
    {
        if (pretty)
            out.tabs(level);
    }

    void newLine()
    {
        if (pretty)
            out.literal("\n");
    }

    // Writes the start tag of the innermost open element, up to the point where its contents
    // begin: ">" and, when children follow, the line break.
    void closeStartTag(bool forChildren)
    {
        if (open.empty() || !open.back().startTagOpen)
            return;
        writeStartTagOpening();
        out.literal(">");
        if (forChildren)
            newLine();
    }

    void writeStartTagOpening()
    {
        Open &element = open.back();
        element.startTagOpen = false;
        indent(levelOfOpen());
        // Taken after the indentation, so that the range starts at the "<" and not at the tabs.
        element.begin = out.offset();
        out.literal("<");
        out.text(element.name, EZXML::kNameTable);
        for (const EZAttribute &attribute : std::as_const(attributes)) {
            out.literal(" ");
            out.text(attribute.name, EZXML::kNameTable);
            out.literal("=\"");
            out.value(attribute.value, EZXML::kAttributeTable, nullForEmptyValues);
            out.literal("\"");
        }
        attributes.clear();
    }

    // Between elements, so that a chunk never waits long for its output.
    void mayFlush() { out.flush(chunkSize); }
};

EZXMLStreamWriter::EZXMLStreamWriter(Output output, int depth, bool pretty, qsizetype chunkSize)
    : d(std::make_unique<Private>(std::move(output), depth, pretty, chunkSize))
{
}

EZXMLStreamWriter::~EZXMLStreamWriter() = default;

void EZXMLStreamWriter::writeHeader()
{
    // Written at once, ahead of a start tag still held back, so it has to come before the first
    // startElement().
    d->out.literal(EZElement::kHeaderLine);
}

void EZXMLStreamWriter::setNullForEmptyValues(bool null)
{
    // Also affects attributes already set on an element whose start tag is still held back, since
    // their values are written with the tag.
    d->nullForEmptyValues = null;
}

void EZXMLStreamWriter::startElement(const QString &name)
{
    d->closeStartTag(true);
    d->mayFlush();
    d->open.push_back({name});
}

void EZXMLStreamWriter::setAttribute(const QString &name, const QString &value)
{
    if (d->open.empty() || !d->open.back().startTagOpen)
        return;
    const QString stored = value.isNull() ? QStringLiteral("") : value;
    // A name set twice keeps its first place and takes the later value; XML allows a name only
    // once in a tag.
    for (EZAttribute &attribute : d->attributes) {
        if (attribute.name == name) {
            attribute.value = stored;
            return;
        }
    }
    d->attributes.append({name, stored});
}

void EZXMLStreamWriter::setText(const QString &text)
{
    // Only the first text counts, and none after a child: either one has already closed the start
    // tag.
    if (d->open.empty() || !d->open.back().startTagOpen)
        return;
    // No line break after the ">", as it would become part of the text.
    d->closeStartTag(false);
    d->open.back().hasText = true;
    d->out.value(text, EZXML::kTextTable, d->nullForEmptyValues);
}

void EZXMLStreamWriter::endElement()
{
    if (d->open.empty())
        return;
    Private::Open &element = d->open.back();
    if (element.startTagOpen) {
        d->writeStartTagOpening();
        d->pretty ? d->out.literal(" />") : d->out.literal("/>");
    } else {
        // After children the end tag stands on its own line; after text, indentation would be read
        // back as text.
        if (!element.hasText)
            d->indent(d->levelOfOpen());
        d->out.literal("</");
        d->out.text(element.name, EZXML::kNameTable);
        d->out.literal(">");
    }
    // Taken before the line break, so that the range ends just behind the ">": a compact "<a/>"
    // starting at byte 10 gives 10 to 14.
    d->lastRange = {element.begin, d->out.offset()};
    d->newLine();
    d->open.pop_back();
}

void EZXMLStreamWriter::beginRawElement()
{
    d->closeStartTag(true);
    d->mayFlush();
    // The raw element is not put on the stack, so its level is one below the innermost open
    // element: one tab for depth 0 with one element open.
    d->indent(d->depth + int(d->open.size()));
}

void EZXMLStreamWriter::appendRaw(QByteArrayView bytes)
{
    // Copied without escaping, so the bytes must already be XML in the encoding of the output. An
    // element may come in several pieces.
    d->out.literal(bytes.data(), bytes.size());
    d->mayFlush();
}

void EZXMLStreamWriter::endRawElement()
{
    d->newLine();
}

qint64 EZXMLStreamWriter::offset() const
{
    // Counts bytes already handed on, but not a start tag still held back.
    return d->out.offset();
}

std::pair<qint64, qint64> EZXMLStreamWriter::lastElementRange() const
{
    return d->lastRange;
}

bool EZXMLStreamWriter::finish()
{
    // Leaves open elements unclosed. Without an output nothing is handed on, the result is true
    // and the bytes wait for takeBytes().
    d->out.flush();
    return !d->out.failed();
}

QByteArray EZXMLStreamWriter::takeBytes()
{
    return d->out.take();
}
