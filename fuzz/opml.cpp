// Fuzz target of the OPML reader: any bytes must be read without a crash, and whatever rows they
// give must write out as OPML that reads back cleanly into rows that write the very same text
// (one round trip: a line break in a value is written as a character reference, so the reader
// does not make it a blank).
// Cap: rows nested deeper than kMaxWrittenDepth levels are read, not written. Each level writes
// its own indentation, so one input near the reader's limit (1,024 levels) cost as much as
// hundreds of others; nesting is the same code at every level.
#include "model/document/DMDocumentInnerObjectOPML.h"
#include "model/document/DMDocumentOPML.h"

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

bool deeperThan(const KSTreeItem &row, int levels)
{
    if (levels == 0)
        return true;
    for (const KSTreeItemPtr &child : row.childItems()) {
        if (deeperThan(*child, levels - 1))
            return true;
    }
    return false;
}

QString written(const DMDocumentInnerObject &root)
{
    auto body = EZElement::elementWithName(QStringLiteral("body"));
    for (const KSTreeItemPtr &child : root.childItems())
        body->addChild(DMDocumentInnerObjectOPML::toElement(static_cast<const DMDocumentInnerObject &>(*child)));
    auto opml = EZElement::elementWithName(QStringLiteral("opml"));
    opml->addChild(std::move(body));
    return opml->prettyXML(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const DMDocumentOPML::OPMLContent content = DMDocumentOPML::contentWithOPMLData(bytes);
    if (!content.context || deeperThan(*content.context, kMaxWrittenDepth + 1))
        return 0;
    (void)DMDocumentInnerObjectOPML::opmlString(*content.context);

    const QString first = written(*content.context);
    const DMDocumentOPML::OPMLContent again = DMDocumentOPML::contentWithOPMLString(first);
    require(!again.error && again.context, "written rows do not read back");
    require(written(*again.context) == first, "written rows do not read back into the same rows");
    return 0;
}
