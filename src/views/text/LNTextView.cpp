#include "LNTextView.h"

#include "editing/pasteboard/Pasteboard.h"
#include "views/kit/KSEditingFocusFilter.h"
#include "views/text/AdvancedPaste.h"
#include "views/text/LNTextViewProtocol.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>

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

// Writes a text at a cursor: its line breaks as paragraph breaks, its long lines in pieces, each
// paragraph made here taking the marks it was made with rather than those of the paragraph it
// splits. It writes a piece at a time and can stop between two, so that a long text goes in over
// several steps with the same paragraphs as in one. A step ends with the break after its last
// piece, so that the next begins in a paragraph of its own.
class PieceWriter
{
public:
    PieceWriter(const QTextBlockFormat &format, int continuesLineProperty)
        : m_lineStart(format)
        , m_continuation(format)
    {
        m_lineStart.clearProperty(continuesLineProperty);
        m_continuation.setProperty(continuesLineProperty, true);
    }

    // Writes from `at` on until at least `budget` characters are written (whole pieces) or the
    // text ends; true once it has ended.
    bool write(QTextCursor &cursor, QStringView text, qsizetype budget)
    {
        const qsizetype stop = budget >= text.size() - m_at ? text.size() : m_at + budget;
        while (!m_done) {
            if (m_at >= stop && m_at < text.size())
                return false;
            // The line's end when it lies within a piece; a piece's own end otherwise (found
            // among the characters up to one past a piece, as in the whole line).
            const qsizetype scanEnd = std::min(text.size(), m_at + LNTextView::LongestPiece + 1);
            qsizetype end = m_at;
            while (end < scanEnd && LNTextView::lineBreakLength(text, end) == 0)
                ++end;
            if (end - m_at <= LNTextView::LongestPiece) {
                cursor.insertText(text.sliced(m_at, end - m_at).toString());
                if (end == text.size()) {
                    m_at = end;
                    m_done = true;
                } else {
                    m_at = end + LNTextView::lineBreakLength(text, end);
                    cursor.insertBlock(m_lineStart);
                }
            } else {
                const qsizetype cut = pieceEnd(text, m_at, end);
                cursor.insertText(text.sliced(m_at, cut - m_at).toString());
                m_at = cut;
                cursor.insertBlock(m_continuation);
            }
        }
        return true;
    }
    qsizetype at() const { return m_at; }

private:
    QTextBlockFormat m_lineStart;
    QTextBlockFormat m_continuation;
    qsizetype m_at = 0;
    bool m_done = false;
};

// Whether the view's text is the text as given: no line break in it that the view makes plain.
bool isPlain(QStringView text)
{
    return std::none_of(text.begin(), text.end(), [](QChar character) {
        const char16_t code = character.unicode();
        return code == u'\r' || code == QChar::ParagraphSeparator || code == 0xFDD0 || code == 0xFDD1;
    });
}

// Asks for the string's memory in large pages, where the system gives them on request.
void adviseLargePages(QString &text)
{
#ifdef MADV_HUGEPAGE
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr from = (quintptr(text.data()) + page - 1) & ~(page - 1);
    const quintptr to = quintptr(text.data() + text.size()) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(text);
#endif
}

