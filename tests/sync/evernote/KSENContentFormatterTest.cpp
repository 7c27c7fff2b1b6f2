/*
 * Pins down, string for string, the markup that the formatter makes of a tree of rows. The tests
 * build small trees in memory, set properties on the rows and compare the result with literal
 * markup, so a changed space or line break fails them. Two forms are covered: ENML, which may go
 * into a note, and an HTML form that adds the rows' notes and draws other checkboxes. Numbers come
 * from where a row stands in its tree, so rows are put under a root before they are formatted. The
 * last test parses both forms back and has the in-memory account judge them as note content.
 */
#include "sync/evernote/KSENContentFormatter.h"

#include "evernote/KSMemoryEvernoteAccount.h"

#include "model/document/DMDocumentInnerObject.h"
#include "model/xml/EZDocument.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds one row with its children in the order given, which is also the order they are listed and
// numbered in. The ID matters as much as the title: it comes back as the "value" attribute of the
// row's item.
DMDocumentInnerObjectPtr row(const QString &id, const QString &title,
                             std::initializer_list<DMDocumentInnerObjectPtr> children = {})
{
    auto item = KSTreeItem::create<DMDocumentInnerObject>();
    item->setID(id);
    item->setTitle(title);
    for (const DMDocumentInnerObjectPtr &child : children)
        item->addChild(child);
    return item;
}

// The root is only the container: neither its ID nor its title turns up in the expected markup,
// and numbering starts at its children.
DMDocumentInnerObjectPtr rootWith(std::initializer_list<DMDocumentInnerObjectPtr> children)
{
    return row(u"ROOT"_s, u"Group"_s, children);
}

// One row with the given properties, alone under a root, formatted as a list.
QString formattedRow(const DMDocumentInnerObjectPtr &item, bool forEvernote, bool showCheckboxes = false)
{
    // Checkboxes are off here unless asked for, while a new formatter has them on. With no
    // numbering and an empty filter, which lets every row through, the result holds just the
    // property under test.
    KSENContentFormatter formatter;
    formatter.setShowCheckboxes(showCheckboxes);
    return formatter.listMarkup(rootWith({item}), KSNumerationStyleNone, {},
                                forEvernote);
}

// The note content the Evernote service builds around the list.
QByteArray noteEnvelope(const QString &list)
{
    // The list goes in as it is, without escaping, so one character that XML forbids in it makes
    // the whole note fail to parse.
    return (u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\">\n"
            "<en-note lang=\"DOCUMENT-ID\">"_s
            + list + u"</en-note>"_s)
        .toUtf8();
}

}  // namespace

TEST(KSENContentFormatterTest, CheckedColouredBoldUnderlinedNumberedRow)
{
    const auto item = row(u"R3"_s, u"A&B"_s);
    item->setCompletionState(DMCompletionStateChecked);
    item->setColor(2);
    item->setFontStyle(LNFontStyleBold | LNFontStyleUnderline);
    // The root is not handed to the formatter, yet it decides the number: R3 is its third child,
    // hence " 3 " in the result.
    const auto root = rootWith({row(u"R1"_s, u"x"_s), row(u"R2"_s, u"y"_s), item});

    const KSENContentFormatter formatter;
    // The order of nesting is fixed: checkbox first, then colour, then bold. The number stands
    // inside the bold but outside the underline, which covers the title alone. The title's "&" is
    // escaped and the item ends with a line break.
    EXPECT_EQ(formatter.buildContentForItemNumeration(item, KSNumerationStyleLastIndex),
              uR"(<li type="disc" value="R3"><en-todo checked="true"/><font color="#FF7677"><b> 3 <u>A&amp;B</u></b></font></li>)"
              "\n"_s);
}

