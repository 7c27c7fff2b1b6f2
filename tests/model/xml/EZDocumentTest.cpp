/*
 * Pins how XML text or bytes become a tree of elements and what is left when the reading fails.
 * The tests parse through one of the document's static functions, then look at the tree, the error
 * state or the text written back from it. A failed parse still gives the elements begun before the
 * fault, so a root and an error can go together. LogWatch catches log lines where a test also
 * wants the failure logged, and the corpus tests read their texts from a folder whose base path is
 * set at build time.
 */
#include "model/xml/EZDocument.h"
#include "model/xml/EZXMLBuilder.h"

#include "foundation/system/KSLog.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Watches the log for the length of a test.
class LogWatch
{
public:
    // The sink keeps a pointer to this object, so a watch must stay where it was made until the
    // destructor takes the sink out again. Clearing it does not bring back an earlier sink, so
    // watches cannot be nested.
    LogWatch()
    {
        KSLog::setSink([this](const QString &line) { lines << line; });
    }
    ~LogWatch() { KSLog::setSink(nullptr); }

    bool hasError() const
    {
        return std::any_of(lines.begin(), lines.end(), [](const QString &line) { return line.startsWith("ERROR::"); });
    }

    QStringList lines;
};

QByteArray nested(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

}  // namespace

TEST(EZDocumentTest, TextOfAnElementGathersAroundItsChildren)
{
    const EZDocument document = EZDocument::documentWithXMLString("<a>x<b/>y</a>");
    EZElement *a = document.rootElement();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value(), "xy");
    ASSERT_EQ(a->childCount(), 1);
    EXPECT_FALSE(a->childAt(0)->hasValue());
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(a->childAt(0)->parent(), a);
}

TEST(EZDocumentTest, ReadsLikeXmlDoes)
{
    // Line ends and attribute white space are normalized by the XML rules: the break inside
    // attribute a becomes a space, and the CR LF inside t a single LF. The comment and the
    // processing instruction add no child, so the root counts just t and c.
    const EZDocument document = EZDocument::documentWithXMLString(
        "<?xml version=\"1.0\"?>\n<!-- note -->\n<ns:r a=\"one\ntwo\" ns:b='&amp;&#x41;'>"
        "<t>line\r\nbreak</t><c><![CDATA[<raw>]]></c><?pi data?></ns:r>");
    EZElement *root = document.rootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(document.hasParseError());
    EXPECT_EQ(root->name(), "ns:r");  // no namespace processing
    EXPECT_EQ(root->valueForAttributeNamed("a"), "one two");
    EXPECT_EQ(root->valueForAttributeNamed("ns:b"), "&A");
    EXPECT_EQ(root->firstChildElementNamed("t")->value(), "line\nbreak");
    EXPECT_EQ(root->firstChildElementNamed("c")->value(), "<raw>");
    EXPECT_EQ(root->childCount(), 2);
}

TEST(EZDocumentTest, DecodesTheDeclaredEncodingOfBytesButNotOfAnAlreadyDecodedString)
{
    // The byte E9 is é in ISO-8859-1 but does not stand for it in UTF-8, so the right value shows
    // that the declared encoding was used.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\xE9</t>";
    EXPECT_EQ(EZDocument::documentWithXMLData(latin1).rootElement()->value(), QStringLiteral("café"));
    // A QString is already decoded, so the declaration no longer describes it and must not be
    // applied a second time.
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>café</t>");
    EXPECT_EQ(EZDocument::documentWithXMLString(text).rootElement()->value(), QStringLiteral("café"));
}

TEST(EZDocumentTest, ABrokenTextKeepsTheElementsStartedBeforeTheBreak)
{
    LogWatch log;
    const EZDocument document = EZDocument::documentWithXMLString("<r><a>1</a><b><c>partial te");
    EXPECT_TRUE(document.hasParseError());
    EXPECT_TRUE(log.hasError());
    EZElement *root = document.rootElement();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->childAt(0)->value(), "1");
    ASSERT_EQ(root->childAt(1)->childCount(), 1);
    EXPECT_EQ(root->childAt(1)->childAt(0)->value(), "partial te");

    // The value without quotes breaks the start tag of b before the element begins, so a is the
    // one child left.
    const EZDocument stopped = EZDocument::documentWithXMLString("<r><a/><b x=1/><c/></r>");
    ASSERT_NE(stopped.rootElement(), nullptr);
    EXPECT_EQ(stopped.rootElement()->childCount(), 1);
}

TEST(EZDocumentTest, ATextWithoutElementsHasNoRoot)
{
    for (const QString &text : {QString(), QStringLiteral("plain words"), QStringLiteral("<?xml version=\"1.0\"?>")}) {
        const EZDocument document = EZDocument::documentWithXMLString(text);
        EXPECT_EQ(document.rootElement(), nullptr);
        EXPECT_TRUE(document.hasParseError());
        EXPECT_TRUE(document.prettyXML().isNull());
    }
}