// Names a state of a view's text, unique across the views.
quint64 nextStamp()
{
    static quint64 lastStamp = 0;
    return ++lastStamp;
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

// A text going in over several turns of the event loop, and the input held meanwhile.
struct LNTextView::Fill
{
    Fill(const QString &text, const QTextBlockFormat &format)
        : text(text)
        , writer(format, ContinuesLineProperty)
    {
    }
    QString text;
    PieceWriter writer;
    // text() may answer with `text`: it holds no line break that the view makes a line feed.
    bool plain = true;
    FilledStep filled;
    std::function<void()> done;
    std::vector<std::unique_ptr<QEvent>> held;
};

LNTextView::LNTextView(QWidget *parent)
    : HyperlinkTextView(parent)
{
    m_fillTimer.setSingleShot(true);
    connect(&m_fillTimer, &QTimer::timeout, this, [this] {
        if (!fillStep())
            m_fillTimer.start(0);
    });
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    KSEditingFocusFilter::install(this);
    // Emptied stacks (a new text, an edit that starts afresh) hold no runs.
    connect(document(), &QTextDocument::undoAvailable, this, [this](bool available) {
        if (!available && !document()->isRedoAvailable())
            m_typingRuns.clear();
    });
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        if (m_textStamp == 0)
            return;
        // One range that holds every change since the last answer: what lay after a change moves
        // with it.
        if (m_changedFrom < 0) {
            m_changedFrom = position;
            m_changedTo = position + added;
            return;
        }
        const int end = m_changedTo <= position              ? m_changedTo
                        : m_changedTo >= position + removed ? m_changedTo - removed + added
                                                            : position + added;
        m_changedFrom = std::min(m_changedFrom, position);
        m_changedTo = std::max(end, position + added);
    });
}

LNTextView::~LNTextView() = default;

QList<qint64> LNTextView::enableKeyCode() const
{
    return {BackspaceKeyCode, SpaceKeyCode, DeleteKeyCode};
}

void LNTextView::setText(const QString &text)
{
    // The text replaces one still going in; input held for that one is handled on it first, as
    // it would have been without the wait.
    if (m_fill && !m_fill->held.empty())
        finishFilling();
    m_fill.reset();
    m_fillTimer.stop();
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
    } else {
        QTextDocument *document = this->document();
        const bool undo = document->isUndoRedoEnabled();
        setPlainText(QString());
        document->setUndoRedoEnabled(false);
        QTextCursor cursor(document);
        insertText(cursor, text);
        document->setUndoRedoEnabled(undo);
        moveCursor(QTextCursor::Start);
    }
    stampGivenText(text, isPlain(text));
}

void LNTextView::setTextInSteps(const QString &text, const FilledStep &filled, const std::function<void()> &done)
{
    setText(QString());
    auto fill = std::make_unique<Fill>(text, document()->firstBlock().blockFormat());
    fill->filled = filled;
    fill->done = done;
    fill->plain = isPlain(text);
    m_fill = std::move(fill);
    if (!fillStep())
        m_fillTimer.start(0);
}

bool LNTextView::fillStep()
{
    QTextDocument *document = this->document();
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);  // no step of the user's undo
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    const int from = cursor.position();
    const qsizetype textFrom = m_fill->writer.at();
    cursor.beginEditBlock();
    const bool ended = m_fill->writer.write(cursor, m_fill->text, FillStep);
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
    if (m_fill->filled) {
        const Fill *filling = m_fill.get();
        filling->filled(from, cursor.position(), QStringView(filling->text).sliced(textFrom, filling->writer.at() - textFrom));
        if (m_fill.get() != filling)
            return true;  // replaced meanwhile
    }
    if (!ended)
        return false;
    // What the fill was told to do at its end may read the text: the fill is over by then.
    const std::unique_ptr<Fill> fill = std::move(m_fill);
    stampGivenText(fill->text, fill->plain);
    if (fill->done)
        fill->done();
    for (const std::unique_ptr<QEvent> &event : fill->held)
        QCoreApplication::sendEvent(this, event.get());
    return true;
}

void LNTextView::finishFilling()
{
    m_fillTimer.stop();
    while (m_fill && !fillStep()) {
    }
}