TEST(KSENContentFormatterTest, NestedListInBothForms)
{
    auto a1 = row(u"A1"_s, u"a1"_s);
    a1->setNotes(u"first\nsecond"_s);
    // Only one of A's two children is checked, so A itself is expected with an open checkbox.
    a1->setCompletionState(DMCompletionStateChecked);
    auto b = row(u"B"_s, u"b"_s);
    // The bullet follows this flag and not the presence of children: A1 has none and still gets
    // "disc", while B gets "circle".
    b->setIsGroup(false);
    const auto root = rootWith({row(u"A"_s, u"a"_s, {a1, row(u"A2"_s, u"a2"_s)}), b});

    KSENContentFormatter formatter;
    EXPECT_TRUE(formatter.showCheckboxes());
    // This call gives the ENML form, so A1's note is absent. The children of A do not go inside
    // A's item: they follow it in an item of their own, styled to show no bullet, which holds the
    // nested list.
    EXPECT_EQ(formatter.formatNumeration(root, KSNumerationStyleFullPath),
              uR"(<ul>
<li type="disc" value="A"><en-todo/> 1 a</li>
<li style="list-style: none; display: inline">
<ul>
<li type="disc" value="A1"><en-todo checked="true"/> 1.1 a1</li>
<li type="disc" value="A2"><en-todo/> 1.2 a2</li>
</ul>
</li>
<li type="circle" value="B"><en-todo/> 2 b</li>
</ul>)"_s);

    // The setting stays with the formatter for later calls. Without checkbox and number the title
    // follows the tag directly, because the spaces around a number come with the number. The note
    // is written after A1's item and before A2's, with no line break behind it, and its own line
    // break gets a space in front.
    formatter.setShowCheckboxes(false);
    EXPECT_EQ(formatter.listMarkup(root, KSNumerationStyleNone, {}, false),
              uR"(<ul>
<li type="disc" value="A">a</li>
<li style="list-style: none; display: inline">
<ul>
<li type="disc" value="A1">a1</li>
<font color="#9d9d9d"><note> first)" " \n" R"(second </note> </font><li type="disc" value="A2">a2</li>
</ul>
</li>
<li type="circle" value="B">b</li>
</ul>)"_s);
}

TEST(KSENContentFormatterTest, NothingToListGivesNull)
{
    // The checks ask for null, so an empty string that is not null would fail them. A root without
    // rows gives null too, unlike a root whose rows are all refused by a filter, which gives an
    // empty list.
    const KSENContentFormatter formatter;
    EXPECT_TRUE(formatter.formatNumeration(nullptr, KSNumerationStyleNone).isNull());
    EXPECT_TRUE(formatter.formatNumeration(rootWith({}), KSNumerationStyleLastIndex).isNull());
    EXPECT_TRUE(formatter.buildContentForItemNumeration(nullptr, KSNumerationStyleNone).isNull());
    EXPECT_TRUE(KSENContentFormatter::encodeEntities(QString()).isNull());
    EXPECT_TRUE(KSENContentFormatter::encodeEntities(u""_s).isNull());
}

