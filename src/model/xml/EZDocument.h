// An XML text as an element tree: the root element, read from a text or wrapped around an
// element built in code, and written back in the indented form of EZElement.
#pragma once

#include "EZElement.h"
#include "EZXMLBuilder.h"

#include <QByteArray>
#include <QString>

#include <memory>

class EZDocument
{
public:
    EZDocument() = default;
    explicit EZDocument(std::unique_ptr<EZElement> rootElement);

    // A text that breaks off or is not well-formed gives the elements started before the fault;
    // a text without any element gives a document without root.
    static EZDocument documentWithXMLString(const QString &text);
    // The bytes of a file: UTF-8 unless the text declares another encoding expat knows.
    static EZDocument documentWithXMLData(QByteArrayView data);
    // The UTF-8 bytes of a text, read as UTF-8 whatever the text declares (as a decoded text
    // is), building only the root's children that the filter keeps (all without one).
    static EZDocument documentWithUTF8Data(QByteArrayView data,
                                           const EZXMLBuilder::RootChildFilter &keepRootChild = {});
    // A text read with the reader's options (markup from elsewhere: mixed content, entities).
    static EZDocument documentFromXml(const QString &text, const EZXMLBuilder::Options &options);

    // What a builder read: its root, and its error when the parse failed.
    static EZDocument documentFromBuilder(EZXMLBuilder &builder, bool parsed);

    EZElement *rootElement() const { return m_rootElement.get(); }
    std::unique_ptr<EZElement> takeRootElement() { return std::move(m_rootElement); }

    // Whether the text read was damaged or beyond the parser's limits, and why.
    bool hasParseError() const { return !m_errorString.isEmpty(); }
    QString errorString() const { return m_errorString; }
    // Whether the parse was refused at one of the parser's limits (nesting, entity declarations,
    // entity expansion): the elements kept then hold what hostile input made of them.
    bool stoppedAtLimit() const { return m_stoppedAtLimit; }

    // The root's indented form with the header line; null without a root.
    QString prettyXML() const;
    QByteArray prettyXMLData() const;
    // The header line and the root's compact form; null without a root.
    QString xml() const;

private:
    static EZDocument parse(QByteArrayView data, const char *encoding,
                            const EZXMLBuilder::RootChildFilter &keepRootChild = {});

    std::unique_ptr<EZElement> m_rootElement;  // Owned.
    QString m_errorString;
    bool m_stoppedAtLimit = false;
};
