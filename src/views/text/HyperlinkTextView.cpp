#include "HyperlinkTextView.h"

#include "views/kit/OpenLinkURL.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>

namespace {

// The rectangles of the characters [start, end) of a block, one per line they lie on; the block's
// top left corner is at `origin`.
void appendRunRects(const QTextBlock &block, const QPointF &origin, int start, int end, const QString &url,
                    QList<HyperlinkTextView::HyperlinkInfo> &infos)
{
    const QTextLayout *layout = block.layout();
    const QPointF topLeft = origin + layout->position();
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
        infos.append({start, end - start, url, rect.translated(topLeft)});
    }
}

// The link runs of one laid-out block: neighbouring fragments with the same link make one run.
void appendHyperlinks(const QTextBlock &block, const QPointF &origin,
                      QList<HyperlinkTextView::HyperlinkInfo> &infos)
{
    int runStart = -1;
    int runEnd = -1;
    QString runURL;
    const auto flush = [&] {
        if (runStart >= 0)
            appendRunRects(block, origin, runStart, runEnd, runURL, infos);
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
    : QPlainTextEdit(parent)
{
    viewport()->setMouseTracking(true);
}

void HyperlinkTextView::forEachBlockInView(const std::function<bool(const QTextBlock &, const QPointF &)> &visit) const
{
    // Before its first resize a view that is not on screen has a viewport of no size: its own
    // frame tells how much it shows.
    const qreal bottom = std::max(viewport()->height(), contentsRect().height());
    QPointF origin = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && origin.y() < bottom; block = block.next()) {
        const QRectF bounds = blockBoundingRect(block);  // lays the block out when it is not yet
        if (!visit(block, origin))
            return;
        origin.ry() += bounds.height();
    }
}

QList<HyperlinkTextView::HyperlinkInfo> HyperlinkTextView::hyperlinkInfos() const
{
    QList<HyperlinkInfo> infos;
    forEachBlockInView([&infos](const QTextBlock &block, const QPointF &origin) {
        appendHyperlinks(block, origin, infos);
        return true;
    });
    return infos;
}

int HyperlinkTextView::characterIndexForPoint(const QPoint &viewportPoint) const
{
    // The character under the point is the one whose box holds the point's x on the line that
    // holds its y.
    int index = -1;
    forEachBlockInView([&](const QTextBlock &block, const QPointF &origin) {
        const QTextLayout *layout = block.layout();
        const QPointF local = QPointF(viewportPoint) - origin - layout->position();
        const qreal height = blockBoundingRect(block).height();
        if (local.y() >= height && block.next().isValid())
            return true;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (local.y() < line.y() + line.height() || i == layout->lineCount() - 1) {
                index = block.position() + line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
                break;
            }
        }
        return false;
    });
    return index;
}

QString HyperlinkTextView::hyperlinkURLForPoint(const QPoint &viewportPoint) const
{
    const int index = characterIndexForPoint(viewportPoint);
    if (index < 0)
        return {};
    const int length = document()->characterCount() - 1;  // without the closing paragraph mark
    if (length - index < 3)
        return {};
    QString url;
    const QTextBlock target = document()->findBlock(index);
    forEachBlockInView([&](const QTextBlock &block, const QPointF &origin) {
        if (block != target)
            return true;
        QList<HyperlinkInfo> infos;
        appendHyperlinks(block, origin, infos);
        for (const HyperlinkInfo &info : std::as_const(infos)) {
            if (index >= info.position && index < info.position + info.length && info.rect.contains(viewportPoint)) {
                url = info.url;
                break;
            }
        }
        return false;
    });
    return url;
}

QString HyperlinkTextView::hyperlinkAt(const QMouseEvent *event) const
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
    // A view on screen follows its own size; one that is not gets the resize it missed, as it
    // would when shown or painted.
    if (isVisible() || !testAttribute(Qt::WA_PendingResizeEvent))
        return;
    setAttribute(Qt::WA_PendingResizeEvent, false);
    QResizeEvent resize(size(), QSize());
    QCoreApplication::sendEvent(this, &resize);
}

void HyperlinkTextView::mousePressEvent(QMouseEvent *event)
{
    QPlainTextEdit::mousePressEvent(event);
    // A press on a link is the link's, also in a title that takes no other clicks.
    if (!hyperlinkAt(event).isEmpty())
        event->accept();
}

void HyperlinkTextView::mouseMoveEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    updateCursorForPoint(event->position().toPoint());
}

void HyperlinkTextView::mouseReleaseEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    const QString url = hyperlinkAt(event);
    if (url.isEmpty())
        return;
    event->accept();
    openLinkURL(QUrl(url));
}

void HyperlinkTextView::updateCursorForPoint(const QPoint &viewportPoint)
{
    // The hand shows over the whole of every link, on each line it covers.
    const QList<HyperlinkInfo> infos = hyperlinkInfos();
    const bool overLink = std::any_of(infos.cbegin(), infos.cend(),
                                      [&](const HyperlinkInfo &info) { return info.rect.contains(viewportPoint); });
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (overLink)
        shape = Qt::PointingHandCursor;
    else if (textInteractionFlags() & (Qt::TextEditable | Qt::TextSelectableByMouse))
        shape = Qt::IBeamCursor;
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
}
