#include "KSCellView.h"

#include "foundation/design/KSImageStore.h"
#include "foundation/text/StringPlus.h"
#include "model/tree/KSTreeItemWithTitle.h"
#include "views/table/KSCellViewDelegate.h"
#include "views/text/LNTextView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

QPoint eventPosition(const QEvent *event)
{
    if (event->type() == QEvent::ContextMenu)
        return static_cast<const QContextMenuEvent *>(event)->pos();
    return static_cast<const QMouseEvent *>(event)->position().toPoint();
}

}  // namespace

KSCellView::KSCellView(QWidget *parent)
    : KSCellView(parent, nullptr)
{
}

KSCellView::KSCellView(QWidget *parent, LNTextView *titleView)
    : QWidget(parent)
    , m_mainView(new QWidget(this))
    , m_titleView(titleView ? titleView : new LNTextView(m_mainView))
{
    m_titleView->setParent(m_mainView);
    // The title is read-only until editing starts, and then takes no focus by a click either:
    // clicks on it select the row.
    m_titleView->setReadOnly(true);
    m_titleView->setTextInteractionFlags(Qt::NoTextInteraction);
    m_titleView->setFocusPolicy(Qt::NoFocus);
    m_titleView->setTextViewDelegate(this);
    m_titleView->viewport()->installEventFilter(this);
    mainViewUpdateToLevel();
}

KSCellView::~KSCellView()
{
    // The title outlives this part of the cell by a moment; a focus change then must not reach
    // a half-destroyed delegate.
    m_titleView->setTextViewDelegate(nullptr);
    m_titleView->viewport()->removeEventFilter(this);
}

void KSCellView::setLevel(qint64 level)
{
    m_level = level;
    mainViewUpdateToLevel();
}

int KSCellView::indentationForLevel(qint64 level) const
{
    // A row has level 1 or more; a cell configured without an item is not indented.
    return levelOffset() * int(qMax<qint64>(level - 1, 0));
}

void KSCellView::mainViewUpdateToLevel()
{
    const int x = mainViewOffset() + indentationForLevel(m_level);
    m_mainView->setGeometry(x, 0, qMax(width() - x, 0), height());
    layoutTitleItem();
    m_titleView->fitDocumentToWidth();
}

void KSCellView::layoutTitleItem()
{
    m_titleView->setGeometry(m_mainView->rect().marginsRemoved(titleEdgeInsets()));
}

void KSCellView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    mainViewUpdateToLevel();
}

void KSCellView::layoutForSize(const QSize &size)
{
    resize(size);  // a cell that is not shown gets no resize event
    mainViewUpdateToLevel();
}

void KSCellView::paintInRect(QPainter *painter, const QRect &rect)
{
    layoutForSize(rect.size());
    // Rendered onto the painter of a widget that is not at its window's origin, the cell would
    // land where the rectangle lies in the window instead: an image in between keeps it in place.
    const qreal ratio = painter->device()->devicePixelRatioF();
    QPixmap image(rect.size() * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    painter->drawPixmap(rect.topLeft(), image);
}

void KSCellView::configureViewWithItem(const KSTreeItemWithTitle *item)
{
    setID(item ? item->ID() : QString());
    setLevel(item ? item->level() : 0);
    const QString title = item ? item->title() : QString();
    if (m_titleView->text() != title) {
        m_titleView->setText(title);
        m_titleView->moveCursor(QTextCursor::End);  // where editing goes on
    }
}

void KSCellView::startEditingTitle()
{
    m_titleView->setReadOnly(false);  // editable and selectable
    m_titleView->setFocusPolicy(Qt::StrongFocus);
    m_titleView->setFocus(Qt::OtherFocusReason);
}

void KSCellView::breakEditing()
{
    setFocus(Qt::OtherFocusReason);
    // In a window that is not active the focus moves without focus events: the edit still ends.
    if (!m_titleView->isReadOnly())
        textDidEndEditing(m_titleView);
}

bool KSCellView::isEditingTitle() const
{
    return window()->focusWidget() == m_titleView;
}

QString KSCellView::stringToSplitRow()
{
    const QString text = m_titleView->text();
    const qsizetype caret = m_titleView->textPosition(m_titleView->textCursor().selectionStart());
    const QString tail = text.mid(caret);
    m_titleView->setText(StringPlus::validateStringForSpaces(text.left(caret)));
    return tail;
}

QSize KSCellView::folderIconSize(const QString &openFolder,
                                                                 const QString &closeFolder, const QString &noGroup)
{
    QSizeF size;
    for (const QString &name : {openFolder, closeFolder, noGroup}) {
        const QSizeF image = KSImageStore::image(name).deviceIndependentSize();
        size = size.expandedTo(image);
    }
    return size.toSize();
}

bool KSCellView::titleTakesClickAt(const QPoint &cellPoint) const
{
    const QRect titleFrame(m_titleView->mapTo(this, QPoint(0, 0)), m_titleView->size());
    if (!titleFrame.contains(cellPoint))
        return false;
    if (!m_titleView->isReadOnly())
        return true;
    return m_titleView->isHyperlinkPoint(m_titleView->viewport()->mapFrom(this, cellPoint));
}

bool KSCellView::passesTitleClickOn(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_titlePassesClick = !titleTakesClickAt(m_titleView->viewport()->mapTo(this, eventPosition(event)));
        return m_titlePassesClick;
    case QEvent::MouseMove:
        return m_titlePassesClick && static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
    case QEvent::MouseButtonRelease:
        return std::exchange(m_titlePassesClick, false);
    case QEvent::ContextMenu:
        return static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Mouse
            && !titleTakesClickAt(m_titleView->viewport()->mapTo(this, eventPosition(event)));
    default:
        return false;
    }
}

bool KSCellView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_titleView->viewport() || !passesTitleClickOn(event))
        return QWidget::eventFilter(watched, event);
    event->ignore();  // Qt hands an ignored mouse event on to the parents: the outline
    return true;
}

void KSCellView::textViewDidBecomeFirstResponder(LNTextView *textView)
{
    // Typing undo never reaches back before the start of an edit.
    textView->document()->clearUndoRedoStacks();
    if (textView == m_titleView && m_delegate)
        m_delegate->tableCellViewDidStartEditing(this);
}

void KSCellView::textDidEndEditing(LNTextView *textView)
{
    if (textView != m_titleView || m_titleView->isReadOnly())
        return;
    const QString newTitle = m_titleView->text();
    if (!m_titleView->isReadOnly())  // else the keys held while a long title went in ended the edit
        endTitleEditing(newTitle);
}

void KSCellView::endTitleEditing(const QString &newTitle)
{
    // The title is read-only before the delegate hears of it, so that whatever the delegate does
    // (reloading the row, breaking the edit again) finds the edit over.
    QTextCursor cursor = m_titleView->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_titleView->setTextCursor(cursor);
    m_titleView->setReadOnly(true);
    m_titleView->setTextInteractionFlags(Qt::NoTextInteraction);
    m_titleView->setFocusPolicy(Qt::NoFocus);
    if (m_delegate)
        m_delegate->cellViewDidEndEditing(this, newTitle);
}

bool KSCellView::textViewDoCommand(LNTextView *textView, LNTextViewCommand command)
{
    if (textView != m_titleView || command != LNTextViewCommand::CancelOperation)
        return false;
    breakEditing();
    return true;
}
