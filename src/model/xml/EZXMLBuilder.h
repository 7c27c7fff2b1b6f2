// Builds an element tree from an XML text with expat: each start tag becomes an element with its
// attributes, character data is appended to the open element's text, and a text that breaks off
// leaves the elements started so far.
//
// Hostile input is bounded: no external entity or external DTD is ever read, entity expansion is
// capped (declarations and amplification), and so is nesting depth. Input beyond a limit fails
// the parse like any other error, with an "ERROR::" log line.
#pragma once

#include "EZElement.h"

#include <QString>

#include <functional>
#include <memory>

class EZXMLBuilder
{
public:
    // Deep enough for any outline a person keeps; shallow enough that the recursive writers and
    // readers of element trees stay far from the end of a thread's stack.
    static constexpr int kMaxDepth = 2048;
    // Internal entities a DTD may declare. Our formats declare none.
    static constexpr int kMaxEntityDeclarations = 256;

    // Which children of the root element to build, asked by name for each one. The others are
    // read past without building anything, though checked and counted against the limits like
    // the rest of the text, so the parse fails where it would have failed anyway.
    using RootChildFilter = std::function<bool(const QString &name)>;

    // What a reader of markup (rather than of our own files) asks for.
    struct Options
    {
        // Keep where the text stands among the child elements (EZElement::textRuns()).
        bool keepMixedContent = false;
        // The text of an entity that only an external DTD declares (which is never read), by
        // its name; an empty answer drops the reference. With a resolver, a reference to an
        // undeclared entity is no error even in a text without a document type declaration.
        // References inside attribute values are dropped.
        std::function<QString(const QString &name)> undeclaredEntity;
    };

    EZXMLBuilder();
    ~EZXMLBuilder();

    // Parses the UTF-8 bytes of one whole text. `encoding` overrides the text's own declaration
    // (null: take the declaration or byte-order mark, UTF-8 when there is none). True when the
    // text was well-formed and within the limits. Without a filter every element is built.
    bool parse(QByteArrayView data, const char *encoding = nullptr, const RootChildFilter &keepRootChild = {});
    bool parse(QByteArrayView data, const char *encoding, const Options &options);

    // The first element started (null when there was none), whether or not the parse succeeded.
    std::unique_ptr<EZElement> takeRootElement();
    QString errorString() const { return m_errorString; }
    // Whether the last parse was stopped at one of the limits above (or expat's cap on entity
    // expansion) rather than at a fault of the text: what it read then comes from hostile input.
    bool stoppedAtLimit() const { return m_stoppedAtLimit; }

private:
    struct Parse;
    bool run(Parse &parse, QByteArrayView data);

    std::unique_ptr<EZElement> m_rootElement;  // Owned.
    QString m_errorString;
    bool m_stoppedAtLimit = false;
};
