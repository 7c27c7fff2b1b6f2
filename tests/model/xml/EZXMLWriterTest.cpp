// The streaming writer against the element tree's written form, and the streaming reader of the
// item XML against the element reader, over a large generated outline: same bytes, same items.
#include "model/archive/KSDocumentInfoXML.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/tree/KSTreeSnapshot.h"
#include "model/xml/EZDocument.h"
#include "model/xml/EZXMLBuilder.h"
#include "model/xml/EZXMLWriter.h"
#include "model/xml/KSTreeItemXML.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The indented form written the plain way, one element at a time from the finished tree: what
// every file held before the writer streamed.
void writeReference(QByteArray &out, const EZElement &element, int depth)
{
    const auto encoded = [](const QString &text) {
        return text.isEmpty() ? QByteArray("(null)") : text.toUtf8();
    };
    out += QByteArray(depth, '\t') + '<' + element.name().toUtf8();
    for (const EZAttribute &attribute : element.attributes())
        out += ' ' + attribute.name.toUtf8() + "=\"" + encoded(EZElement::encodeAttributeValue(attribute.value)) + '"';
    if (element.childCount() > 0) {
        out += ">\n";
        for (qsizetype i = 0; i < element.childCount(); ++i)
            writeReference(out, *element.childAt(i), depth + 1);
        out += QByteArray(depth, '\t');
    } else if (element.hasValue()) {
        // Files write a carriage return as a reference, so that it reads back as itself.
        out += '>' + encoded(EZElement::encodeEntities(element.value()).replace(u'\r', u"&#13;"_s));
    } else {
        out += " />\n";
        return;
    }
    out += "</" + element.name().toUtf8() + ">\n";
}

// Texts that test the escaping and the slicing of long texts: every entity, the white space an
// attribute must keep, controls XML forbids, a surrogate pair, a lone surrogate, U+FFFE, empty
// texts, and a text longer than a slice with a pair across the slice boundary.
QString sampleText(QRandomGenerator &random)
{
    static const QStringList pieces = {u"plain"_s, u"a & b"_s, u"<tag>"_s, u"\"quoted\" 'single'"_s, u"tab\there"_s,
                                       u"line\nbreak\r\n"_s, QString(QChar(0x01)) + u"ctl"_s, u"\u00e9t\u00e9 \u4e2d"_s,
                                       QString::fromUcs4(U"\U0001F600"), QString(QChar(0xD800)) + u"lone"_s,
                                       QString(QChar(0xFFFE)), u"(null)"_s, QString(), u""_s};
    const quint32 pick = random.bounded(quint32(pieces.size() + 1));
    if (pick == quint32(pieces.size())) {
        // 65,535 units, then a pair whose high half ends the first slice.
        return QString(65535, u'x') + QString::fromUcs4(U"\U0001F600") + u"&end"_s;
    }
    return pieces[pick] + pieces[random.bounded(quint32(pieces.size()))];
}

// An outline of `count` rows at random depths with every value the rows write.
DMDocumentInnerObjectPtr generatedOutline(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    const DMDocumentInnerObjectPtr root = DMDocumentInnerObject::rootInnerObject();
    QList<DMDocumentInnerObjectPtr> rows{root};
    for (int i = 0; i < count; ++i) {
        const auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setTitle(i % 50 == 0 ? sampleText(random) : u"Row %1 & <%2>"_s.arg(i).arg(random.bounded(1000)));
        if (random.bounded(4) == 0)
            row->setNotes(sampleText(random));
        if (random.bounded(5) == 0)
            row->setColor(random.bounded(8));
        if (random.bounded(7) == 0)
            row->setFontStyle(LNFontStyleMask(random.bounded(4)));
        if (random.bounded(6) == 0)
            row->setCompletionState(DMCompletionState(random.bounded(3)));
        rows[random.bounded(quint32(rows.size()))]->addChild(row);
        rows << row;
    }
    return root;
}

QByteArray referenceBytes(const KSTreeItem &item)
{
    EZElement element(u"E"_s);
    KSTreeItemXML::saveSelfRecursive(item, &element, true);
    QByteArray out(EZElement::kHeaderLine);
    writeReference(out, element, 0);
    return out;
}

QByteArray streamedBytes(const std::function<void(EZXMLSink &)> &write)
{
    QByteArray out;
    // Small chunks, so that the hand-over between chunks runs thousands of times.
    EZXMLStreamWriter writer(
        [&out](const char *data, qsizetype size) {
            out.append(data, size);
            return true;
        },
        0, true, 4096);
    writer.writeHeader();
    writer.startElement(u"E"_s);
    write(writer);
    writer.endElement();
    EXPECT_TRUE(writer.finish());
    return out;
}

