/*
 * Feeds OPML text, bytes and files to DMDocumentOPML and compares the rows, title and error that
 * come back. Expected rows are written as outlineText prints them, one row a line with a tab for
 * each level, so a single string checks nesting, marks and expansion together. The first tests
 * look only at the content read. Later ones put that content into a document, directly or through
 * the background import, which needs the event loop to run before anything shows. exportedText
 * writes rows out again for the tests that read back what was exported.
 */
#include "model/document/DMDocumentOPML.h"
#include "foundation/system/KSLog.h"

#include "model/document/DMDocumentInnerObjectOPML.h"
#include "model/xml/EZDocument.h"
#include "model/xml/EZXMLBuilder.h"
#include "OutlineText.h"
#include "RecordingNotifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The inner text goes in as it stands, so a caller decides the order of head and body and must
// escape markup characters in values itself.
QString opml(const QString &inner)
{
    return u"<?xml version=\"1.0\"?>\n<opml version=\"1.0\">"_s + inner + u"</opml>"_s;
}

// In pre-order A is 0, B is 1 and C is 2. These are the numbers the expansionState values in the
// cases below refer to.
const QString kBodyACB = u"<body><outline text=\"A\"><outline text=\"B\"/></outline><outline text=\"C\"/></body>"_s;

// Content without rows prints as "(no body)", while an empty body prints as an empty string, so a
// comparison can tell the two apart.
QString contextText(const DMDocumentOPML::OPMLContent &content)
{
    return content.context ? outlineText(*content.context) : u"(no body)"_s;
}

// An EXPECT is used because the ASSERT macros return without a value and do not compile in a
// function that returns one. After a failed open the caller still goes on, with an empty array.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

// An OPML file as the program's export writes it: the title, the pre-order numbers of expanded
// rows that have children, and the rows.
QString exportedText(const QString &title, const DMDocumentInnerObject &root)
{
    auto head = EZElement::elementWithName(u"head"_s);
    head->addChild(EZElement::elementWithNameAndValue(u"title"_s, title));
    QStringList expanded;
    // The list leaves out the root, so an index in it is the number the reader expects: for A(B)
    // and C it gives A 0, B 1, C 2.
    const KSTreeItemList rows = root.allElementsArrayWithRoot(false);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i)->isExpanded() && rows.at(i)->childCount() > 0)
            expanded << QString::number(i);
    }
    // With no expanded parent the element is written empty, which the reader takes as nothing
    // expanded.
    head->addChild(EZElement::elementWithNameAndValue(u"expansionState"_s, expanded.join(u',')));
    auto body = EZElement::elementWithName(u"body"_s);
    // The cast relies on each child of a row being a row too; it is not checked at run time.
    for (const KSTreeItemPtr &child : root.childItems())
        body->addChild(DMDocumentInnerObjectOPML::toElement(static_cast<const DMDocumentInnerObject &>(*child)));
    auto top = EZElement::elementWithName(u"opml"_s);
    top->addAttribute(u"version"_s, u"1.0"_s);
    // Both parts are handed over to the top element here, so they have to be filled before this
    // point and not used after it.
    top->addChild(std::move(head));
    top->addChild(std::move(body));
    return top->prettyXML(0);
}

}  // namespace

