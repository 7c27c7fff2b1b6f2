// The text view of a row's title: a HyperlinkTextView that tells its delegate when it takes the
// focus and when its editing ends, and whose keys go to the commands' shortcuts first.
//
// Keys: the view is menu-first (KSMenuFirstWidget), so the command dispatcher offers every key
// but the kept ones (Backspace, Space and Delete here) to the main menu's shortcuts before the
// view edits with it; user-defined shortcuts on plain keys win while a row is edited. Tab and
// Shift+Tab are the indent commands' keys: when no command takes them, they do nothing (a title
// holds no tab, and the focus stays in the row). Backspace with nothing left to delete is offered
// to the delegate (an empty row goes).
//
// Paste (the Paste key and the context menu's Paste) goes through AdvancedPaste::routePaste, so
// the row decides what a paste does. Middle-click paste of the primary selection is off: it
// would bypass that routing. A paste or a drop inserts the plain text only.
//
// Text: setText and text, never setPlainText and toPlainText, which know nothing of pieces. Qt
// lays a paragraph out whole, with some 40 bytes of memory per character, each time it changes;
// so a line longer than LongestPiece characters is held as pieces of at most that many, one
// paragraph each, cut after a space where there is one, and the view lays out only the pieces it
// shows and the one being typed in. The break between two pieces is no character of the text
// (their second paragraph is marked as continuing the line): text leaves it out, a copy leaves it
// out, and Backspace, Delete and the arrow keys step over it. Line feeds are paragraph breaks as
// usual. text keeps every other character as it is, no-break spaces and line separators too.
//
// A long text goes in over several turns of the event loop (setTextInSteps), so that the window
// answers meanwhile and shows the text as it fills. Keys and input method events that come
// meanwhile are held and handled, in order, once the text is in; anything else that reads or
// changes the text (text() while keys are held, setText, insertText, a mouse press, a paste, a
// drop, the edit slots) first puts the rest in at once. text() meanwhile answers with the whole
// text, and costs no copy when the text needs no line break made plain.
//
// A row text view has no frame, no scroll bars and no background of its own: the row paints
// behind it and the row grows with its text (a very long title being typed scrolls instead, in
// a height the row gives it). Typing undo is the view's own; the row clears it when editing
// starts. Undo and redo take back and bring again a run of typing whole (keys typed one after the
// other, or Backspaces, or Deletes, with the caret not moved between them), as Qt's own text edits
// merge it; the restyle after each key would otherwise leave one step per character.
#pragma once

#include "views/kit/KSMenuFirstWidget.h"
#include "views/text/HyperlinkTextView.h"

#include <QTimer>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class LNTextViewProtocol;
class QMenu;
class QTextBlock;

class LNTextView : public HyperlinkTextView, public KSMenuFirstWidget
{
    Q_OBJECT
public:
    explicit LNTextView(QWidget *parent = nullptr);
    ~LNTextView() override;

    // Not owned; whoever sets it clears it before it goes.
    LNTextViewProtocol *textViewDelegate() const { return m_textViewDelegate; }
    void setTextViewDelegate(LNTextViewProtocol *delegate) { m_textViewDelegate = delegate; }

    // Virtual key codes the view edits with at once (see KSKeyCombo): Backspace, Space and Delete.
    QList<qint64> enableKeyCode() const override;

    // The standard context menu, its Paste routed. The caller owns it.
    QMenu *createContextMenu(const QPoint &position);

