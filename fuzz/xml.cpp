// Fuzz target of the XML element tree: any bytes must parse without a crash, and whatever tree
// they give must write out a text that reads back cleanly and settles after one more round
// (attribute whitespace and line ends are normalised by the first read). A read that builds only
// some of the root's children must give the full tree less the others, with the same error.
#include "model/xml/EZDocument.h"

#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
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
    checkFilteredRead(bytes);
    const EZDocument document = EZDocument::documentWithXMLData(bytes);
    if (!document.rootElement())
        return 0;
    (void)document.xml();

    const QByteArray first = document.prettyXMLData();
    const EZDocument second = EZDocument::documentWithXMLData(first);
    require(!second.hasParseError(), "written text does not read back");
    const QByteArray secondText = second.prettyXMLData();
    const EZDocument third = EZDocument::documentWithXMLData(secondText);
    require(!third.hasParseError(), "rewritten text does not read back");
    require(third.prettyXMLData() == secondText, "written text does not settle");

    // The already-decoded path takes the same text.
    (void)EZDocument::documentWithXMLString(QString::fromUtf8(bytes));
    return 0;
}
