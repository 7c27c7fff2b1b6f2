// Fuzz target of the XML element tree: any bytes must parse without a crash, and whatever tree
// they give must write out a text that reads back cleanly and settles after one more round
// (attribute whitespace and line ends are normalised by the first read).
#include "model/EZDocument.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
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