// The item the element below the text's root stands for, read with or without the streaming
// reader.
KSTreeItemPtr readBack(const QByteArray &text, bool streaming)
{
    EZXMLBuilder builder;
    const QByteArray wrapped = "<Root>" + text.sliced(text.indexOf("<E ")) + "</Root>";
    if (!builder.parse(wrapped, nullptr, {}, streaming ? KSTreeItemXML::itemClaim() : EZXMLBuilder::Claim()))
        return nullptr;
    const std::unique_ptr<EZElement> root = builder.takeRootElement();
    return root && root->childCount() == 1 ? KSTreeItemXML::loadProperty(root->childAt(0)).value<KSTreeItemPtr>()
                                           : nullptr;
}

}  // namespace

TEST(EZXMLWriterTest, ALargeOutlineStreamsInTheTreesBytesAndReadsBackTheSameEitherWay)
{
    const DMDocumentInnerObjectPtr outline = generatedOutline(5000, 50);
    const QByteArray expected = referenceBytes(*outline);
    ASSERT_GT(expected.size(), 500000);

    EXPECT_EQ(streamedBytes([&](EZXMLSink &sink) { KSTreeItemXML::writeSelf(*outline, sink, true); }), expected);
    EZElement element(u"E"_s);
    KSTreeItemXML::saveSelfRecursive(*outline, &element, true);
    EXPECT_EQ(element.prettyXMLData(), expected);

    // A frozen copy writes what the tree writes, and so does the tree it thaws into.
    std::shared_ptr<const KSTreeSnapshot> frozen = KSTreeSnapshot::make(*outline);
    EXPECT_EQ(frozen->count(), outline->allElementsArray().size());
    const KSTreeItemPtr thawed = frozen->thaw();
    EXPECT_TRUE(thawed->isEqual(*outline));
    EXPECT_EQ(referenceBytes(*thawed), expected);
    // The next frozen copies take the storage a freed one leaves or one readied for them, and
    // hold only their own tree.
    const DMDocumentInnerObjectPtr smaller = generatedOutline(4800, 51);
    const auto takesSpareStorage = [&smaller] {
        const KSTreeItemPtr thawedSmaller = KSTreeSnapshot::make(*smaller)->thaw();
        EXPECT_TRUE(thawedSmaller->isEqual(*smaller));
        EXPECT_EQ(referenceBytes(*thawedSmaller), referenceBytes(*smaller));
    };
    KSTreeSnapshot::releaseSpareStorage();
    frozen->prepareSpareStorage();
    takesSpareStorage();
    frozen.reset();
    takesSpareStorage();

    const KSTreeItemPtr streamed = readBack(expected, true);
    const KSTreeItemPtr built = readBack(expected, false);
    ASSERT_TRUE(streamed && built);
    EXPECT_TRUE(streamed->isEqual(*built));
    EXPECT_EQ(streamed->totalSubElementsCount(), outline->totalSubElementsCount());
    EXPECT_EQ(referenceBytes(*streamed), referenceBytes(*built));
}

TEST(EZXMLWriterTest, ADocumentWithFrozenRowsWritesTheBytesOfItsBuiltRows)
{
    DMDocumentsFactory factory;
    const auto document = std::dynamic_pointer_cast<DMDocument>(factory.createDocument());
    ASSERT_TRUE(document);
    document->setTitle(u"Frozen & <built>"_s);
    const DMDocumentInnerObjectPtr outline = generatedOutline(2000, 7);
    for (const KSTreeItemPtr &row : outline->childItems()) {
        outline->deleteChild(row);
        document->context()->addChild(row);
    }
    const auto written = [](const KSDocumentInfoPtr &node) {
        EZElement element(u"E"_s);
        KSDocumentInfoXML(node).saveSelfRecursive(&element, false);
        QByteArray out(EZElement::kHeaderLine);
        writeReference(out, element, 0);
        return out;
    };
    const QByteArray expected = written(document);

    // The save's copy keeps its rows frozen and writes them without building them.
    const auto copy = std::dynamic_pointer_cast<DMDocument>(document->copyDeep(true));
    ASSERT_TRUE(copy && copy->frozenHeldTree(DMDocument::contextKey()));
    EXPECT_EQ(streamedBytes([&](EZXMLSink &sink) { KSDocumentInfoXML(copy).writeSelf(sink, false); }), expected);
    EXPECT_TRUE(copy->frozenHeldTree(DMDocument::contextKey()));
    // Asked for, the rows are built, equal to the ones copied.
    ASSERT_TRUE(copy->context());
    EXPECT_FALSE(copy->frozenHeldTree(DMDocument::contextKey()));
    EXPECT_TRUE(copy->context()->isEqual(*document->context()));
    EXPECT_EQ(written(copy), expected);
}
