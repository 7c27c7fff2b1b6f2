// Element tree benchmark: writes a document-shaped file of 100,000 nested rows, then reads it
// back into an element tree and compares that with a bare expat pass over the same bytes. Then a
// document of 100,000 rows written as a save writes it: from the copy a save takes (its rows
// frozen), through the stream writer, to bytes that go nowhere.
// Build it optimised (a Release build directory) for meaningful figures.
#include "SyntheticOutline.h"

#include "model/archive/KSDocumentInfoXML.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/xml/EZDocument.h"
#include "model/xml/EZXMLWriter.h"
#include "model/tree/KSTreeItemWithTitle.h"
#include "model/xml/KSTreeItemXML.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <expat.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int kRows = 100000;
constexpr int kFanOut = 10;
constexpr int kMaxLevel = 5;
constexpr int kRuns = 5;

// Class names are per-class constants in the item writer: shared, not made per value.
const QString kBoolean = QStringLiteral("__NSCFBoolean");
const QString kNumber = QStringLiteral("__NSCFNumber");
const QString kString = QStringLiteral("__NSCFString");

void addValue(EZElement &item, const char *key, const QString &className, const QString &text)
{
    auto value = EZElement::elementWithNameAndValue(QLatin1String(key), text);
    value->addAttribute(QStringLiteral("className"), className);
    item.addChild(std::move(value));
}

