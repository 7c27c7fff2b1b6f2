/*
 * Reads a text into an element tree through a builder that lives for one call, and writes the tree
 * back through its root element. The reading functions differ in the encoding and options they
 * give the builder, then meet in documentFromBuilder, which moves the root out of it.
 */
#include "EZDocument.h"

EZDocument::EZDocument(std::unique_ptr<EZElement> rootElement)
    : m_rootElement(std::move(rootElement))
{
}

EZDocument EZDocument::documentWithXMLString(const QString &text)
{
    // The text is already decoded: its bytes are UTF-8 whatever its declaration says.
    return documentWithUTF8Data(text.toUtf8());
}

EZDocument EZDocument::documentWithUTF8Data(QByteArrayView data, const EZXMLBuilder::RootChildFilter &keepRootChild)
{
    return parse(data, "UTF-8", keepRootChild);
}

EZDocument EZDocument::documentFromXml(const QString &text, const EZXMLBuilder::Options &options)
{
    EZXMLBuilder builder;
    const bool ok = builder.parse(text.toUtf8(), "UTF-8", options);
    return documentFromBuilder(builder, ok);
}

EZDocument EZDocument::documentWithXMLData(QByteArrayView data)
{
    // No encoding is named, so expat goes by the text's own declaration; "UTF-8" in the other
    // calls overrides it.
    return parse(data, nullptr);
}

EZDocument EZDocument::parse(QByteArrayView data, const char *encoding,
                             const EZXMLBuilder::RootChildFilter &keepRootChild)
{
    EZXMLBuilder builder;
    const bool parsed = builder.parse(data, encoding, keepRootChild);
    return documentFromBuilder(builder, parsed);
}

EZDocument EZDocument::documentFromBuilder(EZXMLBuilder &builder, bool parsed)
{
    EZDocument document;
    // The error is copied only on failure, but the root is taken either way, so a damaged text can
    // give both a partial tree and an error.
    if (!parsed) {
        document.m_errorString = builder.errorString();
        document.m_stoppedAtLimit = builder.stoppedAtLimit();
    }
    document.m_rootElement = builder.takeRootElement();
    return document;
}

QString EZDocument::prettyXML() const
{
    return m_rootElement ? m_rootElement->prettyXML(0) : QString();
}

QByteArray EZDocument::prettyXMLData() const
{
    return m_rootElement ? m_rootElement->prettyXMLData(0) : QByteArray();
}

QString EZDocument::xml() const
{
    return m_rootElement ? QLatin1String(EZElement::kHeaderLine) + m_rootElement->xml() : QString();
}
