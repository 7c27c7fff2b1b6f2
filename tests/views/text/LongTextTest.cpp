// A row text view holding a line longer than a piece: it lays it out as pieces, one paragraph
// each, and the text goes in and comes out, is edited, copied and pasted as if the breaks between
// the pieces were not there.
#include "views/text/LNTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString words(qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += u"one two three four five six seven eight nine ten "_s;
    text.truncate(length);
    return text;
}

// The paragraphs of the view's document: none longer than a piece, and none that begins with a mark
// of the character before it or the second half of a character.
void expectPieces(const LNTextView &view)
{
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_LE(block.length() - 1, LNTextView::LongestPiece) << "paragraph " << block.blockNumber();
        const QString text = block.text();
        if (!text.isEmpty()) {
            EXPECT_FALSE(text.front().isMark() || text.front().isLowSurrogate()) << "paragraph " << block.blockNumber();
        }
    }
}

}  // namespace

TEST(LongTextTest, ATextComesOutAsItWentIn)
{
    const qsizetype piece = LNTextView::LongestPiece;
    struct Case
    {
        const char *name;
        QString text;
        QString expected;  // when it is not the text itself
        int paragraphs;    // at least
    };
    const QList<Case> cases{
        {"short lines", u"first\nsecond\n\nfourth"_s, {}, 4},
        {"a long line of words", words(3 * piece + 17), {}, 4},
        {"a long line without a space", QString(2 * piece + 5, u'x'), {}, 3},
        {"long lines between line feeds", words(piece + 40) + u'\n' + words(2 * piece) + u"\n\n"_s, {}, 6},
        {"accents that follow their letters", u"x"_s + QString(piece + 100, u'e').replace(u"ee"_s, u"e\u0301"_s), {}, 2},
        {"characters of two halves", u"x"_s + QString(u"\U0001F600"_s).repeated(piece), {}, 3},
        {"no-break spaces and line separators kept", words(piece + 3) + u"\u00A0a\u2028b"_s, {}, 2},
        // As a text view always took them: one paragraph break each.
        {"carriage returns", words(piece + 3) + u"\r\nx\ry"_s, words(piece + 3) + u"\nx\ny"_s, 4},
        // Read whole into memory of its own size, paragraph by paragraph.
        {"a large text", words(LNTextView::LargeText) + u"\n\n"_s + words(piece + 9) + u"\r\n\u2028"_s,
         words(LNTextView::LargeText) + u"\n\n"_s + words(piece + 9) + u"\n\u2028"_s, 130},
    };
    LNTextView view;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view.setText(c.text);
        EXPECT_EQ(view.text(), c.expected.isNull() ? c.text : c.expected);
        EXPECT_GE(view.document()->blockCount(), c.paragraphs);
        expectPieces(view);
    }
}

// An editable view given a large text prepares memory for reading it whole; what it reads is the
// same whether that memory is ready, too small for what was typed, or already used.
TEST(LongTextTest, ALargeTextBeingEditedComesOutAsTyped)
{
    LNTextView view;
    const QString text = words(LNTextView::LargeText + 10);
    for (const qsizetype typed : {qsizetype(1), qsizetype(LNTextView::LargeText / 8)}) {
        SCOPED_TRACE(typed);
        view.setText(text);
        QThreadPool::globalInstance()->waitForDone();
        QTextCursor cursor(view.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString(typed, u'x'));
        EXPECT_EQ(view.text(), text + QString(typed, u'x'));
        cursor.insertText(u"y"_s);
        EXPECT_EQ(view.text(), text + QString(typed, u'x') + u'y');
    }
}

TEST(LongTextTest, EditingCopyingAndPastingAcrossAPieceBreak)
{
    QWidget window;
    auto *view = new LNTextView(&window);
    view->resize(300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setReadOnly(false);
    view->setFocus();
    const QString text = words(2 * LNTextView::LongestPiece);
    view->setText(text);
    const QTextBlock second = view->document()->firstBlock().next();
    ASSERT_TRUE(second.isValid());
    const int breakAt = second.position();   // the second piece's first character, in the document
    const int textAt = breakAt - 1;          // and in the text
    const auto caretTo = [view](int position) {
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(position);
        view->setTextCursor(cursor);
    };

    // Backspace at the start of a piece takes the character before it, Delete at the end of one
    // the character after it.
    caretTo(breakAt);
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(view->text(), QString(text).remove(textAt - 1, 1));
    view->undo();
    EXPECT_EQ(view->text(), text);
    caretTo(breakAt - 1);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(view->text(), QString(text).remove(textAt, 1));
    view->undo();

    // The arrows step over the break as over no character.
    caretTo(breakAt);
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClicks(view, u"L"_s);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClicks(view, u"R"_s);
    EXPECT_EQ(view->text(), QString(text).insert(textAt + 1, u'R').insert(textAt - 1, u'L'));
    view->setText(text);

    // A copy holds no break; a paste keeps its line feeds, also inside a piece.
    QTextCursor selection = view->textCursor();
    selection.setPosition(breakAt - 5);
    selection.setPosition(breakAt + 5, QTextCursor::KeepAnchor);
    view->setTextCursor(selection);
    view->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), text.mid(textAt - 4, 9));
    caretTo(breakAt + 3);
    QApplication::clipboard()->setText(u"a\nb"_s);
    view->paste();
    EXPECT_EQ(view->text(), QString(text).insert(textAt + 3, u"a\nb"_s));
    QTest::keyClick(view, Qt::Key_Backspace);
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(view->text(), QString(text).insert(textAt + 3, u'a'));
}