// One outline row as the item XML writes it, with its children below it.
void fillRow(EZElement &item, int level, int &rowsLeft)
{
    const int number = kRows - rowsLeft;
    item.addAttribute(QStringLiteral("className"), QStringLiteral("DMDocumentInnerObject"));
    addValue(item, "isExpanded", kBoolean, QString::number(number % 3 != 0));
    addValue(item, "isGroup", kBoolean, QStringLiteral("1"));
    addValue(item, "title", kString, QStringLiteral("Row %1 of the synthetic outline & <friends>").arg(number));
    addValue(item, "completionState", kNumber, QString::number(number % 2 * 3));
    addValue(item, "textColorIndex", kNumber, QString::number(number % 7));
    addValue(item, "fontStyle", kNumber, QString::number(number % 16));
    addValue(item, "notes", kString, number % 10 == 0 ? QStringLiteral("A note on row %1,\nwith a second line.").arg(number) : QString());
    item.addChild(EZElement::elementWithNameAndValue(QStringLiteral("ID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    EZElement *ids = item.addChild(EZElement::elementWithName(QStringLiteral("ChildItems")));
    if (level == kMaxLevel)
        return;
    for (int i = 0; i < kFanOut && rowsLeft > 0; ++i) {
        --rowsLeft;
        auto child = EZElement::elementWithName(QStringLiteral("ChildItem"));
        fillRow(*child, level + 1, rowsLeft);
        ids->addChild(EZElement::elementWithNameAndValue(QStringLiteral("ID"), child->firstChildElementNamed("ID")->value()));
        item.addChild(std::move(child));
    }
}

std::unique_ptr<EZElement> makeDocument()
{
    auto root = EZElement::elementWithAttributes(QStringLiteral("Document"), {{"version", "2.0"}});
    root->addChild(EZElement::elementWithNameAndValue(QStringLiteral("VersionNumber"), QStringLiteral("12")));
    root->addChild(EZElement::elementWithNameAndValue(QStringLiteral("Modified"), QStringLiteral("1")));
    root->addChild(EZElement::elementWithNameAndValue(QStringLiteral("Ext"), QString()));
    EZElement *properties = root->addChild(EZElement::elementWithAttributes(QStringLiteral("Properties"), {{"className", "DMDocument"}}));
    addValue(*properties, "title", kString, QStringLiteral("Benchmark"));
    auto context = EZElement::elementWithName(QStringLiteral("context"));
    int rowsLeft = kRows;
    fillRow(*context, 0, rowsLeft);
    context->updateAttribute(QStringLiteral("className"), QStringLiteral("DMDocumentInnerObject"));
    properties->addChild(std::move(context));
    properties->addChild(EZElement::elementWithNameAndValue(QStringLiteral("ID"), QStringLiteral("B0000000-0000-0000-0000-000000000000")));
    properties->addChild(EZElement::elementWithName(QStringLiteral("ChildItems")));
    return root;
}

// The fastest of a few runs, in milliseconds.
double bestOf(const std::function<void()> &run)
{
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// The fastest of a few runs of make(), in milliseconds; what it makes is torn down after its
// timer has stopped, so that building alone is measured.
template<typename Make>
double bestBuild(Make make)
{
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto built = make();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// The same outline as titled tree items.
void addItemRows(KSTreeItem &parent, int level, int &rowsLeft)
{
    for (int i = 0; i < kFanOut && rowsLeft > 0 && level < kMaxLevel; ++i) {
        --rowsLeft;
        auto row = KSTreeItemWithTitle::itemWithTitle(QStringLiteral("Row %1 of the synthetic outline").arg(rowsLeft));
        row->setIsGroup(true);
        addItemRows(*row, level + 1, rowsLeft);
        parent.addChild(row);
    }
}

// expat with handlers that only count: the floor for any tree built from its events.
qint64 bareExpatPass(const QByteArray &bytes)
{
    qint64 events = 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &events);
    XML_SetElementHandler(
        parser, [](void *events, const XML_Char *, const XML_Char **) { ++*static_cast<qint64 *>(events); },
        [](void *events, const XML_Char *) { ++*static_cast<qint64 *>(events); });
    XML_SetCharacterDataHandler(parser, [](void *events, const XML_Char *, int) { ++*static_cast<qint64 *>(events); });
    if (XML_Parse(parser, bytes.constData(), int(bytes.size()), true) != XML_STATUS_OK)
        std::fprintf(stderr, "bare pass failed: %s\n", XML_ErrorString(XML_GetErrorCode(parser)));
    XML_ParserFree(parser);
    return events;
}

}  // namespace

int main()
{
#if !defined(__OPTIMIZE__)
    std::printf("warning: built without optimisation; build in a Release directory for real figures\n");
#endif
    const std::unique_ptr<EZElement> document = makeDocument();

    QByteArray bytes;
    const double writeMs = bestOf([&] { bytes = document->prettyXMLData(); });

    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("document")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return 1;
    }
    file.close();
    file.open(QIODevice::ReadOnly);
    const QByteArray read = file.readAll();

    qint64 events = 0;
    const double bareMs = bestOf([&] { events = bareExpatPass(read); });
    const double parseMs = bestBuild([&] { return EZDocument::documentWithXMLData(read); });
    const bool sameBytes = EZDocument::documentWithXMLData(read).prettyXMLData() == read;

    const double megabytes = read.size() / 1e6;
    std::printf("rows: %d, file: %.1f MB, expat events: %lld, rewrite identical: %s\n", kRows, megabytes,
                static_cast<long long>(events), sameBytes ? "yes" : "NO");
    std::printf("element tree: %8.1f ms\n", parseMs);
    std::printf("bare expat:   %8.1f ms\n", bareMs);
    std::printf("ratio:        %8.2f (goal <= 2.5)\n", parseMs / bareMs);
    std::printf("write:        %8.1f ms, %.0f MB/s (goal >= 300)\n", writeMs, megabytes / (writeMs / 1000));

    // The item XML on top: tree items to elements and back.
    const auto items = KSTreeItemWithTitle::itemWithTitle(QStringLiteral("Benchmark"));
    items->setIsGroup(true);
    int rowsLeft = kRows;
    while (rowsLeft > 0)
        addItemRows(*items, 0, rowsLeft);
    auto itemElement = std::make_unique<EZElement>(QStringLiteral("Properties"));
    const double itemWriteMs = bestBuild([&] {
        auto element = std::make_unique<EZElement>(QStringLiteral("Properties"));
        KSTreeItemXML::saveSelfRecursive(*items, element.get(), true);
        std::swap(element, itemElement);
        return element;
    });
    const double itemReadMs = bestBuild([&] {
        const auto loaded = KSTreeItemWithTitle::create<KSTreeItemWithTitle>();
        KSTreeItemXML::loadSelf(*loaded, itemElement.get());
        return loaded;
    });
    std::printf("item XML:     %8.1f ms items to elements, %.1f ms elements to items (%d rows)\n", itemWriteMs,
                itemReadMs, kRows);

    // A save's writing: the document as the save copies it, written to bytes.
    const auto doc = std::dynamic_pointer_cast<DMDocument>(DMDocumentsFactory().createDocument());
    int outlineRows = kRows;
    SyntheticOutline::addRows(doc->context(), outlineRows);
    doc->setModified(true);
    const auto copy = std::dynamic_pointer_cast<KSDocumentInfo>(doc->copyDeepWithContentForModified());
    qint64 written = 0;
    const double saveWriteMs = bestOf([&] {
        written = 0;
        EZXMLStreamWriter writer([&written](const char *, qsizetype size) {
            written += size;
            return true;
        });
        writer.writeHeader();
        writer.startElement(QStringLiteral("Document"));
        KSDocumentInfoXML(copy).writeSelf(writer, false);
        writer.endElement();
        writer.finish();
    });
    std::printf("save write:   %8.1f ms, %.0f MB/s (goal >= 300; %.1f MB of %d rows)\n", saveWriteMs,
                written / 1e6 / (saveWriteMs / 1000), written / 1e6, kRows);
    return 0;
}
