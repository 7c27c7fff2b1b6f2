/*
 * Turns XML text or bytes into an owned element tree and writes it back. Both factories run
 * through parse(), and the writers return an empty result when there is no root.
 */
#include "EZDocument.h"

#include "EZXMLBuilder.h"

EZDocument::EZDocument(std::unique_ptr<EZElement> rootElement)
    : m_rootElement(std::move(rootElement))
{
}

EZDocument EZDocument::documentWithXMLString(const QString &text)
{
    // The text is already decoded: its bytes are UTF-8 whatever its declaration says.
    return parse(text.toUtf8(), "UTF-8");
}

EZDocument EZDocument::documentWithXMLData(QByteArrayView data)
{
    return parse(data, nullptr);
}

EZDocument EZDocument::parse(QByteArrayView data, const char *encoding)
{
    EZXMLBuilder builder;
    EZDocument document;
    if (!builder.parse(data, encoding))
        document.m_errorString = builder.errorString();
    // The root is taken after a failed parse too, so callers must look at the error and not at the
    // root alone.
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
