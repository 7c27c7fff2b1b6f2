// Builds an element tree from an XML text with expat: each start tag becomes an element with its
// attributes, character data is appended to the open element's text, and a text that breaks off
// leaves the elements started so far.
//
// Hostile input is bounded: no external entity or external DTD is ever read, entity expansion is
// capped (declarations and amplification), and so is nesting depth. Input beyond a limit fails
// the parse like any other error, with an "ERROR::" log line.
//
// A reader of a form may claim subtrees: the elements inside a claimed element go to it instead of
// into the tree (it may still have some of them built as elements), and what it makes of them
// stands in the tree in the claimed element's place.
#pragma once

#include "EZElement.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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


    // Texts made into strings, the short ones (which repeat all over a file) shared.
    class Strings
    {
    public:
        virtual ~Strings() = default;
        virtual QString text(std::string_view utf8) = 0;
    };

    // The attributes of a start tag, as UTF-8 pairs.
    class Attributes
    {
    public:
        Attributes(const char *const *pairs, Strings &strings) : m_pairs(pairs), m_strings(strings) {}
        // The value of the attribute of that name; null when there is none.
        QString value(std::string_view name) const;
        // The same as its UTF-8 bytes, without making a string; none when there is none.
        std::optional<std::string_view> utf8Value(std::string_view name) const;
        // Every attribute, in the order of the tag.
        QList<EZAttribute> all() const;

    private:
        const char *const *m_pairs;
        Strings &m_strings;
    };

    // Takes the contents of one claimed element.
    class SubtreeReader
    {
    public:
        virtual ~SubtreeReader() = default;
        // An element inside the claimed one (or inside one taken before), its name as UTF-8: true
        // takes it, and its contents come here too; false has it built as an element and given to
        // element() when it ends.
        virtual bool startElement(std::string_view name, const Attributes &attributes) = 0;
        // Text of the claimed element or of the innermost element taken, in pieces.
        virtual void characters(std::string_view text) = 0;
        // The innermost element taken ends.
        virtual void endElement() = 0;
        virtual void element(std::unique_ptr<EZElement> element) = 0;
        // Whether text directly inside an element of that name (UTF-8) is of no use to the reader
        // wherever it stands, also in the elements it has built. A claim read aside drops such text
        // on the parse's thread, before it crosses to the reader's: this is asked there, while the
        // reader runs, so the answer may depend on the name alone.
        virtual bool ignoresTextOf(std::string_view name) const
        {
            Q_UNUSED(name);
            return false;
        }
        // The claimed element ends: what stands in the tree for it.
        virtual std::unique_ptr<EZElement> finish() = 0;
    };
    // Asked for every element below the root that would be built: a reader that claims it, or
    // none to build it. The strings serve the reader for as long as the parse lasts.
    using Claim = std::function<std::unique_ptr<SubtreeReader>(const QString &name, const Attributes &attributes,
                                                               Strings &strings)>;

    EZXMLBuilder();
    ~EZXMLBuilder();

    // Parses the UTF-8 bytes of one whole text. `encoding` overrides the text's own declaration
    // (null: take the declaration or byte-order mark, UTF-8 when there is none). True when the
    // text was well-formed and within the limits. Without a filter every element is built.
    bool parse(QByteArrayView data, const char *encoding = nullptr, const RootChildFilter &keepRootChild = {},
               const Claim &claim = {});
    bool parse(QByteArrayView data, const char *encoding, const Options &options);
    // The same for a file, read from its start in slices of 64 KiB; nothing of it is kept but
    // what is built. An empty file gives no root and no error.
    bool parseFile(int fd, const char *encoding = nullptr, const RootChildFilter &keepRootChild = {},
                   const Claim &claim = {});

    // How a parse of a UTF-8 file goes besides: stopped as soon as shouldStop, asked before each
    // slice, answers true (the parse then fails as stopped), and told how many bytes of the file it
    // has read. The first root child named skippedRootChild is read past without being tokenized:
    // at skippedRange when the caller knows where it stands (the element's first "<" to the ">"
    // that ends it; its bytes are not even read), otherwise found by a scan of its bytes for its
    // end tag. Its range is among rootChildRanges(), though nothing checked that its bytes are
    // well-formed. A text the scan cannot read past (a comment, CDATA, a processing instruction or
    // a document type declaration) is parsed whole instead, and so is one where the given range
    // turns out not to hold the child.
    struct FileReading
    {
        // Claimed elements are read on a helper thread while expat goes on through the text: for a
        // large text, on a machine with a core to spare.
        bool claimsAside = false;
        std::function<bool()> shouldStop;
        std::function<void(qint64 bytesRead)> progress;
        QString skippedRootChild;
        std::optional<std::pair<qint64, qint64>> skippedRange;
    };
    bool parseFile(int fd, const char *encoding, const RootChildFilter &keepRootChild, const Claim &claim,
                   const FileReading &reading);
    // Whether the last parse read past a root child without tokenizing it.
    bool skippedRootChild() const { return m_skipped; }
    // The same for `length` bytes of a file from `offset` (which the descriptor's position does
    // not follow): one element a file holds, as a text of its own. The parse fails as soon as
    // shouldStop, asked before each slice, answers true.
    bool parseFileRange(int fd, qint64 offset, qint64 length, const char *encoding = nullptr,
                        const Claim &claim = {}, const std::function<bool()> &shouldStop = {});
    // The same parse of a range, but one that gives way instead of failing: when shouldStop answers
    // true it returns Paused and keeps the parser's state and what it built, and the next call
    // (with the same file, range and claim) goes on from the slice where it stopped.
    enum class RangeParse { Done, Failed, Paused };
    RangeParse parseFileRangeResumably(int fd, qint64 offset, qint64 length, const char *encoding,
                                       const Claim &claim, const std::function<bool()> &shouldStop);

    // Where a child of the root stood in the text of the last parse: from its "<" to the ">"
    // that ends it, in bytes from the start of the text.
    struct ElementRange
    {
        QString name;
        qint64 begin = 0;
        qint64 end = 0;
    };
    // Every child of the root that ended, built or not, in the order of the text.
    const std::vector<ElementRange> &rootChildRanges() const { return m_rootChildRanges; }

    // The first element started (null when there was none), whether or not the parse succeeded.
    std::unique_ptr<EZElement> takeRootElement();
    QString errorString() const { return m_errorString; }
    // Whether the last parse was stopped at one of the limits above (or expat's cap on entity
    // expansion) rather than at a fault of the text: what it read then comes from hostile input.
    bool stoppedAtLimit() const { return m_stoppedAtLimit; }