// The cases pin how lenient the reader is. In " 1, x ,2z" the blanks are skipped, "2z" counts as 2
// and "x" as 0, which is why A is expanded too. Numbers outside the rows are ignored. An expansion
// state that comes after the body has no effect, though a title there still counts. HEAD and Body
// are found in other cases, but Title is not taken for title. Of two bodies or two titles the last
// one wins.
TEST(DMDocumentOPMLTest, HeadAndBody)
{
    const struct
    {
        const char *what;
        QString text;
        // A " +" at the end of a line marks an expanded row. The state "0,2" sets it on C as well,
        // although C has no children.
        QString rows;
        QString title;
    } cases[] = {
        {"expansion 0 and 2", opml(u"<head><title>T</title><expansionState>0,2</expansionState></head>"_s + kBodyACB),
         u"A +\n\tB\nC +\n"_s, u"T"_s},
        {"out of range", opml(u"<head><expansionState>5</expansionState></head>"_s + kBodyACB), u"A\n\tB\nC\n"_s, {}},
        {"negative", opml(u"<head><expansionState>-1</expansionState></head>"_s + kBodyACB), u"A\n\tB\nC\n"_s, {}},
        {"blanks and junk", opml(u"<head><expansionState> 1, x ,2z</expansionState></head>"_s + kBodyACB),
         u"A +\n\tB +\nC +\n"_s, {}},
        {"empty state", opml(u"<head><expansionState></expansionState></head>"_s + kBodyACB), u"A\n\tB\nC\n"_s, {}},
        {"head after body", opml(kBodyACB + u"<head><title>Late</title><expansionState>0,1,2</expansionState></head>"_s),
         u"A\n\tB\nC\n"_s, u"Late"_s},
        {"names in other cases", opml(u"<HEAD><Title>No</Title><expansionState>0</expansionState></HEAD>"_s
                                      u"<Body><outline text=\"A\"><outline text=\"B\"/></outline></Body>"_s),
         u"A +\n\tB\n"_s, {}},
        {"two bodies", opml(u"<body><outline text=\"First\"/></body><body><outline text=\"Second\"/></body>"_s),
         u"Second\n"_s, {}},
        {"last title", opml(u"<head><title>One</title></head><head><title>Two</title></head><body/>"_s), u""_s,
         u"Two"_s},
        {"any root name", u"<outline-document><body><outline text=\"A\"/></body></outline-document>"_s, u"A\n"_s, {}},
    };
    for (const auto &c : cases) {
        const DMDocumentOPML::OPMLContent content = DMDocumentOPML::contentWithOPMLString(c.text);
        EXPECT_FALSE(content.error) << c.what << ": " << qPrintable(content.error.localizedDescription);
        EXPECT_EQ(contextText(content), c.rows) << c.what;
        // A missing title and an empty one look the same here; the test of damaged texts compares
        // the optional itself.
        EXPECT_EQ(content.title.value_or(QString()), c.title) << c.what;
        if (content.context) {
            // The title of the file is handed back beside the rows and never becomes the title of
            // their root.
            EXPECT_EQ(content.context->title(), QString()) << c.what;
        }
    }
}

// Each case fixes three things at once: the reason for the refusal, the rows that survive it and
// the title that survives it. A well-formed text without a body is an error but still gives its
// title, while a text that is not XML at all gives neither.
TEST(DMDocumentOPMLTest, TextsThatAreNoSoundOutline)
{
    // Eight levels of ten: far beyond what the parser expands before it refuses the text.
    QByteArray bomb = "<!DOCTYPE o [<!ENTITY a \"aaaaaaaaaa\">";
    // Entity a holds 10 characters and each later one repeats the one before it ten times, so b
    // stands for 100 and h for 100,000,000.
    for (char entity = 'b'; entity <= 'h'; ++entity) {
        const QByteArray previous = "&" + QByteArray(1, char(entity - 1)) + ";";
        bomb += "<!ENTITY " + QByteArray(1, entity) + " \"" + previous.repeated(10) + "\">";
    }
    // Only the document type ends here. The cases add their own root element, which puts &h; once
    // in a row and once in the title.
    bomb += "]>";
    const struct
    {
        const char *what;
        QByteArray bytes;
        qint64 error;
        QString rows;
        // Kept optional so that no title at all differs from an empty one.
        std::optional<QString> title;
    } cases[] = {
        {"no body", "<opml><head><title>T</title></head></opml>", DMDocumentOPML::OPMLErrorNoBody, u"(no body)"_s,
         u"T"_s},
        {"empty", "", DMDocumentOPML::OPMLErrorNotText, u"(no body)"_s, {}},
        {"not XML", "Just some words", DMDocumentOPML::OPMLErrorNotText, u"(no body)"_s, {}},
        // What parsed before the fault is kept: the HTML entity is not XML.
        {"cut off",
         "<opml><head><title>T</title></head><body><outline text=\"A\"/><outline text=\"B&nbsp;C\"/>"
         "<outline text=\"D\"/></body></opml>",
         DMDocumentOPML::OPMLErrorDamaged, u"A\n"_s, u"T"_s},
        // A text refused at the parser's limits gives nothing it read: no rows, no title.
        {"entity bomb in a row", bomb + "<o><body><outline text=\"A\"/><outline text=\"&h;\"/></body></o>",
         DMDocumentOPML::OPMLErrorDamaged, u"(no body)"_s, {}},
        {"entity bomb in the title", bomb + "<o><head><title>&h;</title></head><body><outline text=\"A\"/></body></o>",
         DMDocumentOPML::OPMLErrorDamaged, u"(no body)"_s, {}},
    };
    for (const auto &c : cases) {
        const DMDocumentOPML::OPMLContent content = DMDocumentOPML::contentWithOPMLData(c.bytes);
        EXPECT_EQ(content.error.code, c.error) << c.what;
        EXPECT_EQ(content.error.domain, u"OPML"_s) << c.what;
        // Only the presence of a description is checked, so its wording can change without
        // touching this test.
        EXPECT_FALSE(content.error.localizedDescription.isEmpty()) << c.what;
        EXPECT_EQ(contextText(content), c.rows) << c.what;
        EXPECT_EQ(content.title, c.title) << c.what;
    }
}

