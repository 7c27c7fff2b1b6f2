/*
 * Checks how a tree of rows becomes attributed text: indentation, bullets or numbers, check
 * glyphs, notes and character styles. The rendering functions receive only a row, and the options
 * come from the document whose context is the root of that row, so the tests change the document
 * and render the same tree again. Rows outside a document fall back to plain bullets. Most
 * expectations compare the whole string, which makes each tab and space part of the contract.
 */
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObjectRichText.h"
#include "model/document/KSNumeration.h"

#include "foundation/design/ColorPlus.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace DMDocumentInnerObjectRichText;

namespace {

DMDocumentInnerObjectPtr textRow(const QString &title, DMCompletionState state = DMCompletionStateUnchecked,
                                 const QString &notes = {})
{
    auto item = KSTreeItem::create<DMDocumentInnerObject>();
    item->setID(title);
    item->setTitle(title);
    item->setNotes(notes);
    // The state is set while the row counts as loading, the phase in which rows do not report
    // changes to their parents.
    item->beginLoading();
    item->setCompletionState(state);
    item->endLoading();
    return item;
}

// Group( A(A1 A2✓) B✓ C ), A with a note, C with the "(null)" note broken writers leave.
class RichTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = DMDocumentInnerObject::rootInnerObject();
        a = textRow(u"A"_s, DMCompletionStateUnchecked, u"first note"_s);
        a1 = textRow(u"A1"_s);
        a2 = textRow(u"A2"_s, DMCompletionStateChecked);
        b = textRow(u"B"_s, DMCompletionStateChecked);
        c = textRow(u"C"_s, DMCompletionStateUnchecked, u"(null)"_s);
        // A gets one unchecked and one checked child, which makes it the partly checked row that
        // the glyph tests need.
        a->addChild(a1);
        a->addChild(a2);
        root->addChild(a);
        root->addChild(b);
        root->addChild(c);
        document = KSTreeItem::create<DMDocument>();
        // This ties the rows to the document; without it the option setters below would have no
        // effect on the text.
        document->setContext(root);
    }

    // With false the root's own line is left out, though its children keep their indentation of
    // one tab.
    QString text() const { return attributedStringWithRoot(*root, false).string(); }
    // Takes the expected number from KSNumeration itself, so the style loop tests where numbers
    // are placed and not how they are formed. Path entries count from zero.
    static QString number(QList<qsizetype> path, qint64 style)
    {
        return KSNumeration::numberForPath(KSIndexPath(path), style);
    }

    DMDocumentInnerObjectPtr root, a, a1, a2, b, c;
    std::shared_ptr<DMDocument> document;
};

TEST_F(RichTextTest, BulletsAndCheckGlyphs)
{
    // A row is one tab per level, its mark, the title, a space and a line break. The note follows
    // on its own line, one tab deeper. C shows no note line because "(null)" counts as no note.
    EXPECT_EQ(text(), u"\t- A \n\t\tfirst note\n\t\t- A1 \n\t\t- A2 \n\t- B \n\t- C \n"_s);
    EXPECT_EQ(attributedString(*root).string().left(10), u"- Group \n\t"_s);

    document->setShowCheckBox(true);
    EXPECT_EQ(text(), u"\t\u25A3 A \n\t\tfirst note\n\t\t\u25A1 A1 \n\t\t\u2713 A2 \n\t\u2713 B \n\t\u25A1 C \n"_s);
    // Both children of A are now checked, so A changes its glyph without being touched itself.
    a1->setCompletionState(DMCompletionStateChecked);
    EXPECT_TRUE(text().startsWith(u"\t\u2713 A \n"_s));
}