QString LNTextView::text() const
{
    if (m_fill) {
        if (m_fill->plain && m_fill->held.empty())
            return m_fill->text;
        // The text is the same whether it is all in or not: only the work is put before.
        const_cast<LNTextView *>(this)->finishFilling();
    }
    const QTextDocument *document = this->document();
    if (document->characterCount() < LargeText)
        return text(0, document->characterCount() - 1);
    // A large text is read paragraph by paragraph straight into one string: the spare made when
    // it was given, or memory asked for in large pages (filling fresh memory a small page at a
    // time, a fault each, costs more than the copy itself).
    QString text = takeSpare(document->characterCount());
    if (text.isNull()) {
        text = QString(document->characterCount(), Qt::Uninitialized);
        adviseLargePages(text);
    }
    QChar *out = text.data();
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        if (block != document->firstBlock() && !continuesLine(block))
            *out++ = u'\n';
        const QString paragraph = block.text();
        out = std::copy(paragraph.cbegin(), paragraph.cend(), out);
    }
    text.truncate(out - text.constData());
    return text;
}

void LNTextView::stampGivenText(const QString &text, bool plain)
{
    m_textStamp = nextStamp();
    m_stampedLength = text.size();
    m_changedFrom = m_changedTo = -1;
    m_givenStamp = plain ? m_textStamp : 0;
    m_givenText = plain ? text : QString();
    m_spare = {};
    if (text.size() >= LargeText && !isReadOnly())
        prepareSpare(text.size());
}

void LNTextView::prepareSpare(qsizetype size)
{
    auto promise = std::make_shared<std::promise<QString>>();
    m_spare = promise->get_future();
    // Room for what is typed meanwhile.
    const qsizetype room = size + std::max<qsizetype>(size / 16, 64 * 1024);
    QThreadPool::globalInstance()->start([promise, room] {
        QString spare(room, Qt::Uninitialized);
        adviseLargePages(spare);
        std::memset(static_cast<void *>(spare.data()), 0, room * sizeof(QChar));
        promise->set_value(std::move(spare));
    });
}

QString LNTextView::takeSpare(qsizetype size) const
{
    // Never waited for: touching the memory here would cost what the spare saves.
    if (!m_spare.valid() || m_spare.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return {};
    QString spare = m_spare.get();
    if (spare.size() < size)
        return {};
    return spare;
}

std::optional<LNTextView::GivenText> LNTextView::givenText() const
{
    if (m_givenStamp == 0 || m_givenStamp != m_textStamp || m_fill)
        return std::nullopt;
    return GivenText{m_givenStamp, m_givenText};
}

LNTextView::TextSince LNTextView::textSince(quint64 since, qsizetype wholeUpTo)
{
    TextSince answer;
    answer.stamp = nextStamp();
    qsizetype length = -1;
    if (since != 0 && since == m_textStamp && !m_fill && approximateLength() > wholeUpTo) {
        const int last = document()->characterCount() - 1;
        if (m_changedFrom < 0) {
            answer.edit.emplace();
            length = m_stampedLength;
        } else {
            // Qt may report more than changed (a whole paragraph restyled), never less.
            const int from = std::clamp(m_changedFrom, 0, last);
            const int to = std::clamp(m_changedTo, from, last);
            const qsizetype start = textPosition(from);
            const qsizetype end = textPosition(to);
            length = textPosition(last);
            const qsizetype removed = m_stampedLength - start - (length - end);
            if (removed >= 0 && start + removed <= m_stampedLength)
                answer.edit = TextEdit{start, removed, text(from, to)};
        }
    }
    if (!answer.edit) {
        answer.whole = text();
        length = answer.whole.size();
    }
    m_textStamp = answer.stamp;
    m_stampedLength = length;
    m_changedFrom = m_changedTo = -1;
    m_givenText = QString();  // a reader asks from the answer on
    m_givenStamp = 0;
    return answer;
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
    // Into the whole text. (A cursor made while the text fills knows only the part in so far:
    // whoever makes one finishes the fill first.)
    if (m_fill && cursor.document() == document())
        finishFilling();
    PieceWriter writer(cursor.blockFormat(), ContinuesLineProperty);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    writer.write(cursor, text, text.size());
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
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        event->accept();
        if (event->matches(QKeySequence::Undo))
            undo();
        else
            redo();
        return;
    }
    const KeyMark before = keyMark();
    if (!stepOverPieceBreak(event))
        HyperlinkTextView::keyPressEvent(event);
    noteTyping(before);
}

