#include "LNTextView.h"

#include "editing/pasteboard/PasteboardCrossPlatform.h"
#include "views/kit/KSEditingFocusFilter.h"
#include "views/text/AdvancedPaste.h"
#include "views/text/LNTextViewProtocol.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextDocument>

#include <optional>

namespace {

constexpr qint64 BackspaceKeyCode = 51;
constexpr qint64 SpaceKeyCode = 49;
constexpr qint64 DeleteKeyCode = 117;

std::optional<LNTextViewCommand> commandForKey(const QTextEdit *view, const QKeyEvent *event)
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

// Tab and Shift+Tab belong to the commands (they indent); one that no command took types no tab.
bool isTabKey(const QKeyEvent *event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    return tab && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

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

void LNTextView::setPastesPlainTextOnly(bool plainTextOnly)
{
    m_pastesPlainTextOnly = plainTextOnly;
    setAcceptRichText(!plainTextOnly);
}

QMenu *LNTextView::createContextMenu(const QPoint &position)
{
    QMenu *menu = createStandardContextMenu(documentPoint(position).toPoint());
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
    HyperlinkTextView::keyPressEvent(event);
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

bool LNTextView::canInsertFromMimeData(const QMimeData *source) const
{
    if (m_pastesPlainTextOnly)
        return source->hasText();
    return HyperlinkTextView::canInsertFromMimeData(source);
}

void LNTextView::insertFromMimeData(const QMimeData *source)
{
    if (!m_pastesPlainTextOnly && (source->hasHtml() || source->hasFormat(QStringLiteral("application/x-qrichtext")))) {
        HyperlinkTextView::insertFromMimeData(source);
        return;
    }
    // Plain text as the pasteboard has it (Qt's own reading would drop a leading U+FEFF).
    if (!source->hasText())
        return;
    textCursor().insertText(PasteboardCrossPlatform::string(source));
    ensureCursorVisible();
}