TEST(KSENContentFormatterTest, ColourIndexes)
{
    // Index 0 writes no font element at all, and 1 to 6 have colours of their own. Values outside
    // that range, such as -1 and 1000, get the same colour as 7 and are not treated as uncoloured.
    const struct
    {
        qint64 index;
        const char *open;
    } cases[] = {
        {0, ""},
        {1, R"(<font color="#9D9D9D">)"},
        {2, R"(<font color="#FF7677">)"},
        {3, R"(<font color="#FFA81E">)"},
        {4, R"(<font color="#5AAB0B">)"},
        {5, R"(<font color="#3F9CE4">)"},
        {6, R"(<font color="#B674D2">)"},
        {7, R"(<font color="#5D5D5D">)"},
        {-1, R"(<font color="#5D5D5D">)"},
        {1000, R"(<font color="#5D5D5D">)"},
    };
    for (const auto &c : cases) {
        const auto item = row(u"R"_s, u"t"_s);
        item->setColor(c.index);
        const QString open = QString::fromUtf8(c.open);
        // No opening tag means no closing tag either, so the case for index 0 expects the bare
        // title.
        const QString close = open.isEmpty() ? QString() : u"</font>"_s;
        EXPECT_EQ(formattedRow(item, true), u"<ul>\n<li type=\"disc\" value=\"R\">"_s + open + u"t"_s + close
                                                + u"</li>\n</ul>"_s)
            << c.index;
    }
}

TEST(KSENContentFormatterTest, StyleBitsNestAroundTheNumbering)
{
    // Bold and italic enclose the number, underline and strikethrough only the title. 15 sets all
    // four bits and shows the full order: bold, italic, number, underline, strikethrough. An empty
    // title keeps its style tags, with nothing between them.
    const struct
    {
        LNFontStyleMask style;
        const char *title;
        const char *content;
    } cases[] = {
        {0, "t", " 1 t"},
        {LNFontStyleStrikethrough, "t", " 1 <strike>t</strike>"},
        {LNFontStyleUnderline, "t", " 1 <u>t</u>"},
        {LNFontStyleItalic, "t", "<i> 1 t</i>"},
        {LNFontStyleBold, "t", "<b> 1 t</b>"},
        {15, "t", "<b><i> 1 <u><strike>t</strike></u></i></b>"},
        {15, "", "<b><i> 1 <u><strike></strike></u></i></b>"},
        // The clear request is no style of its own.
        {LNFontStyleClear | LNFontStyleBold, "t", "<b> 1 t</b>"},
    };
    for (const auto &c : cases) {
        const auto item = row(u"R"_s, QString::fromUtf8(c.title));
        item->setFontStyle(c.style);
        // The row needs a parent to have a position: as the only child it gets the 1 that each
        // case expects.
        const auto root = rootWith({item});
        KSENContentFormatter formatter;
        formatter.setShowCheckboxes(false);
        EXPECT_EQ(formatter.buildContentForItemNumeration(item, KSNumerationStyleLastIndex),
                  u"<li type=\"disc\" value=\"R\">"_s + QString::fromUtf8(c.content) + u"</li>\n"_s)
            << c.style << ' ' << c.title;
    }

    // An empty title without numbering leaves the item empty but for the checkbox.
    const auto empty = row(u"E"_s, QString());
    const auto emptyRoot = rootWith({empty});
    EXPECT_EQ(KSENContentFormatter().buildContentForItemNumeration(empty, KSNumerationStyleNone),
              uR"(<li type="disc" value="E"><en-todo/></li>)"
              "\n"_s);
}

TEST(KSENContentFormatterTest, NumberingStylesFollowTheRowsIndexPath)
{
    // Positions count the shown siblings only, as the rows' own numbering does.
    auto hidden = row(u"H"_s, u"h"_s);
    auto g0 = row(u"G0"_s, u"g0"_s);
    auto g1 = row(u"G1"_s, u"g1"_s);
    auto c0 = row(u"C0"_s, u"c0"_s, {g0, hidden, g1});
    auto r1 = row(u"R1"_s, u"r1"_s, {c0});
    const auto root = rootWith({row(u"R0"_s, u"r0"_s), r1});
    // The hidden row stands between G0 and G1, so G1 is expected as 2 and not 3, and as 2.1.2 in
    // the full path.
    hidden->setIsHidden(true);
    const QList<DMDocumentInnerObjectPtr> rows{r1, c0, g0, hidden, g1};

    const struct
    {
        KSNumerationStyle style;
        // The order must match that of the rows list, since both are read with the same index. The
        // hidden row has an empty number in every style.
        QStringList numbers;  // of r1, c0, g0, hidden, g1
    } cases[] = {
        {KSNumerationStyleNone, {"", "", "", "", ""}},
        {KSNumerationStyleLastIndex, {"2", "1", "1", "", "2"}},
        {KSNumerationStyleFullPath, {"2", "2.1", "2.1.1", "", "2.1.2"}},
        {KSNumerationStyleLevelMarkers, {"II.", "A.", "1.", "", "2."}},
    };
    KSENContentFormatter formatter;
    formatter.setShowCheckboxes(false);
    for (const auto &c : cases) {
        const QString list = formatter.formatNumeration(root, c.style);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QString number = c.numbers[i];
            // Checks the table against the rows' own numbering first, so that a failure below
            // points to the formatter and not to a wrong expectation.
            ASSERT_EQ(number, KSNumeration::numberingString(*rows[i], c.style));
            // An empty number also drops the two spaces around it. The hidden row is looked for as
            // well: it is still listed, only without a number.
            const QString item = u"<li type=\"disc\" value=\""_s + rows[i]->ID() + u"\">"_s
                                 + (number.isEmpty() ? QString() : u' ' + number + u' ') + rows[i]->title()
                                 + u"</li>\n"_s;
            EXPECT_TRUE(list.contains(item)) << c.style << ' ' << item.toStdString() << '\n' << list.toStdString();
        }
    }
    // A single row is numbered where it stands.
    EXPECT_TRUE(formatter.buildContentForItemNumeration(g1, KSNumerationStyleFullPath)
                    .startsWith(uR"(<li type="disc" value="G1"> 2.1.2 g1</li>)"_s));
}

TEST(KSENContentFormatterTest, EntitiesAndLineBreaks)
{
    // Encoding drops forbidden characters, escapes the five XML characters and puts a space before
    // each line break that has text in front. A break at the very start gets none, nor does one
    // after a space, tab or no-break space. Encoding is not repeatable: "&lt;" becomes "&amp;lt;",
    // so a text must pass through it once.
    const struct
    {
        QString text;
        QString encoded;
    } cases[] = {
        {u"a<b"_s, u"a&lt;b"_s},
        {uR"(&<>'")"_s, u"&amp;&lt;&gt;&apos;&quot;"_s},
        {u"&lt;"_s, u"&amp;lt;"_s},
        {u"x\ny"_s, u"x \ny"_s},
        {u"\nx"_s, u"\nx"_s},
        {u"x \ny"_s, u"x \ny"_s},
        {u"x\t\ny"_s, u"x\t\ny"_s},
        {u"x\u00A0\ny"_s, u"x\u00A0\ny"_s},  // a no-break space is horizontal space too
        {u"x\ry"_s, u"x \ry"_s},
        {u"x\u0085y"_s, u"x \u0085y"_s},
        {u"x\u2028y"_s, u"x \u2028y"_s},
        {u"x\u2029y"_s, u"x \u2029y"_s},
        // Each break of a pair is a break of its own: only horizontal space stands in for the space.
        {u"x\r\ny"_s, u"x \r \ny"_s},
        {u"x\n\ny"_s, u"x \n \ny"_s},
        {u"a>\nb"_s, u"a&gt; \nb"_s},
        // What XML does not allow is dropped before the breaks are looked at.
        {u"a\x01\nb\x1F"_s, u"a \nb"_s},
        {u"a \x02\nb"_s, u"a \nb"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KSENContentFormatter::encodeEntities(c.text), c.encoded) << c.text.toStdString();
    // A text with nothing left after the dropping gives null, just as an empty one does. Half a
    // surrogate pair is no character, so it is dropped too.
    EXPECT_TRUE(KSENContentFormatter::encodeEntities(u"\x01\uFFFF"_s).isNull());
    EXPECT_TRUE(KSENContentFormatter::encodeEntities(QString(QChar(0xD800))).isNull());
}

TEST(KSENContentFormatterTest, CheckboxesInBothForms)
{
    const struct
    {
        bool forEvernote;
        bool showCheckboxes;
        bool checked;
        const char *marks;
    } cases[] = {
        {true, true, false, "<en-todo/>"},
        {true, true, true, R"(<en-todo checked="true"/>)"},
        {true, false, true, ""},
        // A page has no "en-todo": its checkbox shows the state and cannot be changed.
        {false, true, false, R"(<input type="checkbox" disabled="disabled"/>)"},
        {false, true, true, R"(<input type="checkbox" checked="checked" disabled="disabled"/>)"},
        {false, false, true, ""},
        {false, false, false, ""},
    };
    for (const auto &c : cases) {
        const auto item = row(u"R"_s, u"t"_s);
        // A row with children is checked exactly when all of them are.
        item->addChild(row(u"C"_s, u"c"_s));
        // Set once the child is in place: by the rule above, an unchecked child added afterwards
        // would leave the row unchecked.
        item->setCompletionState(c.checked ? DMCompletionStateChecked : DMCompletionStateUnchecked);
        const QString list = formattedRow(item, c.forEvernote, c.showCheckboxes);
        // Only the beginning is compared, because the child's nested list follows the row's item.
        EXPECT_TRUE(list.startsWith(u"<ul>\n<li type=\"disc\" value=\"R\">"_s + QString::fromUtf8(c.marks) + u"t</li>\n"_s))
            << c.forEvernote << c.showCheckboxes << c.checked << '\n' << list.toStdString();
    }
}

TEST(KSENContentFormatterTest, RowNotesInTheHtmlFormOnly)
{
    // The texts "(null)" and "<null>" count as no note, and so does a note that is empty once its
    // forbidden characters are gone. Tags typed into a note are escaped and come out as text.
    const struct
    {
        QString note;
        QString written;  // after the row's item; empty for none
    } cases[] = {
        {QString(), QString()},
        {u"(null)"_s, QString()},
        {u"<null>"_s, QString()},
        {u"\x01"_s, QString()},
        {u"See <b>this</b> & that"_s, u"<font color=\"#9d9d9d\"><note> See &lt;b&gt;this&lt;/b&gt; &amp; that </note> </font>"_s},
        {u"<script>alert(1)</script>"_s,
         u"<font color=\"#9d9d9d\"><note> &lt;script&gt;alert(1)&lt;/script&gt; </note> </font>"_s},
    };
    for (const auto &c : cases) {
        const auto item = row(u"R"_s, u"t"_s);
        item->setNotes(c.note);
        EXPECT_EQ(formattedRow(item, false), u"<ul>\n<li type=\"disc\" value=\"R\">t</li>\n"_s + c.written + u"</ul>"_s)
            << c.note.toStdString();
        // The ENML form is the same string for every case, whatever the note says.
        EXPECT_EQ(formattedRow(item, true), u"<ul>\n<li type=\"disc\" value=\"R\">t</li>\n</ul>"_s);
    }
}

TEST(KSENContentFormatterTest, FilterIsAskedAboutTopLevelRowsOnly)
{
    const auto root = rootWith({row(u"A"_s, u"a"_s, {row(u"A1"_s, u"a1"_s)}),
                                row(u"B"_s, u"b"_s, {row(u"B1"_s, u"b1"_s, {row(u"B11"_s, u"b11"_s)})}),
                                row(u"C"_s, u"c"_s)});
    KSENContentFormatter formatter;
    formatter.setShowCheckboxes(false);
    QStringList asked;
    const QString list = formatter.listMarkup(
        root, KSNumerationStyleLastIndex,
        [&](const DMDocumentInnerObject &item) {
            asked << item.ID();
            return item.ID() != u"B";
        },
        false);
    // The exact list shows that each top-level row is asked about once, in order, and that A1, B1
    // and B11 are never asked about, whether their top row is kept or not.
    EXPECT_EQ(asked, (QStringList{"A", "B", "C"}));
    // B and everything below it are left out; C keeps its own number.
    EXPECT_EQ(list, uR"(<ul>
<li type="disc" value="A"> 1 a</li>
<li style="list-style: none; display: inline">
<ul>
<li type="disc" value="A1"> 1 a1</li>
</ul>
</li>
<li type="disc" value="C"> 3 c</li>
</ul>)"_s);

    // Refusing every row leaves a list without items, not the null string that a root without rows
    // gives.
    EXPECT_EQ(formatter.formatNumerationShouldAddBlock(root, KSNumerationStyleNone,
                                                       [](const DMDocumentInnerObject &) { return false; }),
              u"<ul>\n</ul>"_s);
}

TEST(KSENContentFormatterTest, HostileTextsAndIdsStayWellFormed)
{
    const QString loneSurrogate(QChar(0xDC00));
    // Quotes, tags and a ready-made "&amp;" must survive as typed, so the "&" has to be escaped
    // again. The control characters, the lone surrogate and U+FFFE must vanish, which leaves
    // exactly the kept text.
    const QString hostile = uR"(q"'<a href="x">&amp;</a>)"_s + u"\x01\x08\x0B\x1F"_s + loneSurrogate + u"\uFFFE end"_s;
    const QString kept = uR"(q"'<a href="x">&amp;</a> end)"_s;
    // An XML parser turns a literal tab or line break in an attribute into a space, so this ID
    // comes back whole only if they are written as character references. Unlike in titles, no
    // space is put before the breaks.
    const QString hostileID = u"id\" onload=\"x\t<&>\n\r"_s + u"\x01"_s + loneSurrogate;
    const QString keptID = u"id\" onload=\"x\t<&>\n\r"_s;

    const auto child = row(u"C"_s, hostile);
    child->setNotes(hostile + u"\nline"_s);
    child->setColor(3);
    child->setFontStyle(15);
    const auto top = row(hostileID, hostile, {child});
    top->setNotes(hostile);
    const auto root = rootWith({top});

    KSENContentFormatter formatter;
    const QString enml = formatter.formatNumeration(root, KSNumerationStyleLevelMarkers);
    const EZDocument note = EZDocument::documentWithXMLData(noteEnvelope(enml));
    ASSERT_FALSE(note.hasParseError()) << note.errorString().toStdString() << '\n' << enml.toStdString();
    ASSERT_EQ(note.rootElement()->name(), u"en-note");
    // An empty answer means that the account finds nothing wrong with the note.
    EXPECT_EQ(KSMemoryEvernoteAccount::enmlError(QString::fromUtf8(noteEnvelope(enml))), QString());
    const EZElement *list = note.rootElement()->firstChildElementNamed(u"ul"_s);
    ASSERT_TRUE(list);
    const EZElement *item = list->firstChildElementNamed(u"li"_s);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->valueForAttributeNamed(u"value"_s), keptID);
    EXPECT_EQ(item->value(), u" I. "_s + kept);
    // Two items for one top-level row: its own, and the one that wraps its child's list. The
    // child's item lies deeper and is not counted.
    EXPECT_EQ(list->childElements(u"li"_s).size(), 2);

    const QString html = formatter.listMarkup(root, KSNumerationStyleNone,
                                              {}, false);
    // The list needs no envelope here, as its outer "ul" serves as the root element.
    const EZDocument page = EZDocument::documentWithXMLString(html);
    ASSERT_FALSE(page.hasParseError()) << page.errorString().toStdString() << '\n' << html.toStdString();
    const QList<EZElement *> notes = page.rootElement()->childElements(u"font"_s);
    // Only the top row's note is a direct child of the outer list; the child's note and its colour
    // element sit in the nested one.
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0]->firstChildElementNamed(u"note"_s)->value(), u' ' + kept + u' ');
    EXPECT_EQ(page.rootElement()->firstChildElementNamed(u"li"_s)->valueForAttributeNamed(u"value"_s), keptID);
    // The page's checkbox inputs are no ENML: only the ENML form may go into a note.
    EXPECT_NE(KSMemoryEvernoteAccount::enmlError(QString::fromUtf8(noteEnvelope(html))), QString());
}