LNTextView::KeyMark LNTextView::keyMark() const
{
    const QTextCursor cursor = textCursor();
    return {document()->availableUndoSteps(), cursor.position(), cursor.anchor(), document()->characterCount()};
}

// Qt merges a typed character into the step before when it goes where that one ended, and a
// Backspace or Delete likewise; the restyle that follows each key here is a step between them,
// so the runs are kept here, by the undo steps they span, and undo and redo go over them whole.
void LNTextView::noteTyping(const KeyMark &before)
{
    const KeyMark after = keyMark();
    if (after.steps == before.steps && after.characters == before.characters)
        return;  // the text did not change
    const int grown = after.characters - before.characters;
    TypingKind kind = TypingKind::Other;
    if (before.anchor == before.position && grown > 0 && after.position == before.position + grown)
        kind = TypingKind::Insert;
    else if (before.anchor == before.position && grown < 0 && after.position == before.position + grown)
        kind = TypingKind::Backspace;
    else if (before.anchor == before.position && grown < 0 && after.position == before.position)
        kind = TypingKind::Delete;
    // Runs undone and typed over are gone from the redo stack.
    while (!m_typingRuns.empty() && m_typingRuns.back().end > before.steps)
        m_typingRuns.pop_back();
    const bool continues = kind != TypingKind::Other && kind == m_lastTyping
                           && before.position == m_lastTypingPosition && !m_typingRuns.empty()
                           && m_typingRuns.back().end == before.steps;
    if (continues)
        m_typingRuns.back().end = after.steps;
    else
        m_typingRuns.push_back({before.steps, after.steps});
    m_lastTyping = kind;
    m_lastTypingPosition = after.position;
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

bool LNTextView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
        if (m_fill) {
            m_fill->held.emplace_back(event->clone());
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return HyperlinkTextView::event(event);
}

void LNTextView::cut()
{
    finishFilling();
    HyperlinkTextView::cut();
}

void LNTextView::selectAll()
{
    finishFilling();
    HyperlinkTextView::selectAll();
}

void LNTextView::undo()
{
    undoOrRedo(true);
}

void LNTextView::redo()
{
    undoOrRedo(false);
}

// A restyle after a key is a step of its own in the document's undo (it can join only a step made
// in an edit block, which a typed key is not): an undo or redo goes on until the text changed, so
// that each one takes back or brings again what was typed; at the end (or, for redo, the start)
// of a run of typing, until the whole run is back or gone.
void LNTextView::undoOrRedo(bool undo)
{
    finishFilling();
    const QScopedValueRollback undoing(m_undoing, true);
    m_lastTyping = TypingKind::Other;  // typing after an undo or redo begins a run of its own
    QTextDocument *document = this->document();
    const int steps = document->availableUndoSteps();
    int target = -1;
    for (const TypingRun &run : m_typingRuns) {
        if (run.start < run.end && (undo ? run.end : run.start) == steps)
            target = undo ? run.start : run.end;
    }
    const int characters = document->characterCount();
    const QString before = target < 0 ? text() : QString();
    while (undo ? document->isUndoAvailable() : document->isRedoAvailable()) {
        const int at = document->availableUndoSteps();
        if (undo)
            HyperlinkTextView::undo();
        else
            HyperlinkTextView::redo();
        const int now = document->availableUndoSteps();
        if (now == at)
            break;  // no step was taken
        if (target >= 0 ? (undo ? now <= target : now >= target)
                        : document->characterCount() != characters || text() != before)
            break;
    }
}

void LNTextView::mousePressEvent(QMouseEvent *event)
{
    // A click places the caret in the whole text, after the keys before it.
    finishFilling();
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
    finishFilling();
    QTextCursor cursor = textCursor();
    insertText(cursor, Pasteboard::string(source));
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
