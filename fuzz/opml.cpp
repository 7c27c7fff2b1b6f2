// Fuzz target of the OPML reader: any bytes must be read without a crash, and whatever rows they
// give must write out as OPML that reads back cleanly and settles after one more round (line
// breaks in values turn into blanks on the first, as attribute values are normalised).
#include "model/document/DMDocumentInnerObjectOPML.h"
#include "model/document/DMDocumentOPML.h"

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
    if (!content.context)
        return 0;
    (void)DMDocumentInnerObjectOPML::opmlString(*content.context);

    const DMDocumentOPML::OPMLContent again = DMDocumentOPML::contentWithOPMLString(written(*content.context));
    require(!again.error && again.context, "written rows do not read back");
    const QString second = written(*again.context);
    const DMDocumentOPML::OPMLContent third = DMDocumentOPML::contentWithOPMLString(second);
    require(!third.error && third.context, "rewritten rows do not read back");
    require(written(*third.context) == second, "written rows do not settle");
    return 0;
}