// Three depths are tried: the deepest the rows may have, the deepest the parser accepts, and one
// well past that. The first comes in whole, the second is cut at the row limit without an error,
// and the third is refused.
TEST(DMDocumentOPMLTest, DeepNestingImportsToTheRowLimitAndBeyondTheParserLimitFailsCleanly)
{
    // nested(2) gives r0 with r1 inside it, so the number of rows is also the number of levels.
    const auto nested = [](int depth) {
        QString text = u"<opml><body>"_s;
        for (int i = 0; i < depth; ++i)
            text += u"<outline text=\"r%1\">"_s.arg(i);
        for (int i = 0; i < depth; ++i)
            text += u"</outline>"_s;
        return text + u"</body></opml>"_s;
    };
    const DMDocumentOPML::OPMLContent fits = DMDocumentOPML::contentWithOPMLString(
        nested(DMDocumentInnerObjectOPML::kMaxNestingDepth));
    EXPECT_FALSE(fits.error) << qPrintable(fits.error.localizedDescription);
    ASSERT_TRUE(fits.context);
    EXPECT_EQ(fits.context->maxChildLevel(), DMDocumentInnerObjectOPML::kMaxNestingDepth);

    // Rows the document file could not hold and read back are left out, with a warning.
    QStringList log;
    // The sink holds a reference to the local log and has to be taken away before the log goes out
    // of scope. It is removed right after the one import, before a failing ASSERT could leave the
    // test early.
    KSLog::setSink([&](const QString &line) { log << line; });
    // The opml and body elements take two levels, so the rows fill exactly what is left of the
    // parser's limit.
    const DMDocumentOPML::OPMLContent deep = DMDocumentOPML::contentWithOPMLString(nested(EZXMLBuilder::kMaxDepth - 2));
    KSLog::setSink(nullptr);
    EXPECT_FALSE(deep.error) << qPrintable(deep.error.localizedDescription);
    ASSERT_TRUE(deep.context);
    EXPECT_EQ(deep.context->maxChildLevel(), DMDocumentInnerObjectOPML::kMaxNestingDepth);
    EXPECT_TRUE(log.contains(u"WARNING::Rows nested deeper than 1024 levels were not imported"_s))
        << log.join(u'\n').toStdString();

    const DMDocumentOPML::OPMLContent tooDeep = DMDocumentOPML::contentWithOPMLString(nested(EZXMLBuilder::kMaxDepth * 4));
    EXPECT_EQ(tooDeep.error.code, DMDocumentOPML::OPMLErrorDamaged);
}

// The files go in as bytes, not as strings, so the reader has to find out the encoding itself:
// Latin-1, Windows-1252 and UTF-16 with a byte order mark are among them.
TEST(DMDocumentOPMLTest, FilesWrittenByOtherOutliners)
{
    const struct
    {
        const char *file;
        QString title;
        // "[x]" marks a checked row and "[-]" one that has both checked and unchecked rows below
        // it. A note follows " | ", with its line breaks shown as a backslash and n.
        QString rows;
    } cases[] = {
        {"outline-1.0-latin1.opml", u"Café plans"_s,
         u"Groceries & errands [-] +\n\tCrème brûlée\n\tBread [x]\nReading +\n\tChapter 1\n"_s},
        {"outline-2.0.opml", u"Project “Nova”"_s,
         u"<b>Launch</b> &amp; review | Line one\\nLine two [-] +\n"
         "\tDesign – done [x]\n\tBuild [-] +\n\t\tAPI [x]\n\t\tUI\n\n\n日本語 😀\n"_s},
        {"windows-1252.opml", u"Budget – 2027"_s, u"“Quoted” costs €12\n\tCafé\n"_s},
        {"utf-16-bom.opml", u"日本語メモ"_s, u"東京 [x]\n\t大阪 [x]\n"_s},
    };
    for (const auto &c : cases) {
        // The directory macro has to be a string literal, because it is joined to the rest of the
        // path at compile time.
        const QByteArray bytes = fileBytes(QStringLiteral(LINTAVO_TEST_DATA_DIR "/opml/") + QLatin1String(c.file));
        const DMDocumentOPML::OPMLContent content = DMDocumentOPML::contentWithOPMLData(bytes);
        EXPECT_FALSE(content.error) << c.file << ": " << qPrintable(content.error.localizedDescription);
        EXPECT_EQ(content.title.value_or(QString()), c.title) << c.file;
        EXPECT_EQ(contextText(content), c.rows) << c.file;
    }
}