TEST_F(RichTextTest, NumberingStylesWithAndWithoutCheckBoxes)
{
    for (qint64 style : {KSNumerationStyleLastIndex, KSNumerationStyleFullPath, KSNumerationStyleLevelMarkers}) {
        document->setNumerationStyle(style);
        for (bool checkBoxes : {false, true}) {
            document->setShowCheckBox(checkBoxes);
            // Gives an empty string when check boxes are off: a numbered row then starts with its
            // number and has no dash either.
            auto mark = [&](const QString &glyph) { return checkBoxes ? glyph : QString(); };
            const QString expected = u"\t"_s + mark(u"\u25A3 "_s) + number({0}, style) + u" A \n\t\tfirst note\n"_s
                + u"\t\t"_s + mark(u"\u25A1 "_s) + number({0, 0}, style) + u" A1 \n"_s
                + u"\t\t"_s + mark(u"\u2713 "_s) + number({0, 1}, style) + u" A2 \n"_s
                + u"\t"_s + mark(u"\u2713 "_s) + number({1}, style) + u" B \n"_s
                + u"\t"_s + mark(u"\u25A1 "_s) + number({2}, style) + u" C \n"_s;
            EXPECT_EQ(text(), expected) << style << checkBoxes;
        }
    }
    document->setNumerationStyle(KSNumerationStyleLastIndex);
    document->setShowCheckBox(false);
    EXPECT_TRUE(text().startsWith(u"\t1 A \n"_s));
    // C is the third child of the root, at zero-based index 2.
    EXPECT_EQ(numerationStringForItem(*root, *c), u"3"_s);
}

TEST_F(RichTextTest, HiddenRowsLeaveTheTextAndTheCount)
{
    document->setNumerationStyle(KSNumerationStyleLastIndex);
    document->setHideCheckedElements(true);
    // A2 and B are checked and drop out. Numbers count visible rows only, so C moves up from 3 to
    // 2.
    EXPECT_EQ(text(), u"\t1 A \n\t\tfirst note\n\t\t1 A1 \n\t2 C \n"_s);

    // Hiding unchecked rows keeps an unchecked row that has a checked row below it.
    document->setHideCheckedElements(false);
    document->setHideUncheckedElements(true);
    document->setShowCheckBox(true);
    // A1 and C disappear, and A2 becomes number 1 under A. A stays because of A2, and keeps its
    // partly checked glyph although A1 is hidden.
    EXPECT_EQ(text(), u"\t\u25A3 1 A \n\t\tfirst note\n\t\t\u2713 1 A2 \n\t\u2713 2 B \n"_s);
}

TEST_F(RichTextTest, EmptyTitleAndRowsOutsideDocuments)
{
    c->setTitle({});
    // The two spaces are the one after the dash and the one after the empty title.
    EXPECT_TRUE(text().endsWith(u"\t- B \n\t-  \n"_s));

    auto loose = textRow(u"L"_s, DMCompletionStateChecked);
    loose->addChild(textRow(u"M"_s));
    // Here the top row is rendered too and starts at level 0, without a tab.
    EXPECT_EQ(attributedString(*loose).string(), u"- L \n\t- M \n"_s);
}

TEST_F(RichTextTest, StyleBitsReachTitleAndNumber)
{
    document->setNumerationStyle(KSNumerationStyleLastIndex);
    b->setFontStyle(LNFontStyleBold | LNFontStyleStrikethrough);
    b->setColor(2);
    EXPECT_TRUE(mainTextAttributes(*b).font.bold());
    EXPECT_TRUE(mainTextAttributes(*b).strikethrough);
    EXPECT_FALSE(mainTextAttributes(*b).underline);
    EXPECT_TRUE(numberingTextAttributes(*b).font.bold());
    // The number takes over bold and colour from its row, but a line through the title must not
    // cross the number.
    EXPECT_FALSE(numberingTextAttributes(*b).strikethrough);
    EXPECT_EQ(numberingTextAttributes(*b).color, ColorPlus::ksFontColorColorForIntegerColor(2));
    EXPECT_EQ(noteAttributes().color, QColor(0x9D9D9D));
    EXPECT_FALSE(defaultAttributes().color);

    const KSAttributedString styled = attributedStringWithRoot(*root, false);
    const qsizetype title = styled.string().indexOf(u"B \n"_s);
    EXPECT_EQ(styled.attributesAt(title), mainTextAttributes(*b));
    // The line reads "\t2 B \n", so two characters before the title lies the digit 2, with the
    // separating space in between.
    EXPECT_EQ(styled.attributesAt(title - 2), numberingTextAttributes(*b));

    const auto rendered = styled.toTextDocument();
    // Positions in the string are used as cursor positions below, which works only if both texts
    // match character for character.
    EXPECT_EQ(rendered->toPlainText(), styled.string());
    QTextCursor cursor(rendered.get());
    cursor.setPosition(int(title) + 1); // the format of the character before the cursor
    EXPECT_TRUE(cursor.charFormat().fontStrikeOut());
    EXPECT_TRUE(cursor.charFormat().font().bold());
}

} // namespace