    // The longest piece of a line that is one paragraph of the view.
    static constexpr int LongestPiece = 8192;
    // Puts the text in (the caret at its start), its long lines in pieces.
    void setText(const QString &text);
    // The most characters one turn of the event loop puts in while a text fills.
    static constexpr qsizetype FillStep = 1 << 20;
    // Puts the text in as setText does, FillStep characters at a time, the first at once and the
    // rest from the event loop. After each step `filled` is told the document's range it filled
    // and that part of the text; `done` once all of it is in (not when setText replaces it first).
    using FilledStep = std::function<void(int from, int to, QStringView text)>;
    void setTextInSteps(const QString &text, const FilledStep &filled, const std::function<void()> &done);
    // Whether a text is still going in.
    bool isFilling() const { return m_fill != nullptr; }
    // Puts the rest of the text in at once, then handles the input held meanwhile.
    void finishFilling();
    // While an undo or redo puts a text back: the styles the text had come back with it, so whoever
    // restyles what changed leaves it (a restyle then was a step of its own, which the next undo
    // took back instead of the typing).
    bool isUndoing() const { return m_undoing; }
    // The text, without the breaks between pieces.
    QString text() const;
    // A text of at least this many characters is read in large pages of memory.
    static constexpr int LargeText = 1 << 20;
    // The text for a reader that keeps a copy of it and looks again and again (the recovery
    // journal): each answer is named by a stamp, and when the reader still holds the text of the
    // last answer (`since` is its stamp) the answer is only what changed since, at a cost of that
    // change, not of the text. Otherwise (and for a text of at most `wholeUpTo` characters) it is
    // the whole text.
    struct TextEdit
    {
        qsizetype start = 0;
        qsizetype removed = 0;
        QString inserted;
    };
    struct TextSince
    {
        quint64 stamp = 0;
        std::optional<TextEdit> edit;  // what changed since `since`
        QString whole;                 // without an edit: the text
    };
    TextSince textSince(quint64 since, qsizetype wholeUpTo);
    // The text the view was last given (setText, setTextInSteps, once it is all in) and the stamp
    // that names it, while textSince has not answered since: a reader that holds a copy of its own
    // of that text (made where it costs the window nothing) asks textSince with that stamp for what
    // changed since, and never needs the text whole. Nothing when the view's text is not that text
    // as given (it had line breaks made plain).
    struct GivenText
    {
        quint64 stamp = 0;
        QString text;
    };
    std::optional<GivenText> givenText() const;
    // The text between two positions of the document.
    QString text(int from, int to) const;
    // The document's characters between two positions, a ParagraphSeparator at each paragraph
    // break.
    QString rawText(int from, int to) const;
    // The number of characters of the text, line feeds left out; the document's own count, at no
    // cost, which is off by the breaks between pieces. Enough to tell a short text from a long one.
    qsizetype approximateLength() const;
    // The position in the text of a position in the document.
    qsizetype textPosition(int documentPosition) const;
    // Inserts the text at the cursor as a paste does: its line feeds as paragraph breaks, its long
    // lines in pieces.
    void insertText(QTextCursor &cursor, const QString &text);
    // Whether the paragraph continues the line of the one before it (the break between them is no
    // character of the text).
    static bool continuesLine(const QTextBlock &block);
    // The number of characters at `at` that the view takes for one paragraph break ("\r\n" is
    // one), 0 for none.
    static qsizetype lineBreakLength(QStringView text, qsizetype at);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool event(QEvent *event) override;

public slots:
    // The edit slots a command runs by name: they act on the whole text.
    void cut();
    void selectAll();
    void undo();
    void redo();

private:
    struct Fill;
    // Puts in the next step of the text that fills; true once it is all in.
    bool fillStep();

    // Backspace, Delete and the arrows at a break between pieces act as if it were not there.
    bool stepOverPieceBreak(QKeyEvent *event);
    void undoOrRedo(bool undo);
    // The document's state before a key, to tell what the key did to it.
    struct KeyMark
    {
        int steps;
        int position;
        int anchor;
        int characters;
    };
    KeyMark keyMark() const;
    // Adds the change a key made since `before` to the typing runs.
    void noteTyping(const KeyMark &before);

    LNTextViewProtocol *m_textViewDelegate = nullptr;
    std::unique_ptr<Fill> m_fill;
    QTimer m_fillTimer;
    bool m_undoing = false;
    // A run of typing: the document's undo steps from `start` up to `end`, taken back whole.
    struct TypingRun
    {
        int start;
        int end;
    };
    std::vector<TypingRun> m_typingRuns;
    // What the last key of the last run did, and where it left the caret.
    enum class TypingKind { Other, Insert, Backspace, Delete };
    TypingKind m_lastTyping = TypingKind::Other;
    int m_lastTypingPosition = -1;
    // The stamp of textSince's last answer, the length of the text then, and the document's range
    // changed since (in the document as it is now; from < 0: none).
    quint64 m_textStamp = 0;
    qsizetype m_stampedLength = 0;
    int m_changedFrom = -1;
    int m_changedTo = -1;
    // The text last given, shared with whoever gave it, and its stamp (0: none).
    QString m_givenText;
    quint64 m_givenStamp = 0;
    // A new text was put in: it is the one textSince's changes are counted from.
    void stampGivenText(const QString &text, bool plain);
    // While a long text is edited: a string of its size and some room, its memory touched on
    // another thread, which the next text() fills instead of fresh memory (a page fault every few
    // KB of a long text costs the window more than the copy itself). Made when such a text is given.
    mutable std::future<QString> m_spare;
    void prepareSpare(qsizetype size);
    // The spare string when it is ready and large enough; null otherwise.
    QString takeSpare(qsizetype size) const;
};