// A reader that keeps the text (the recovery journal) is told only what changed since it last
// looked, and its first look is at the text the view was given, the giver's own (no copy): whatever
// the keys, pastes and undos did, across piece breaks too, the text it keeps by applying those
// changes is the view's, and a reader holding another text gets it whole.
TEST(LongTextTest, WhatChangedSinceTheLastLookMakesTheText)
{
    QWidget window;
    auto *view = new LNTextView(&window);
    view->resize(300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setReadOnly(false);
    view->setFocus();
    const qsizetype piece = LNTextView::LongestPiece;
    const QString given = words(3 * piece + 100);
    view->setText(given);
    const int breakAt = view->document()->firstBlock().next().position();
    const auto caretTo = [view](int position, int anchor = -1) {
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(anchor < 0 ? position : anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    };
    const auto end = [view] { return view->document()->characterCount() - 1; };

    const std::optional<LNTextView::GivenText> first = view->givenText();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text.constData(), given.constData());
    QString kept = first->text;
    quint64 stamp = first->stamp;
    struct Step
    {
        const char *name;
        std::function<void()> act;
    };
    const QList<Step> steps{
        {"nothing", [] {}},
        {"typing in the middle", [&] { caretTo(piece + 300); QTest::keyClicks(view, u"abc"_s); }},
        {"typing at the start", [&] { caretTo(0); QTest::keyClicks(view, u"xy"_s); }},
        {"typing at the end", [&] { caretTo(end()); QTest::keyClicks(view, u" z"_s); }},
        {"two places between two looks", [&] {
             caretTo(5);
             QTest::keyClicks(view, u"Q"_s);
             caretTo(breakAt + 20);
             QTest::keyClick(view, Qt::Key_Backspace);
         }},
        {"Backspace across a piece break", [&] { caretTo(breakAt); QTest::keyClick(view, Qt::Key_Backspace); }},
        {"a selection across a break deleted", [&] { caretTo(breakAt + 40, breakAt - 40); QTest::keyClick(view, Qt::Key_Delete); }},
        {"a long paste with line feeds", [&] {
             caretTo(200);
             QApplication::clipboard()->setText(words(2 * piece) + u"\nnext line\n"_s);
             view->paste();
         }},
        {"undo of the paste", [&] { view->undo(); }},
        {"the end deleted", [&] { caretTo(end(), end() - 500); QTest::keyClick(view, Qt::Key_Backspace); }},
        {"the start deleted", [&] { caretTo(0, 700); QTest::keyClick(view, Qt::Key_Delete); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        LNTextView::TextSince answer = view->textSince(stamp, 0);
        ASSERT_TRUE(answer.edit);
        EXPECT_LT(answer.edit->inserted.size(), 3 * piece) << "what changed, not the text";
        kept.replace(answer.edit->start, answer.edit->removed, answer.edit->inserted);
        EXPECT_TRUE(kept == view->text());
        stamp = answer.stamp;
        EXPECT_FALSE(view->givenText()) << "looked at since it was given";
    }

    // An older stamp, or a short text, is answered whole.
    const quint64 older = stamp;
    view->textSince(stamp, 0);
    QTest::keyClicks(view, u"w"_s);
    const LNTextView::TextSince stale = view->textSince(older, 0);
    EXPECT_FALSE(stale.edit);
    EXPECT_TRUE(stale.whole == view->text());
    EXPECT_FALSE(view->textSince(stale.stamp, 1'000'000).edit);

    // A text given again is the first look again, once it is all in; one whose line breaks the view
    // makes plain is not the view's text as given.
    view->setTextInSteps(given, {}, {});
    view->finishFilling();
    ASSERT_TRUE(view->givenText());
    EXPECT_EQ(view->givenText()->text.constData(), given.constData());
    view->setText(given + u"\r\nnext"_s);
    EXPECT_FALSE(view->givenText());
}
