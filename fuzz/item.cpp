// Fuzz target of the item XML reader: any text read into an item of the class its root names
// (a titled item when it names none) must load without a crash, and what the item then writes
// must read back cleanly and settle: from the second round on, reading gives an equal item that
// writes the very same text. (The first round may still change values: a titled item's setter,
// for one, makes a trailing tab a space that the next round trims.)
// Cap: texts nested deeper than kMaxWrittenDepth elements are loaded, not written. The indentation
// of the written form grows with the square of the depth, so one input of some hundred nested rows
// cost as much as a thousand others; nesting is the same code at every level.
#include "ElementDepth.h"
#include "model/xml/EZDocument.h"
#include "model/tree/KSTreeItemClassRegistry.h"
#include "model/tree/KSTreeItemWithTitle.h"
#include "model/xml/KSTreeItemXML.h"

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

KSTreeItemPtr load(const EZElement &root)
{
    const KSTreeItemPtr item = KSTreeItemClassRegistry::instance().createItem(
        root.valueForAttributeNamed(QStringLiteral("className")), KSTreeItemWithTitle::staticClassInfo());
    KSTreeItemXML::loadSelf(*item, &root);
    return item;
}

QByteArray write(const KSTreeItem &item)
{
    EZElement element(QStringLiteral("Properties"));
    KSTreeItemXML::saveSelfRecursive(item, &element, true);
    return element.prettyXMLData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const EZDocument document =
        EZDocument::documentWithXMLData(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document.rootElement())
        return 0;
    KSTreeItemPtr item = load(*document.rootElement());
    if (elementDeeperThan(*document.rootElement(), kMaxWrittenDepth))
        return 0;
    QByteArray text = write(*item);
    for (int round = 1; round <= 2; ++round) {
        const EZDocument again = EZDocument::documentWithXMLData(text);
        require(!again.hasParseError() && again.rootElement(), "written item does not read back");
        const KSTreeItemPtr next = load(*again.rootElement());
        const QByteArray nextText = write(*next);
        require(round == 1 || (next->isEqual(*item) && nextText == text), "item does not settle");
        item = next;
        text = nextText;
    }
    return 0;
}
