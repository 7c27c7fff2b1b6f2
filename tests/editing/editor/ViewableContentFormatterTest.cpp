// The plain text of rows: marks, indentation, notes, numbering, rows left out by the filters, and
// the markup form's structure and escaping.

#include "OutlineFixture.h"

#include "editing/editor/ViewableContentFormatter.h"
#include "model/document/DMDocumentInnerObject.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Rows turns indented text into an outline whose lines serve as both row ID and title, then stores
// check marks, notes and empty titles on rows found by ID. Each test builds one, hands some of its
// rows to a ViewableContentFormatter with the options it needs, and compares the returned string
// character by character. A numbering function passed along is asked row by row and may answer
// with an empty string. The table test covers the plain text, and the tests after it cover the
// starting depth, single rows and the markup form.
struct Rows
{
    std::shared_ptr<DMDocumentInnerObject> root = DMDocumentInnerObject::rootInnerObject();

    // The outline's leaves listed in checked are stored checked; untitled rows get "" as title.
    Rows(const QString &outline, const QStringList &checked = {}, const QHash<QString, QString> &notes = {},
         const QStringList &untitled = {})
    {
        OutlineFixture::buildOutline(root, outline, DMDocumentInnerObject::staticClassInfo());
        root->beginLoading();
        // Checking leaves is enough: a group's mark is expected to follow from its children. With
        // only Milk checked, Shop is written as ▣, and with both X and Y checked, Done counts as
        // checked and is hidden.
        for (const QString &id : checked)
            row(id)->setCompletionState(DMCompletionStateChecked);
        for (auto note = notes.cbegin(); note != notes.cend(); ++note)
            row(note.key())->setNotes(note.value());
        for (const QString &id : untitled)
            row(id)->setTitle(QString());
        root->endLoading();
    }
    std::shared_ptr<DMDocumentInnerObject> row(const QString &id) const
    {
        // An unknown ID gives null, and the constructor uses the result directly, so each ID in
        // checked, notes and untitled has to occur in the outline.
        return std::dynamic_pointer_cast<DMDocumentInnerObject>(root->itemByID(id));
    }
    KSTreeItemList topLevel() const { return root->childItems(); }
};

struct Case
{
    const char *name;
    QString outline; // the top-level rows are the ones given
    QStringList checked;
    QHash<QString, QString> notes;
    QStringList untitled;
    bool showCheckboxes;
    bool hideChecked;
    bool hideUnchecked;
    // A row missing here gets an empty string from QHash::value, which is written as no number at
    // all.
    QHash<QString, QString> numbering; // row ID -> numbering text
    QString expected;
};

} // namespace

