#include "HyperlinkTextView.h"

#include "views/kit/OpenLinkURL.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>

namespace {

// The rectangles of the characters [start, end) of a block, one per line they lie on.
void appendRunRects(const QTextBlock &block, int start, int end, const QString &url,
                    QList<HyperlinkTextView::HyperlinkInfo> &infos)
{
    const QTextLayout *layout = block.layout();
    const QPointF origin = layout->position();
    const int blockStart = block.position();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int from = qMax(start - blockStart, line.textStart());
        const int to = qMin(end - blockStart, line.textStart() + line.textLength());
        if (from >= to)
            continue;
        const qreal x1 = line.cursorToX(from);
        const qreal x2 = line.cursorToX(to);
        const QRectF rect(qMin(x1, x2), line.y(), qAbs(x2 - x1), line.height());
        infos.append({start, end - start, url, rect.translated(origin)});
    }
}

// The link runs of one block: neighbouring fragments with the same link make one run.
void appendBlockHyperlinkInfos(const QAbstractTextDocumentLayout *documentLayout, const QTextBlock &block,
                               QList<HyperlinkTextView::HyperlinkInfo> &infos)
{
    documentLayout->blockBoundingRect(block);  // lays the block out when it is not yet
    int runStart = -1;
    int runEnd = -1;
    QString runURL;
    const auto flush = [&] {
        if (runStart >= 0)
            appendRunRects(block, runStart, runEnd, runURL, infos);
        runStart = -1;
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        const QString url = format.isAnchor() ? format.anchorHref() : QString();
        if (url.isEmpty()) {
            flush();
            continue;
        }
        if (runStart >= 0 && url == runURL && fragment.position() == runEnd) {
            runEnd += fragment.length();
            continue;
        }
        flush();
        runStart = fragment.position();
        runEnd = runStart + fragment.length();
        runURL = url;
    }
    flush();
}

}  // namespace

HyperlinkTextView::HyperlinkTextView(QWidget *parent)
    : QTextEdit(parent)
{
    viewport()->setMouseTracking(true);
}

QList<HyperlinkTextView::HyperlinkInfo> HyperlinkTextView::hyperlinkInfos() const
{
    QList<HyperlinkInfo> infos;
    const QAbstractTextDocumentLayout *layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        appendBlockHyperlinkInfos(layout, block, infos);
    return infos;
}

QPointF HyperlinkTextView::documentPoint(const QPoint &viewportPoint) const
{
    return QPointF(viewportPoint) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

int HyperlinkTextView::characterIndexForDocumentPoint(const QPointF &point) const
{
    // The layout's hit test answers the nearest caret position; the character under the point is
    // the one whose box holds the point's x on the line that holds its y.
    const QAbstractTextDocumentLayout *documentLayout = document()->documentLayout();
    const int position = documentLayout->hitTest(point, Qt::FuzzyHit);
    if (position < 0)
        return -1;
    const QTextBlock block = document()->findBlock(position);
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return position;
    const QPointF local = point - layout->position();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        if (local.y() < line.y() + line.height() || i == layout->lineCount() - 1)
            return block.position() + line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
    }
    return position;
}

QString HyperlinkTextView::hyperlinkURLForPoint(const QPoint &viewportPoint) const
{
    const QPointF point = documentPoint(viewportPoint);
    const int index = characterIndexForDocumentPoint(point);
    if (index < 0)
        return {};
    const int length = document()->characterCount() - 1;  // without the closing paragraph mark
    if (length - index < 3)
        return {};
    QList<HyperlinkInfo> infos;
    appendBlockHyperlinkInfos(document()->documentLayout(), document()->findBlock(index), infos);
    for (const HyperlinkInfo &info : std::as_const(infos)) {
        if (index >= info.position && index < info.position + info.length && info.rect.contains(point))
            return info.url;
    }
    return {};
}

QString HyperlinkTextView::hyperlinkURLForMouseEvent(const QMouseEvent *event) const
{
    if (!event || event->button() != Qt::LeftButton)
        return {};
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return {};
    return hyperlinkURLForPoint(event->position().toPoint());
}

bool HyperlinkTextView::isHyperlinkPoint(const QPoint &viewportPoint) const
{
    return !hyperlinkURLForPoint(viewportPoint).isEmpty();
}

void HyperlinkTextView::addLink(int position, int length, const QString &url)
{
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(url);
    format.setFontUnderline(true);
    format.setForeground(palette().link());
    cursor.mergeCharFormat(format);
}

void HyperlinkTextView::fitDocumentToWidth()
{
    if (lineWrapMode() == WidgetWidth)
        document()->setTextWidth(contentsRect().width());
}

void HyperlinkTextView::mousePressEvent(QMouseEvent *event)
{
    QTextEdit::mousePressEvent(event);
    // A press on a link is the link's, also in a title that takes no other clicks.
    if (!hyperlinkURLForMouseEvent(event).isEmpty())
        event->accept();
}

void HyperlinkTextView::mouseMoveEvent(QMouseEvent *event)
{
    QTextEdit::mouseMoveEvent(event);
    updateCursorForPoint(event->position().toPoint());
}

void HyperlinkTextView::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    const QString url = hyperlinkURLForMouseEvent(event);
    if (url.isEmpty())
        return;
    event->accept();
    openLinkURL(QUrl(url));
}

void HyperlinkTextView::updateCursorForPoint(const QPoint &viewportPoint)
{
    // The hand shows over the whole of every link, on each line it covers.
    const QPointF point = documentPoint(viewportPoint);
    const QList<HyperlinkInfo> infos = hyperlinkInfos();
    const bool overLink =
        std::any_of(infos.cbegin(), infos.cend(), [&](const HyperlinkInfo &info) { return info.rect.contains(point); });
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (overLink)
        shape = Qt::PointingHandCursor;
    else if (textInteractionFlags() & (Qt::TextEditable | Qt::TextSelectableByMouse))
        shape = Qt::IBeamCursor;
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
}
