/*
 * Pins the element tree and its written forms, indented and compact, together with the texts a
 * file can hold. Trees are built with the static makers, which give an owning pointer; addChild
 * takes that over and returns a plain pointer for further use. On its way out a text loses the
 * units XML cannot hold and has its special characters escaped, and several tests then parse the
 * result to see what comes back. An empty value and an absent one are kept apart: the first is
 * written as (null), the second closes the tag at once.
 */
#include "model/xml/EZDocument.h"
#include "model/xml/EZElement.h"
#include "model/xml/EZXMLOutput.h"

#include <gtest/gtest.h>

namespace {

// Gives a marker where there is no root, so a parse that fails shows up as a wrong value rather
// than a null dereference.
QString parsedValue(const QString &xml)
{
    const EZDocument document = EZDocument::documentWithXMLString(xml);
    return document.rootElement() ? document.rootElement()->value() : QStringLiteral("<no root>");
}

}  // namespace

TEST(EZElementTest, WritesTheIndentedFormByteForByteAndReadsItBack)
{
    auto root = EZElement::elementWithName(QStringLiteral("root"));
    root->addAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    root->addChild(EZElement::elementWithNameAndValue(QStringLiteral("row"), QStringLiteral("one < two")));
    // A null value still counts as a value and is written as (null), while the row on the next
    // line, made without one, closes itself.
    root->addChild(EZElement::elementWithNameAndValue(QStringLiteral("row"), QString()));
    root->addChild(EZElement::elementWithName(QStringLiteral("row")));
    EZElement *group = root->addChild(EZElement::elementWithName(QStringLiteral("group")));
    group->addChild(EZElement::elementWithAttributes(QStringLiteral("row"), {{"n", "1"}}));

    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                "<root version=\"2.0\">\n"
                                "\t<row>one &lt; two</row>\n"
                                "\t<row>(null)</row>\n"
                                "\t<row />\n"
                                "\t<group>\n"
                                "\t\t<row n=\"1\" />\n"
                                "\t</group>\n"
                                "</root>\n";
    const EZDocument document(std::move(root));
    EXPECT_EQ(document.prettyXMLData(), expected);
    EXPECT_EQ(document.prettyXML(), QString::fromUtf8(expected));

    const EZDocument read = EZDocument::documentWithXMLData(expected);
    ASSERT_FALSE(read.hasParseError());
    EXPECT_EQ(read.prettyXMLData(), expected);
    EZElement *rows = read.rootElement();
    EXPECT_EQ(rows->childAt(0)->value(), "one < two");
    // The group is the fourth child, index 3, after the three rows; parsing sets the parent links
    // that adding by hand leaves empty.
    EXPECT_EQ(rows->childAt(3)->firstChildElement()->valueForAttributeNamed("n"), "1");
    EXPECT_EQ(rows->childAt(3)->firstChildElement()->parent(), rows->childAt(3));
}