TEST(ViewableContentFormatterTest, PlainTextOfRows)
{
    // ▾ starts a row with children and - one without; □, ✓ and ▣ stand for unchecked, checked and
    // partly checked. Each level adds four spaces, and the first line of a note stands three
    // further in than its row: Milk at depth 1 starts after 4 spaces, its note after 7. The line
    // break belongs to the position between given rows, not to the text of a row, so leaving out
    // the first of two gives "\n- □ Next".
    const QList<Case> cases{
        {"one unchecked row", u"Milk"_s, {}, {}, {}, true, false, false, {}, u"- □ Milk"_s},
        {"group with a checked and an unchecked child", u"Shop\n  Milk\n  Eggs"_s, {u"Milk"_s}, {}, {}, true, false,
         false, {}, u"▾ ▣ Shop\n    - ✓ Milk\n    - □ Eggs"_s},
        {"partly checked only through a grandchild", u"A\n  B\n    C\n    D"_s, {u"C"_s}, {}, {}, true, false, false, {},
         u"▾ ▣ A\n    ▾ ▣ B\n        - ✓ C\n        - □ D"_s},
        {"without checkboxes", u"Shop\n  Milk"_s, {u"Milk"_s}, {}, {}, false, false, false, {},
         u"▾ Shop\n    - Milk"_s},
        {"notes under their rows, further note lines as they are", u"Shop\n  Milk"_s, {},
         {{u"Shop"_s, u"weekly"_s}, {u"Milk"_s, u"two litres\nfresh"_s}}, {}, false, false, false, {},
         u"▾ Shop\n   weekly\n    - Milk\n       two litres\nfresh"_s},
        {"numbering without checkboxes", u"Title"_s, {}, {}, {}, false, false, false, {{u"Title"_s, u"1."_s}},
         u"- 1. Title"_s},
        {"numbering after the checkbox", u"Title"_s, {}, {}, {}, true, false, false, {{u"Title"_s, u"1."_s}},
         u"- □ 1. Title"_s},
        {"an empty title keeps its marks", u"Row"_s, {}, {}, {u"Row"_s}, true, false, false, {}, u"- □ "_s},
        {"several rows joined, no line break at the end", u"A\nB"_s, {}, {}, {}, false, false, false, {},
         u"- A\n- B"_s},
        {"a hidden checked group takes its children; a first row left out leaves a line break",
         u"Done\n  X\n  Y\nNext"_s, {u"X"_s, u"Y"_s}, {}, {}, true, true, false, {}, u"\n- □ Next"_s},
        {"hidden checked rows among children", u"Shop\n  Milk\n  Eggs"_s, {u"Milk"_s}, {}, {}, false, true, false, {},
         u"▾ Shop\n    - Eggs"_s},
        {"hiding unchecked rows hides a partly checked parent with its checked child", u"Shop\n  Milk\n  Eggs\nDone"_s,
         {u"Milk"_s, u"Done"_s}, {}, {}, false, false, true, {}, u"\n- Done"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows and formatter are made anew for each case, so no option or state of one case
        // reaches the next.
        const Rows rows(c.outline, c.checked, c.notes, c.untitled);
        ViewableContentFormatter formatter;
        formatter.setShowCheckboxes(c.showCheckboxes);
        formatter.setHideCheckedItems(c.hideChecked);
        formatter.setHideUncheckedItems(c.hideUnchecked);
        const QHash<QString, QString> numbering = c.numbering;
        const QString text = formatter.numberedContentFromItems(
            rows.topLevel(), [&numbering](const DMDocumentInnerObject &row) { return numbering.value(row.ID()); });
        EXPECT_EQ(text, c.expected);
    }
}

TEST(ViewableContentFormatterTest, GivenRowsStartAtTheirOwnDepth)
{
    // Rows from deep inside an outline are written as the top of their own outline, and the
    // numbering function is asked about the given rows themselves.
    const Rows rows(u"A\n  B\n    C\n  D"_s);
    ViewableContentFormatter formatter;
    formatter.setShowCheckboxes(false);
    // Records the order of the questions: a parent comes before its children, and C is asked about
    // although only B and D are given, because B brings its children along.
    QStringList asked;
    const QString text = formatter.numberedContentFromItems(
        {rows.row(u"B"_s), rows.row(u"D"_s)}, [&asked](const DMDocumentInnerObject &row) {
            asked << row.ID();
            return QString();
        });
    EXPECT_EQ(text, u"▾ B\n    - C\n- D"_s);
    EXPECT_EQ(asked, (QStringList{u"B"_s, u"C"_s, u"D"_s}));
    EXPECT_TRUE(formatter.contentFromItems({}).isEmpty());
}

TEST(ViewableContentFormatterTest, OneRowFromALevel)
{
    const Rows rows(u"A\n  B\n    C"_s);
    ViewableContentFormatter formatter;
    // A is level 1, B level 2 and C level 3. From level 1, B is therefore one step in (4 spaces)
    // and C two (8); from level 2 the same rows start at 0 and 4.
    formatter.setShowCheckboxes(false);
    // Indented by the levels below the given one; nothing above it, or from a negative level.
    EXPECT_EQ(formatter.buildItemContent(rows.row(u"B"_s), 1), u"    ▾ B\n        - C"_s);
    EXPECT_EQ(formatter.buildItemContent(rows.row(u"B"_s), 2), u"▾ B\n    - C"_s);
    EXPECT_TRUE(formatter.buildItemContent(rows.row(u"B"_s), 3).isEmpty());
    EXPECT_TRUE(formatter.buildItemContent(rows.row(u"B"_s), -1).isEmpty());
    // A null row gives empty text instead of being dereferenced.
    EXPECT_TRUE(formatter.buildItemContent(nullptr, 0).isEmpty());
}

TEST(ViewableContentFormatterTest, MarkupForm)
{
    const Rows rows(u"Shop\n  Milk\n  Eggs"_s, {u"Milk"_s});
    // Only the title changes, after the outline is built, so the row keeps the ID Shop. The value
    // attribute below shows that the markup carries the ID and not the title.
    rows.row(u"Shop"_s)->setTitle(u"Fish & \"chips\" <b>'s\nnext"_s);
    ViewableContentFormatter formatter;
    formatter.setXmlFormat(true);
    EXPECT_EQ(formatter.numberedContentFromItems(
                  rows.topLevel(), [](const DMDocumentInnerObject &row) { return row.ID() == u"Milk"_s ? u"1."_s : QString(); }),
              u"\n<ul>\n"
              u"<li type=\"disc\" value=\"Shop\"><en-todo/> Fish &amp; &quot;chips&quot; &lt;b&gt;&apos;s \nnext"
              u"\n<ul>\n<li type=\"disc\" value=\"Milk\"><en-todo checked=\"true\"/>1. Milk</li>\n"
              u"<li type=\"disc\" value=\"Eggs\"><en-todo/> Eggs</li>\n</ul>\n"
              u"</li>\n</ul>\n"_s);
    // Also after a line break, so that no reader folding line breaks away runs words together.
    EXPECT_EQ(ViewableContentFormatter::encodeEntities(u"a \nb\n\nc"_s), u"a \nb \n \nc"_s);
}
