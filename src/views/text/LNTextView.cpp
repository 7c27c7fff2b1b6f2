#include "LNTextView.h"

#include "editing/pasteboard/PasteboardCrossPlatform.h"
#include "views/kit/KSEditingFocusFilter.h"
#include "views/text/AdvancedPaste.h"
#include "views/text/LNTextViewProtocol.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include <optional>

namespace {

constexpr qint64 BackspaceKeyCode = 51;
constexpr qint64 SpaceKeyCode = 49;
constexpr qint64 DeleteKeyCode = 117;

std::optional<LNTextViewCommand> commandForKey(const QPlainTextEdit *view, const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
        return LNTextViewCommand::CancelOperation;
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return LNTextViewCommand::InsertNewline;
    if (event->key() == Qt::Key_Backspace && modifiers == Qt::NoModifier && view->document()->isEmpty())
        return LNTextViewCommand::DeleteBackwardInEmptyText;
    return std::nullopt;
}

// The mark of a paragraph of the view that continues the line of the one before it.
constexpr int ContinuesLineProperty = QTextFormat::UserProperty + 1;

// Where a piece of the line [from, end) ends: after the last space of its last eighth when it has
// one, else at the longest piece, never between the halves of a character or before a mark that
// belongs to the character before it.
qsizetype pieceEnd(QStringView text, qsizetype from, qsizetype end)
{
    if (end - from <= LNTextView::LongestPiece)
        return end;
    const qsizetype limit = from + LNTextView::LongestPiece;
    for (qsizetype at = limit; at > limit - LNTextView::LongestPiece / 8; --at) {
        if (text.at(at - 1).isSpace())
            return at;
    }
    qsizetype at = limit;
    while (at > from + 1 && (text.at(at).isLowSurrogate() || text.at(at).isMark()))
        --at;
    return at;
}

// Tab and Shift+Tab belong to the commands (they indent); one that no command took types no tab.
bool isTabKey(const QKeyEvent *event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    return tab && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

bool LNTextView::continuesLine(const QTextBlock &block)
{
    return block.isValid() && block.blockFormat().boolProperty(ContinuesLineProperty);
}

qsizetype LNTextView::lineBreakLength(QStringView text, qsizetype at)
{
    switch (text.at(at).unicode()) {
    case u'\r':
        return at + 1 < text.size() && text.at(at + 1) == u'\n' ? 2 : 1;
    case u'\n':
    case QChar::ParagraphSeparator:
    case 0xFDD0:  // the beginning and the end of a frame
    case 0xFDD1:
        return 1;
    default:
        return 0;
    }
}

LNTextView::LNTextView(QWidget *parent)
    : HyperlinkTextView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    KSEditingFocusFilter::install(this);
}

QList<qint64> LNTextView::enableKeyCode() const
{
    return {BackspaceKeyCode, SpaceKeyCode, DeleteKeyCode};
}

void LNTextView::setText(const QString &text)
{
    const QStringView view(text);
    bool longLine = false;
    for (qsizetype at = 0, lineStart = 0; at <= text.size() && !longLine && text.size() > LongestPiece; ++at) {
        if (at == text.size() || lineBreakLength(view, at) > 0) {
            longLine = at - lineStart > LongestPiece;
            lineStart = at + 1;
        }
    }
    if (!longLine) {
        setPlainText(text);
        return;
    }
    QTextDocument *document = this->document();
    const bool undo = document->isUndoRedoEnabled();
    setPlainText(QString());
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    insertText(cursor, text);
    document->setUndoRedoEnabled(undo);
    moveCursor(QTextCursor::Start);
}

QString LNTextView::text() const
{
    return text(0, document()->characterCount() - 1);
}

QString LNTextView::text(int from, int to) const
{
    QString text = rawText(from, to);
    // In place, in one pass: the breaks between pieces go, the other paragraph breaks become line
    // feeds.
    QChar *data = text.data();
    qsizetype read = 0;
    qsizetype write = 0;
    for (QTextBlock block = document()->findBlock(from).next(); block.isValid() && block.position() <= to;
         block = block.next()) {
        const qsizetype separator = block.position() - 1 - from;
        if (write != read)
            std::copy(data + read, data + separator, data + write);
        write += separator - read;
        if (!continuesLine(block))
            data[write++] = u'\n';
        read = separator + 1;
    }
    if (write != read)
        std::copy(data + read, data + text.size(), data + write);
    text.truncate(write + (text.size() - read));
    return text;
}

QString LNTextView::rawText(int from, int to) const
{
    const QTextDocument *document = this->document();
    if (from == 0 && to >= document->characterCount() - 1)
        return document->toRawText();  // one copy per fragment into a string of the right size
    QTextCursor cursor(this->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

qsizetype LNTextView::approximateLength() const
{
    return document()->characterCount() - document()->blockCount();
}

qsizetype LNTextView::textPosition(int documentPosition) const
{
    qsizetype breaks = 0;
    const QTextBlock last = document()->findBlock(documentPosition);
    for (QTextBlock block = document()->firstBlock(); block.isValid() && block != last.next(); block = block.next())
        breaks += continuesLine(block) ? 1 : 0;
    return documentPosition - breaks;
}

void LNTextView::insertText(QTextCursor &cursor, const QString &text)
{
    const QStringView view(text);
    // Paragraphs made here take their marks from here, not from the paragraph they split.
    QTextBlockFormat lineStart = cursor.blockFormat();
    lineStart.clearProperty(ContinuesLineProperty);
    QTextBlockFormat continuation = lineStart;
    continuation.setProperty(ContinuesLineProperty, true);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    qsizetype from = 0;
    while (from <= text.size()) {
        qsizetype end = from;
        while (end < text.size() && lineBreakLength(view, end) == 0)
            ++end;
        for (qsizetype piece = from; piece < end;) {
            const qsizetype pieceStop = pieceEnd(view, piece, end);
            if (piece > from)
                cursor.insertBlock(continuation);
            cursor.insertText(text.mid(piece, pieceStop - piece));
            piece = pieceStop;
        }
        if (end == text.size())
            break;
        cursor.insertBlock(lineStart);
        from = end + lineBreakLength(view, end);
    }
    cursor.endEditBlock();
}

QMenu *LNTextView::createContextMenu(const QPoint &position)
{
    QMenu *menu = createStandardContextMenu(position);
    for (QAction *action : menu->actions()) {
        if (action->objectName() != QLatin1String("edit-paste"))
            continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this] { AdvancedPaste::routePaste(this); });
    }
    return menu;
}

void LNTextView::focusInEvent(QFocusEvent *event)
{
    if (m_textViewDelegate)
        m_textViewDelegate->textViewDidBecomeFirstResponder(this);
    HyperlinkTextView::focusInEvent(event);
}

void LNTextView::focusOutEvent(QFocusEvent *event)
{
    HyperlinkTextView::focusOutEvent(event);
    if (m_textViewDelegate && !isReadOnly())
        m_textViewDelegate->textDidEndEditing(this);
}

void LNTextView::keyPressEvent(QKeyEvent *event)
{
    if (m_textViewDelegate) {
        const std::optional<LNTextViewCommand> command = commandForKey(this, event);
        if (command && m_textViewDelegate->textViewDoCommand(this, *command)) {
            event->accept();
            return;
        }
    }
    if (isTabKey(event)) {
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        AdvancedPaste::routePaste(this);
        return;
    }
    if (stepOverPieceBreak(event))
        return;
    HyperlinkTextView::keyPressEvent(event);
}

bool LNTextView::stepOverPieceBreak(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (isReadOnly() || (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier))
        return false;
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const bool atPieceStart = cursor.position() == block.position() && continuesLine(block);
    const bool atPieceEnd = cursor.position() == block.position() + block.length() - 1 && continuesLine(block.next());
    const QTextCursor::MoveMode mode =
        modifiers == Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    const bool deletes = modifiers == Qt::NoModifier && !cursor.hasSelection();
    if (event->key() == Qt::Key_Backspace && deletes && atPieceStart) {
        cursor.movePosition(QTextCursor::PreviousCharacter);
        cursor.deletePreviousChar();
    } else if (event->key() == Qt::Key_Delete && deletes && atPieceEnd) {
        cursor.movePosition(QTextCursor::NextCharacter);
        cursor.deleteChar();
    } else if (event->key() == Qt::Key_Left && atPieceStart) {
        cursor.movePosition(QTextCursor::PreviousCharacter, mode, 2);
    } else if (event->key() == Qt::Key_Right && atPieceEnd) {
        cursor.movePosition(QTextCursor::NextCharacter, mode, 2);
    } else {
        return false;
    }
    setTextCursor(cursor);
    event->accept();
    return true;
}

void LNTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    HyperlinkTextView::mousePressEvent(event);
}

void LNTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        event->accept();  // the primary selection is pasted on release
        return;
    }
    HyperlinkTextView::mouseReleaseEvent(event);
}

void LNTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu(event->pos());
    menu->exec(event->globalPos());
    delete menu;
}

void LNTextView::insertFromMimeData(const QMimeData *source)
{
    // Plain text as the pasteboard has it (Qt's own reading would drop a leading U+FEFF).
    if (!source->hasText())
        return;
    QTextCursor cursor = textCursor();
    insertText(cursor, PasteboardCrossPlatform::string(source));
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData *LNTextView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    data->setText(text(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}