private:
    struct Parse;
    using Read = std::function<qint64(void *buffer, qint64 size)>;
    bool run(Parse &parse, QByteArrayView data);
    // Feeds the bytes that read() gives, slice by slice, until it gives none, and finishes.
    bool runFile(Parse &parse, const Read &read);
    // The feeding alone: false when expat stopped (at an error, or where it was told to).
    // emptyIsNoText: a read that gives nothing at all is a text without root, not an error.
    bool feed(Parse &parse, const Read &read, bool emptyIsNoText, bool *wasEmpty = nullptr);
    bool finishParse(Parse &parse, bool ok);
    // The parse of parseFile(…, reading) with its skip; none when the child could not be skipped
    // and the file is to be parsed whole.
    std::optional<bool> parseFileSkipping(int fd, const RootChildFilter &keepRootChild, const Claim &claim,
                                          const FileReading &reading);

    std::unique_ptr<EZElement> m_rootElement;  // Owned.
    // A range parse that gave way, with the claim its parse points to and how far it has read.
    std::unique_ptr<Parse> m_paused;
    Claim m_pausedClaim;
    qint64 m_pausedDone = 0;
    std::vector<ElementRange> m_rootChildRanges;
    QString m_errorString;
    bool m_stoppedAtLimit = false;
    bool m_skipped = false;
};