// In pre-order One is 0, Two 1, Three 2, Four 3, Five 4 and Six 5, so the state "0,2" opens One
// and Three and leaves Five closed.
TEST(DMDocumentOPMLTest, ExportedOutlineReadsBackWithItsExpansion)
{
    const DMDocumentOPML::OPMLContent original = DMDocumentOPML::contentWithOPMLString(
        opml(u"<head><expansionState>0,2</expansionState></head><body>"
             "<outline text=\"One\" _note=\"n &amp; m\"><outline text=\"Two\" _status=\"checked\"/>"
             "<outline text=\"Three\"><outline text=\"Four\"/></outline></outline>"
             "<outline text=\"Five\"><outline text=\"Six\" _status=\"checked\"/></outline></body>"_s));
    ASSERT_TRUE(original.context);
    const QString rows = outlineText(*original.context);
    // This pins the starting point, so that the comparison at the end cannot succeed on rows that
    // were already wrong. One is "[-]" since Two is checked and Four is not. Five has no status of
    // its own and is "[x]" because its only child is checked.
    ASSERT_EQ(rows, u"One | n & m [-] +\n\tTwo [x]\n\tThree +\n\t\tFour\nFive [x]\n\tSix [x]\n"_s);

    // Leaves and the collapsed "Five" are left out of the state written: it lists 0 and 2.
    const DMDocumentOPML::OPMLContent back =
        DMDocumentOPML::contentWithOPMLString(exportedText(u"Title & more"_s, *original.context));
    EXPECT_FALSE(back.error);
    EXPECT_EQ(back.title.value_or(QString()), u"Title & more"_s);
    ASSERT_TRUE(back.context);
    EXPECT_EQ(outlineText(*back.context), rows);
}

// The sibling already holds the title the import brings, so the document has to end up as "Plans
// 1". The old root is kept in a variable to show that the import puts in a new one and does not
// fill the old.
TEST(DMDocumentOPMLTest, ContentGoesInSilentlyAndTheTitleChangeIsReportedOnce)
{
    auto folder = KSTreeItem::create<KSTreeItem>();
    folder->setIsGroup(true);
    auto sibling = KSTreeItem::create<DMDocument>();
    sibling->setTitle(u"Plans"_s);
    auto document = KSTreeItem::create<DMDocument>();
    document->setID(u"DOC"_s);
    folder->addChild(sibling);
    folder->addChild(document);
    const DMDocumentInnerObjectPtr previous = DMDocumentInnerObject::rootInnerObject();
    document->setContext(previous);

    const auto notifier = std::make_shared<RecordingNotifier>();
    document->setEventsNotifier(notifier.get());
    // Observation starts after the set-up, so the changes made above stay out of the recorded
    // list.
    document->beginObservation();

    DMDocumentOPML::applyContent(*document, DMDocumentOPML::contentWithOPMLString(
                                                opml(u"<head><title>Plans</title></head>"_s + kBodyACB)));
    EXPECT_EQ(document->title(), u"Plans 1"_s);
    ASSERT_TRUE(document->context());
    EXPECT_NE(document->context(), previous);
    EXPECT_EQ(outlineText(*document->context()), u"A\n\tB\nC\n"_s);
    EXPECT_FALSE(document->isLoading());
    // The loading state has to be off again on the document and its rows: a row that is still
    // loading stores a check state without passing it to the rows below.
    EXPECT_FALSE(document->context()->childAtIndex(0)->isLoading());
    // Only the title appears in the list. The replaced rows leave no line, so a listener has to
    // learn of them some other way.
    EXPECT_EQ(notifier->take(), QStringList({u"property will DOC.title Plans 1"_s, u"property did DOC.title Plans 1 -> 1"_s,
                                             u"property will DOC.title 1"_s, u"property did DOC.title 1 -> Plans 1"_s}));

    // Without a body the rows stay; a title still comes in.
    const DMDocumentInnerObjectPtr kept = document->context();
    DMDocumentOPML::applyContent(*document,
                                 DMDocumentOPML::contentWithOPMLString(opml(u"<head><title>New</title></head>"_s)));
    EXPECT_EQ(document->context(), kept);
    EXPECT_EQ(document->title(), u"New"_s);
    // Observation ends while the notifier still exists; as a later local it is destroyed before
    // the document.
    document->endObservation();
}