TEST(EZDocumentTest, NestingIsBoundedWithAnError)
{
    // kMaxDepth itself is allowed and one level more is refused, which fixes the limit as
    // inclusive.
    EXPECT_FALSE(EZDocument::documentWithXMLData(nested(EZXMLBuilder::kMaxDepth)).hasParseError());

    LogWatch log;
    const EZDocument deep = EZDocument::documentWithXMLData(nested(EZXMLBuilder::kMaxDepth + 1));
    EXPECT_TRUE(deep.hasParseError());
    EXPECT_TRUE(deep.errorString().contains("nested deeper")) << qPrintable(deep.errorString());
    EXPECT_TRUE(log.hasError());
    EXPECT_NE(deep.rootElement(), nullptr);
}

// Texts that try to read files, reach the network or expand without end.
TEST(EZDocumentTest, HostileEntitiesFailTheParseWithoutBeingFollowed)
{
    const QByteArray secret = QDir::temp().filePath("lintavo-xml-secret").toUtf8();
    {
        // The file must exist with known contents, or a reference that was followed and found
        // nothing would look like one that was refused. The inner scope closes it, so the text is
        // written out before a parse starts.
        QFile file(QString::fromUtf8(secret));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("SECRET");
    }
    struct Case
    {
        const char *name;
        QByteArray text;
        bool fails = true;  // false: the reference is skipped unread, which XML allows
        bool atLimit = false;  // refused at one of the parser's limits, not for a fault of the text
    };
    QByteArray laughs = "<!DOCTYPE r [<!ENTITY l0 \"ha\">";
    // Each level names the one below ten times, so l12 would expand to 10 to the power of 12
    // copies of ha, about 2 terabytes from a text of under a kilobyte.
    for (int i = 1; i <= 12; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;\">")
                      .arg(i).arg(i - 1).toUtf8();
    laughs += "]><r>&l12;</r>";
    QByteArray declarations = "<!DOCTYPE r [";
    // None of these is referenced: the number of declarations alone must be enough to stop the
    // parse.
    for (int i = 0; i < 300; ++i)
        declarations += "<!ENTITY e" + QByteArray::number(i) + " \"x\">";
    declarations += "]><r/>";
    const QByteArray blob(100000, 'x');
    // No nesting here: 2000 references to one value of 100000 bytes would give 200 MB from about
    // 106 kB of text.
    const QByteArray quadratic = "<!DOCTYPE r [<!ENTITY b \"" + blob + "\">]><r>" + QByteArray("&b;").repeated(2000) + "</r>";

    // In the two cases that do not fail, q could have been declared in the external part that is
    // not read, so the parser has no ground to call the reference an error.
    const QList<Case> cases = {
        {"external general entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret + "\">]><r>&x;</r>"},
        {"external parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + secret + "\">%p;]><r>&q;</r>", false},
        {"external subset", "<!DOCTYPE r SYSTEM \"file://" + secret + "\"><r>&q;</r>", false},
        {"billion laughs", laughs, true, true},
        {"quadratic blow-up", quadratic, true, true},
        {"too many declarations", declarations, true, true},
        {"not well-formed", "<r><a></r>"},
    };
    for (const Case &c : cases) {
        LogWatch log;
        const EZDocument document = EZDocument::documentWithXMLData(c.text);
        const QByteArray written = document.prettyXMLData();
        EXPECT_FALSE(written.contains("SECRET")) << c.name;
        EXPECT_LT(written.size(), 1 << 22) << c.name;
        EXPECT_EQ(document.hasParseError(), c.fails) << c.name;
        EXPECT_EQ(log.hasError(), c.fails) << c.name;
        EXPECT_EQ(document.stoppedAtLimit(), c.atLimit) << c.name;
    }

    // Internal entities of ordinary size are still expanded, the ampersand reference inside the
    // value included.
    const EZDocument modest = EZDocument::documentWithXMLData("<!DOCTYPE r [<!ENTITY co \"Example &amp; Co\">]><r>&co;, &co;</r>");
    EXPECT_FALSE(modest.hasParseError());
    EXPECT_EQ(modest.rootElement()->value(), "Example & Co, Example & Co");
}

