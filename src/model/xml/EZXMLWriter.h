// Writing XML element by element. Code that writes a form (the item XML, the file envelope) talks
// to an EZXMLSink; one sink builds an element tree, the other writes the element tree's indented
// form straight to bytes, so that a large document reaches its file without a tree in between and
// in the very bytes the tree would have given.
#pragma once

#include "EZElement.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class EZXMLSink
{
public:
    virtual ~EZXMLSink() = default;

    virtual void startElement(const QString &name) = 0;
    // On the element just started, before its text and children; a second value for one name
    // replaces the first, which keeps its place.
    virtual void setAttribute(const QString &name, const QString &value) = 0;
    // The element's whole text (a null text still gives a present, empty one). An element gets a
    // text or children, never both.
    virtual void setText(const QString &text) = 0;
    virtual void endElement() = 0;

    // An element holding only a text.
    void writeTextElement(const QString &name, const QString &text);
    // Everything below `element` (its attributes, text and children) as if written here, into the
    // element that is open.
    void writeContentsOf(const EZElement &element);
    // The element and its subtree.
    void writeElement(const EZElement &element);
};

// Builds the elements written into an element that the caller holds, which counts as open.
class EZElementSink : public EZXMLSink
{
public:
    explicit EZElementSink(EZElement &element);

    void startElement(const QString &name) override;
    void setAttribute(const QString &name, const QString &value) override;
    void setText(const QString &text) override;
    void endElement() override;

private:
    std::vector<EZElement *> m_open;  // Not owned; the first is the caller's element.
};

// The indented form of EZElement::prettyXMLData (or the compact form of EZElement::xml), made as
// the elements come and handed to the output in chunks of about chunkSize bytes.
class EZXMLStreamWriter : public EZXMLSink
{
public:
    // Takes each chunk; false stops the writing, and finish() then answers false.
    using Output = std::function<bool(const char *data, qsizetype size)>;

    // Elements written first stand at `depth` tabs. Without an output the bytes are kept, for
    // takeBytes().
    explicit EZXMLStreamWriter(Output output, int depth = 0, bool pretty = true, qsizetype chunkSize = 1 << 20);
    ~EZXMLStreamWriter() override;

    // The header line of every indented text.
    void writeHeader();
    // Whether an empty text or attribute value is written "(null)", as the program's own files
    // hold it (the default), or left empty, as other programs' readers expect.
    void setNullForEmptyValues(bool null);

    void startElement(const QString &name) override;
    void setAttribute(const QString &name, const QString &value) override;
    void setText(const QString &text) override;
    void endElement() override;

    // A child of the open element given as its finished bytes (an element as a file holds it):
    // begin puts the line's indentation, append the bytes (in as many pieces as wanted), end the
    // line break.
    void beginRawElement();
    void appendRaw(QByteArrayView bytes);
    void endRawElement();

    // Bytes made so far, handed on or not.
    qint64 offset() const;
    // Where the element ended last stands among them: from its "<" to the ">" that closes it.
    std::pair<qint64, qint64> lastElementRange() const;
    // Hands on what is left; false when the output refused a chunk.
    bool finish();
    // Everything written, when there is no output.
    QByteArray takeBytes();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