TEST(EZElementTest, CompactFormAndDepth)
{
    auto root = EZElement::elementWithAttributes(QStringLiteral("a"), {{"k", "v"}});
    root->addChild(EZElement::elementWithName(QStringLiteral("b")));
    root->addChild(EZElement::elementWithNameAndValue(QStringLiteral("c"), QStringLiteral("x")));
    EXPECT_EQ(root->xml(), R"(<a k="v"><b/><c>x</c></a>)");
    // The compact form of a document keeps the declaration and its line break; the element's own
    // has neither. root is moved away here, so its own form has to be checked first.
    EXPECT_EQ(EZDocument(std::move(root)).xml(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n" R"(<a k="v"><b/><c>x</c></a>)");
    EXPECT_TRUE(EZDocument().xml().isNull());
    EXPECT_TRUE(EZDocument().prettyXML().isNull());

    const auto leaf = EZElement::elementWithNameAndValue(QStringLiteral("leaf"), QStringLiteral("t"));
    // The argument is the number of tabs before the outermost tag, and a negative one gives none.
    EXPECT_EQ(leaf->prettyXML(2), "\t\t<leaf>t</leaf>\n");
    EXPECT_EQ(leaf->prettyXML(-1), "<leaf>t</leaf>\n");
}

TEST(EZElementTest, EmptyTextsAreWrittenAsNullAndReadBackEmpty)
{
    auto element = EZElement::elementWithNameAndValue(QStringLiteral("t"), QLatin1String(""));
    element->addAttribute(QStringLiteral("a"), QString());
    const QString written = element->prettyXML(1);
    EXPECT_EQ(written, "\t<t a=\"(null)\">(null)</t>\n");

    const EZDocument read = EZDocument::documentWithXMLString(written);
    // The reader turns a text of exactly (null) into an empty, non-null value. One more character
    // or another letter case keeps the text as it stands.
    EXPECT_EQ(read.rootElement()->value(), "");
    EXPECT_FALSE(read.rootElement()->value().isNull());
    EXPECT_EQ(read.rootElement()->valueForAttributeNamed("a"), "(null)");  // attributes are not mapped
    EXPECT_EQ(parsedValue("<t>(null)x</t>"), "(null)x");
    EXPECT_EQ(parsedValue("<t>(NULL)</t>"), "(NULL)");
    EXPECT_TRUE(EZElement::elementWithName("t")->value().isEmpty());
    EXPECT_FALSE(EZElement::elementWithName("t")->value().isNull());
}

TEST(EZElementTest, TextIsNotWrittenBesideChildren)
{
    auto element = EZElement::elementWithNameAndValue(QStringLiteral("a"), QStringLiteral("lost"));
    element->addChild(EZElement::elementWithName(QStringLiteral("b")));
    // Once there is a child the element's own text is left out, so lost does not appear.
    EXPECT_EQ(element->prettyXML(1), "\t<a>\n\t\t<b />\n\t</a>\n");
}

TEST(EZElementTest, EscapesTheFiveCharactersOnceAndReadsThemBack)
{
    EXPECT_EQ(EZElement::encodeEntities(QStringLiteral(R"(a&b<c>d'e"f)")), "a&amp;b&lt;c&gt;d&apos;e&quot;f");
    // An ampersand is escaped without a look at what follows it, so encoding a text twice changes
    // it: it must be done once, at the point of writing.
    EXPECT_EQ(EZElement::encodeEntities(QStringLiteral("&lt;")), "&amp;lt;");
    // Markup keeps its white space as it is (an element's text in a file gets its carriage
    // return as a reference, below).
    EXPECT_EQ(EZElement::encodeEntities(QStringLiteral("\t\n\r")), "\t\n\r");
    EXPECT_TRUE(EZElement::encodeEntities(QString()).isNull());
    EXPECT_TRUE(EZElement::encodeEntities(QLatin1String("")).isNull());
    // The literal is split before b because b is a hex digit and would otherwise be read into the
    // escape. Unlike encodeEntities, this writes tab, line feed and carriage return as references.
    EXPECT_EQ(EZElement::encodeAttributeValue(QStringLiteral("a\"<&\t\n\r\x01" "b")), "a&quot;&lt;&amp;&#9;&#10;&#13;b");
    EXPECT_TRUE(EZElement::encodeAttributeValue(QStringLiteral("\x01")).isNull());

    // A byte-order mark inside the text is part of it, and a carriage return stays one.
    const QString bom(QChar(0xFEFF));
    const QStringList texts = {QStringLiteral("Tom & Jerry < 3"), QStringLiteral("&lt; already"),
                               QStringLiteral(R"(quote " and ' apostrophe)"), bom + bom + QStringLiteral("\tx\r\n"),
                               bom + QString(80, u'a')};
    for (const QString &text : texts) {
        auto element = EZElement::elementWithNameAndValue(QStringLiteral("t"), text);
        element->addAttribute(QStringLiteral("a"), text);
        const EZDocument read = EZDocument::documentWithXMLData(element->prettyXMLData());
        EXPECT_EQ(read.rootElement()->value(), text);
        EXPECT_EQ(read.rootElement()->valueForAttributeNamed("a"), text);
    }
}

// An OPML note with line breaks travels in an attribute, where a reader turns raw white space
// into plain spaces; written as character references, the breaks come back.
TEST(EZElementTest, AttributeValuesKeepLineBreaksAndTabs)
{
    const QString note = QStringLiteral("first line\n\tsecond\r\nthird");
    auto element = EZElement::elementWithNameAndValue(QStringLiteral("outline"), QString());
    element->addAttribute(QStringLiteral("_note"), note);
    const QByteArray written = element->prettyXMLData();
    // In this order the references stand for line feed, tab, carriage return and line feed. The
    // last two have to be separate, or the reader would not give back the pair.
    EXPECT_TRUE(written.contains("first line&#10;&#9;second&#13;&#10;third")) << written.constData();
    const EZDocument read = EZDocument::documentWithXMLData(written);
    EXPECT_EQ(read.rootElement()->valueForAttributeNamed(QStringLiteral("_note")), note);
}

// One control character in a title used to end every later read of the file at that point.
TEST(EZElementTest, DropsCharactersThatXmlForbidsSoTheFileStaysReadable)
{
    struct Case
    {
        QString text;
        QString written;
    };
    const QChar high(0xD83D), low(0xDE00);
    const QList<Case> cases = {
        {QStringLiteral("a") + QChar(0x0000) + "b", "ab"},
        {QStringLiteral("a\x01\x08\x0B\x0C\x0E\x1F" "b"), "ab"},
        {QStringLiteral("a\tb\nc\rd"), "a\tb\nc\rd"},
        {QStringLiteral("a") + QChar(0xFFFE) + QChar(0xFFFF) + "b", "ab"},
        {QStringLiteral("a") + high + "b", "ab"},                  // lone high surrogate
        {QStringLiteral("a") + low + "b", "ab"},                   // lone low surrogate
        {QStringLiteral("a") + low + high + "b", "ab"},            // pair in the wrong order
        {QStringLiteral("a") + high + low + "b", QStringLiteral("a") + high + low + "b"},  // U+1F600 kept
        {QStringLiteral("é\u20AC\uFFFD"), QStringLiteral("é\u20AC\uFFFD")},
        {QString(QChar(0x0001)), "(null)"},  // nothing left: written like an empty text
    };
    // Each text is written as a value and as an attribute; the element named after shows that the
    // reader got past both.
    for (const Case &c : cases) {
        auto root = EZElement::elementWithName(QStringLiteral("r"));
        root->addChild(EZElement::elementWithNameAndValue(QStringLiteral("t"), c.text));
        root->addChild(EZElement::elementWithAttributes(QStringLiteral("u"), {{"a", c.text}}));
        root->addChild(EZElement::elementWithName(QStringLiteral("after")));
        const QByteArray written = root->prettyXMLData();
        // A raw carriage return would read back as a line feed.
        const QString expected = c.written == "(null)"
            ? c.written
            : EZElement::encodeEntities(c.written).replace(u'\r', QStringLiteral("&#13;"));
        EXPECT_TRUE(written.contains("<t>" + expected.toUtf8() + "</t>")) << written.constData();
        QString expectedAttribute = expected;  // white space in attributes goes as references
        expectedAttribute.replace(u'\t', QStringLiteral("&#9;"))
            .replace(u'\n', QStringLiteral("&#10;"))
            .replace(u'\r', QStringLiteral("&#13;"));
        EXPECT_TRUE(written.contains("a=\"" + expectedAttribute.toUtf8() + "\"")) << written.constData();

        const EZDocument read = EZDocument::documentWithXMLData(written);
        EXPECT_FALSE(read.hasParseError()) << qPrintable(read.errorString());
        ASSERT_EQ(read.rootElement()->childCount(), 3);  // the rest of the file is still there
    }
    EXPECT_EQ(EZElement::encodeEntities(QStringLiteral("x\x01<")), "x&lt;");

    // Long texts are written in slices; a pair on a slice's edge stays whole.
    QString longText = QString(65535, u'a') + QChar(0xD83D) + QChar(0xDE00) + QString(70000, u'<');
    // The high surrogate is unit 65535 and the low one unit 65536, so a cut after 65536 units
    // would fall between them.
    EXPECT_EQ(EZElement::encodeEntities(longText),
              QString(65535, u'a') + QChar(0xD83D) + QChar(0xDE00) + QStringLiteral("&lt;").repeated(70000));
}

// What a row's value keeps: the text without the units XML cannot hold, as the writer leaves them
// out one by one, wherever they are in a long text; a text that holds none is the same string.
TEST(EZElementTest, WritableTextLeavesOutWhatTheWriterDropsAndCopiesNothingElse)
{
    // The slow but plain form to compare with. isDroppedAt gets the whole text and an index
    // because a surrogate's fate hangs on its neighbour.
    const auto droppedOneByOne = [](const QString &text, qsizetype *removed) {
        QString writable;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!EZXML::isDroppedAt(text, i))
                writable += text[i];
        }
        *removed = text.size() - writable.size();
        return writable;
    };
    // Takes the edges of what XML allows: D7FF and E000 lie on either side of the surrogates, and
    // FFFD is the last unit before two forbidden ones.
    const QString units = QStringLiteral("a\t\n\r\x01\x1F \u00E9\uD7FF\uE000\uFFFD\uFFFE\uFFFF") + QChar(0xD83D)
                          + QChar(0xDE00);
    QStringList texts;
    // With 15 units this makes 15 x 15 x 15 = 3375 texts, so a surrogate is tried in each place
    // beside each possible neighbour, and a pair arises where high meets low.
    for (QChar first : units) {
        for (QChar second : units) {
            for (QChar third : units)
                texts << QString(first) + second + third;
        }
    }
    // Long texts, with units to drop or keep on the edges of the blocks looked at together.
    const QString plain = QString(100, u'p');
    for (const qsizetype at : {0, 1, 31, 32, 33, 63, 64, 99}) {
        for (const QString &unit : {QStringLiteral("\x01"), QStringLiteral("\n"), QString(QChar(0xD83D)),
                                    QString(QChar(0xDE00)), QString(QChar(0xD83D)) + QChar(0xDE00)}) {
            texts << QString(plain).insert(at, unit);
            // The second copy goes 40 units further on where that fits, at 10 otherwise: for 33 it
            // lands at 73, for 63 at 10, which pushes the first copy to 64 or, for a pair, 65.
            texts << QString(plain).insert(at, unit).insert(at + 40 > 100 ? 10 : at + 40, unit);
        }
    }
    texts << QString(QChar(0x0001)) << QString(70, QChar(0x0001));
    for (const QString &text : std::as_const(texts)) {
        qsizetype expectedRemoved = 0;
        const QString expected = droppedOneByOne(text, &expectedRemoved);
        // Starts at -1 so that a count left unset cannot pass for zero.
        qsizetype removed = -1;
        const QString writable = EZElement::writableText(text, &removed);
        ASSERT_EQ(writable, expected) << qPrintable(text.toUtf8().toPercentEncoding());
        ASSERT_EQ(removed, expectedRemoved);
        // QString compares null and empty as equal, so the comparison with expected would not
        // notice a null result where nothing is left.
        ASSERT_FALSE(writable.isNull());
        if (removed == 0) {
            // Implicit sharing makes the two strings point to one buffer; a copy of equal content
            // would have another address.
            EXPECT_EQ(writable.constData(), text.constData()) << "a text with nothing to drop is not copied";
        }
    }
}

TEST(EZElementTest, AttributesKeepOneValuePerNameInTheOrderFirstSet)
{
    auto element = EZElement::elementWithName(QStringLiteral("e"));
    // b comes twice: its place is that of the first, its value that of the last, so b=3 leads a.
    element->addAttributes({{"b", "1"}, {"a", "2"}, {"b", "3"}});
    element->addAttribute({"c", QString()});
    element->updateAttribute(QStringLiteral("a"), QStringLiteral("4"));
    element->updateAttribute(QStringLiteral("missing"), QStringLiteral("5"));
    EXPECT_EQ(element->attributeCount(), 3);
    EXPECT_EQ(element->prettyXML(1), "\t<e b=\"3\" a=\"4\" c=\"(null)\" />\n");
    EXPECT_TRUE(element->valueForAttributeNamed("missing").isNull());
    // Null means absent; an attribute set to null gives a non-null string, so the two can be told
    // apart.
    EXPECT_FALSE(element->valueForAttributeNamed("c").isNull());
    element->removeAttribute(QStringLiteral("b"));
    EXPECT_EQ(element->attributes().size(), 2);
    EXPECT_TRUE(element->valueForAttributeNamed("b").isNull());
}

TEST(EZElementTest, ChildrenAreFoundByNameInOrderAndHandedBackWhenRemoved)
{
    auto root = EZElement::elementWithName(QStringLiteral("r"));
    EZElement *first = root->addChild(EZElement::elementWithName(QStringLiteral("x")));
    EZElement *second = root->addChild(EZElement::elementWithName(QStringLiteral("y")));
    // At index 1 it goes before y, giving x, x, y; an index of 99 is past the end and appends.
    EZElement *third = root->insertChildAdIndex(EZElement::elementWithName(QStringLiteral("x")), 1);
    EZElement *last = root->insertChildAdIndex(EZElement::elementWithName(QStringLiteral("z")), 99);
    EXPECT_EQ(root->addChild(nullptr), nullptr);
    EXPECT_EQ(root->childElements(), (QList<EZElement *>{first, third, second, last}));
    EXPECT_EQ(root->childElements(QStringLiteral("x")), (QList<EZElement *>{first, third}));
    EXPECT_EQ(root->firstChildElementNamed(QStringLiteral("y")), second);
    EXPECT_EQ(root->firstChildElementNamed(QStringLiteral("X")), nullptr);
    EXPECT_EQ(first->parent(), nullptr);  // adding does not link back

    second->setParent(root.get());
    std::unique_ptr<EZElement> removed = root->removeChild(second);
    EXPECT_EQ(removed.get(), second);
    EXPECT_EQ(removed->parent(), nullptr);
    // second can still be passed because removed owns the element; being no longer a child, it
    // gives null and changes nothing.
    EXPECT_EQ(root->removeChild(second), nullptr);
    EXPECT_EQ(root->childCount(), 3);
    EXPECT_EQ(EZElement::elementWithName("e")->firstChildElement(), nullptr);
}

TEST(EZElementTest, ValueGrowsByAppendingAndIsReplacedBySetValue)
{
    auto element = EZElement::elementWithName(QStringLiteral("e"));
    EXPECT_FALSE(element->hasValue());
    // Even a null text makes the value present, and later pieces join on to it: nothing, then ab,
    // then c.
    element->appendValue(QString());
    EXPECT_TRUE(element->hasValue());
    element->appendValue(QStringLiteral("ab"));
    element->appendValue(QStringLiteral("c"));
    EXPECT_EQ(element->value(), "abc");
    element->setValue(QStringLiteral("z"));
    EXPECT_EQ(element->value(), "z");
    EXPECT_EQ(EZElement::elementWithName(QString())->name(), "");
}
