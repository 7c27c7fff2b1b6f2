// Fuzz target of the XML element tree. Any bytes must parse without a crash. The tree they give
// must write out a text that reads back cleanly into a tree that writes the very same text. And a
// read that builds only some of the root's children (on the path of already-decoded text) must
// give the full tree less the others, with the same error.
// Cap: trees nested deeper than kMaxWrittenDepth levels are read and filtered, not written. The
// indentation of the written form grows with the square of the depth, so one input near the
// parser's own limit (2,048 levels) cost as much as a thousand others; nesting is the same code
// at every level, so the cap loses nothing the writer could do differently.
#include "ElementDepth.h"
#include "model/xml/EZDocument.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMaxWrittenDepth = 64;

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

void checkRoundTrip(const EZDocument &document)
{
    const QByteArray first = document.prettyXMLData();
    const EZDocument again = EZDocument::documentWithXMLData(first);
    require(!again.hasParseError(), "written text does not read back");
    require(again.prettyXMLData() == first, "written text does not read back into the same tree");
}

// Builds every root child with a name of odd length, and compares with the full read.
void checkFilteredRead(QByteArrayView bytes)
{
    const auto keep = [](const QString &name) { return name.size() % 2 == 1; };
    const EZDocument full = EZDocument::documentWithUTF8Data(bytes);
    const EZDocument filtered = EZDocument::documentWithUTF8Data(bytes, keep);
    require(filtered.errorString() == full.errorString(), "filtered read fails elsewhere");
    require(!filtered.rootElement() == !full.rootElement(), "filtered read differs in its root");
    EZElement *root = full.rootElement();
    if (!root)
        return;
    for (EZElement *child : root->childElements()) {
        if (!keep(child->name()))
            root->removeChild(child);
    }
    require(filtered.xml() == full.xml() && filtered.rootElement()->value() == root->value(),
            "filtered read differs from the full read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const EZDocument document = EZDocument::documentWithXMLData(bytes);
    if (document.rootElement() && !elementDeeperThan(*document.rootElement(), kMaxWrittenDepth))
        checkRoundTrip(document);
    checkFilteredRead(bytes);
    return 0;
}