// The callback writes to locals by reference, so the test has to wait for it before it returns.
TEST(DMDocumentOPMLTest, ImportReadsInTheBackgroundAndFillsTheDocumentOnTheMainThread)
{
    auto document = KSTreeItem::create<DMDocument>();
    std::optional<KSError> result;
    QThread *completionThread = nullptr;
    DMDocumentOPML::loadOPMLData(
        document, fileBytes(QStringLiteral(LINTAVO_TEST_DATA_DIR "/opml/windows-1252.opml")),
        [&](const KSError &error) {
            result = error;
            completionThread = QThread::currentThread();
        });
    // Nothing happens to the document until the main thread's loop runs.
    EXPECT_FALSE(document->context());
    // The wait runs the event loop, which lets the result reach the main thread. It gives up after
    // 5000 ms and fails the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_FALSE(*result);
    EXPECT_EQ(completionThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(document->title(), u"Budget – 2027"_s);
    ASSERT_TRUE(document->context());
    EXPECT_EQ(outlineText(*document->context()), u"“Quoted” costs €12\n\tCafé\n"_s);

    // A text that is no outline still completes, with the reason.
    result.reset();
    DMDocumentOPML::loadOPMLText(document, u"<opml/>"_s,
                                 [&](const KSError &error) { result = error; });
    // The result was emptied before this second import. With the old value still there the wait
    // would end at once and check the first import again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(result->code, DMDocumentOPML::OPMLErrorNoBody);
    // A failed import leaves the rows of the earlier one in place.
    EXPECT_EQ(outlineText(*document->context()), u"“Quoted” costs €12\n\tCafé\n"_s);
}

// The weak pointer shows whether the running import holds the document. It may not, but it must
// still report completion after the document has gone.
TEST(DMDocumentOPMLTest, ImportDoesNotKeepADroppedDocumentAlive)
{
    auto document = KSTreeItem::create<DMDocument>();
    const std::weak_ptr<DMDocument> watched = document;
    bool completed = false;
    DMDocumentOPML::loadOPMLText(document, opml(kBodyACB),
                                 [&](const KSError &) { completed = true; });
    document.reset();
    // Checked before the event loop runs, so the document is gone while its completion is still to
    // come.
    EXPECT_TRUE(watched.expired());
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed; }, 5000));
}

// The seeds of the OPML reader's fuzz target: "bad-" files must be refused with a reason, the
// others read cleanly, and whatever rows a file gives must write out as OPML that reads back and
// settles after one more round (line breaks in values turn into blanks on the first).
TEST(DMDocumentOPMLTest, FuzzCorpusReplaysCleanly)
{
    const QDir corpus(QStringLiteral(LINTAVO_TEST_DATA_DIR "/../../fuzz/corpus/opml"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    // A wrong path lists no files, and the loop would then pass without checking anything.
    ASSERT_FALSE(names.isEmpty()) << qPrintable(corpus.path());
    for (const QString &name : names) {
        const DMDocumentOPML::OPMLContent content = DMDocumentOPML::contentWithOPMLData(fileBytes(corpus.filePath(name)));
        EXPECT_EQ(bool(content.error), name.startsWith(u"bad-"_s)) << qPrintable(name) << ": "
                                                                   << qPrintable(content.error.localizedDescription);
        // A refused file can still give the rows read before the fault, and those go through the
        // rounds below like any others.
        if (!content.context)
            continue;
        const QString first = exportedText(content.title.value_or(QString()), *content.context);
        const DMDocumentOPML::OPMLContent again = DMDocumentOPML::contentWithOPMLString(first);
        // An ASSERT, because the rows are dereferenced on the next line.
        ASSERT_FALSE(again.error) << qPrintable(name) << ": " << qPrintable(again.error.localizedDescription);
        const QString second = exportedText(again.title.value_or(QString()), *again.context);
        const DMDocumentOPML::OPMLContent third = DMDocumentOPML::contentWithOPMLString(second);
        // The second and third texts are compared, not the first: a value with a line break
        // changes once, from first to second, and has to stay the same from then on.
        EXPECT_EQ(exportedText(third.title.value_or(QString()), *third.context), second) << qPrintable(name);
    }
}