// Damaged and hostile texts, also the seeds of the parser's fuzz target: "bad-" files must fail
// the parse, the others must pass, and whatever tree a file gives must write out a text that
// reads back cleanly into a tree that writes the same text.
TEST(EZDocumentTest, FuzzCorpusReplaysCleanly)
{
    const QDir corpus(QStringLiteral(LINTAVO_TEST_DATA_DIR "/../../fuzz/corpus/xml"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    // An empty or misplaced folder would let the loop below pass without checking anything.
    ASSERT_FALSE(names.isEmpty()) << qPrintable(corpus.path());
    for (const QString &name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        const EZDocument document = EZDocument::documentWithXMLData(file.readAll());
        EXPECT_EQ(document.hasParseError(), name.startsWith("bad-")) << qPrintable(name) << ": "
                                                                      << qPrintable(document.errorString());
        if (!document.rootElement())
            continue;
        const QByteArray written = document.prettyXMLData();
        const EZDocument again = EZDocument::documentWithXMLData(written);
        EXPECT_FALSE(again.hasParseError()) << qPrintable(name) << ": " << qPrintable(again.errorString());
        EXPECT_EQ(again.prettyXMLData(), written) << qPrintable(name);
    }
}

// Building only some of the root's children gives the full tree less the others, and fails where
// the full reading fails: for every text of the corpus and for texts cut off inside a child that
// is passed over.
TEST(EZDocumentTest, AFilteredReadIsTheFullReadLessTheSkippedChildren)
{
    // Keeps names of odd length, so odd (3 letters) is built and even (4) is passed over; names in
    // the corpus fall on one side or the other by their length.
    const auto keep = [](const QString &name) { return name.size() % 2 == 1; };
    // The first text is cut off in a kept child, the second in a skipped one; the third and fourth
    // have their fault inside a skipped child, and the fifth after the root has closed. The fourth
    // also holds an even inside an odd, which stays, since the filter looks at the root's children
    // alone.
    QList<QByteArray> texts = {
        "<root>a<odd>1</odd>b<even><odd>2</odd></even>c<odd>3",
        "<root>a<odd>1</odd>b<even><odd>2",
        "<root><even>" + QByteArray("<n>").repeated(2100) + "</even><odd>4</odd></root>",
        "<root><odd><even>5</even>x</odd><even>&bogus;</even><odd>6</odd></root>",
        "<root><even/></root><odd/>",
    };
    const QDir corpus(QStringLiteral(LINTAVO_TEST_DATA_DIR "/../../fuzz/corpus/xml"));
    for (const QString &name : corpus.entryList(QDir::Files, QDir::Name)) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        texts << file.readAll();
    }
    for (const QByteArray &text : std::as_const(texts)) {
        const EZDocument full = EZDocument::documentWithUTF8Data(text);
        const EZDocument filtered = EZDocument::documentWithUTF8Data(text, keep);
        EXPECT_EQ(filtered.errorString(), full.errorString()) << text.left(80).toStdString();
        ASSERT_EQ(bool(filtered.rootElement()), bool(full.rootElement())) << text.left(80).toStdString();
        EZElement *root = full.rootElement();
        if (!root)
            continue;
        for (EZElement *child : root->childElements()) {
            if (!keep(child->name()))
                root->removeChild(child);
        }
        EXPECT_EQ(filtered.xml(), full.xml()) << text.left(80).toStdString();
        // Text between the root's children is compared on its own: for the first text both
        // readings must give abc, with b and c from either side of the passed-over child.
        EXPECT_EQ(filtered.rootElement()->value(), root->value()) << text.left(80).toStdString();
    }
}

TEST(EZDocumentTest, AReaderOfMarkupGetsTheTextRunsInPlaceAndTheEntitiesThatOnlyTheDTDDeclares)
{
    EZXMLBuilder::Options options;
    options.keepMixedContent = true;
    // Called with the entity's name; a null string leaves the reference out, so unknown disappears
    // from the text without failing the parse.
    options.undeclaredEntity = [](const QString &name) { return name == "nbsp" ? QString(QChar(0xA0)) : QString(); };
    const QString text = "<p>Buy <b>fresh <i>x</i></b> milk&nbsp;now&unknown;<br/>.</p>";
    const EZDocument document = EZDocument::documentFromXml(text, options);
    ASSERT_FALSE(document.hasParseError()) << qPrintable(document.errorString());
    const EZElement *root = document.rootElement();
    // The joined text is what it always was; the runs say where each piece stands.
    EXPECT_EQ(root->value(), QString("Buy  milk") + QChar(0xA0) + "now.");
    QStringList runs;
    // childIndex is the number of children before the run: 0 ahead of b, 1 between b and br, 2
    // after br. The resolved nbsp does not split a run, because no child stands there.
    for (const EZElement::TextRun &run : root->textRuns())
        runs << QString::number(run.childIndex) + ":" + run.text;
    EXPECT_EQ(runs, (QStringList{"0:Buy ", "1: milk" + QString(QChar(0xA0)) + "now", "2:."}));
    const EZElement *bold = root->childAt(0);
    ASSERT_EQ(bold->textRuns().size(), 1);
    EXPECT_EQ(bold->textRuns()[0].childIndex, 0);

    // Our own files are read as before: no runs, and the same bytes written back.
    const EZDocument plain = EZDocument::documentWithXMLString("<p>Buy <b>fresh <i>x</i></b> milk</p>");
    EXPECT_TRUE(plain.rootElement()->textRuns().isEmpty());
    EXPECT_EQ(document.rootElement()->childAt(0)->xml(), plain.rootElement()->childAt(0)->xml());

    // Without a resolver an undeclared entity is still an error.
    EXPECT_TRUE(EZDocument::documentWithXMLString("<p>a&nbsp;b</p>").hasParseError());
}
