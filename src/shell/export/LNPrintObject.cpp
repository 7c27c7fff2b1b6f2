/*
 * Lays out an outline's rows as pages and paints them through a QPainter, for PDF and for print.
 * The constructor takes the document's settings once; the first request for a placement then
 * measures the rows, and one of two paginators turns those measures into a page and a top for each
 * row. Drawing looks up the same placements and measures, which is why page counts and drawn pages
 * agree. The caches are filled on demand inside const methods and never cleared, so changed rows
 * need a new object. Text is measured and drawn through one font conversion, which must stay
 * common to both.
 */
#include "LNPrintObject.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSImageStore.h"
#include "foundation/system/KSLog.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObjectRichText.h"
#include "foundation/text/KSTextMeasurer.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kLeft = 70;
constexpr qreal kIndentPerLevel = 20;
// Left edge plus width gives 570, the x at which the header's rule ends. An indent moves the left
// edge and is taken off the width, so the right edge stays put at any level.
constexpr qreal kContentWidth = 500;
constexpr qreal kIconSize = 16;
// Serves both as the space between icon, numbering and text and as the vertical space after a
// title and after a note.
constexpr qreal kGap = 3;
// The title and the numbering stand this much above the row's top.
constexpr qreal kTextRaise = -3;
// The lower edge of the box in the checkbox images, from their top (of kIconSize).
constexpr qreal kCheckboxBottom = 14;
constexpr qreal kFirstRowTop = 80;
// 752: a PDF row's title and note must end at or above this y, unless the row is the first of its
// page.
constexpr qreal kPdfRowsLimit = LNPrintObject::kPdfPageHeight - 40;
constexpr qreal kPrintBottomSpace = 40;

const QString kTooLargeMessage = QStringLiteral("PDF::Too large note");

// The font with its size in pixels: on every paint device of the export one unit is one point.
QFont pageFont(const KSTextAttributes &attributes)
{
    // A font sized in points reports a pixel size of -1 and is converted one to one, so 12 points
    // become 12 pixels. A font already sized in pixels keeps its size. The minimum of 1 is there
    // because Qt refuses a pixel size of 0.
    QFont font = attributes.font;
    if (font.pixelSize() <= 0 && font.pointSizeF() > 0)
        font.setPixelSize(qMax(1, qRound(font.pointSizeF())));
    font.setStrikeOut(attributes.strikethrough);
    font.setUnderline(attributes.underline);
    return font;
}

// The text's colour as it reads on the white page (4.5:1), its hue kept: the pale greys of notes
// and the light row colours are made darker.
QColor pageTextColor(const KSTextAttributes &attributes)
{
    // Kept for the program's lifetime and filled without a lock, so call this from one thread. The
    // key includes alpha; a missing colour counts as black.
    static QHash<QRgb, QColor> made;
    const QColor color = attributes.color.value_or(QColor(Qt::black));
    const auto found = made.constFind(color.rgba());
    if (found != made.cend())
        return *found;
    return made.insert(color.rgba(), ColorPlus::readableOn(color, {QColor(Qt::white)})).value();
}

void drawText(QPainter &painter, const QRectF &rect, const QString &text, const KSTextAttributes &attributes,
              int flags)
{
    // Font and pen stay changed on the painter afterwards; drawHeader and drawRow wrap their calls
    // in save and restore for that reason.
    painter.setFont(pageFont(attributes));
    painter.setPen(pageTextColor(attributes));
    painter.drawText(rect, flags, text);
}

KSTextAttributes headerAttributes()
{
    KSTextAttributes attributes;
    attributes.font = QFont(QStringLiteral("Helvetica"));
    attributes.font.setPixelSize(15);
    attributes.color = QColor(0x5D, 0x5D, 0x5D);
    return attributes;
}

// The "pdf_" images are drawings: they stay sharp at any scale of the page.
void drawImage(QPainter &painter, const QString &name, const QRectF &rect)
{
    // A name without an image is stored with a null renderer, so the store is asked once per name
    // and later calls simply draw nothing.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto it = renderers.find(name);
    if (it == renderers.end()) {
        std::shared_ptr<QSvgRenderer> renderer;
        if (KSImageStore::hasImage(name))
            renderer = std::make_shared<QSvgRenderer>(QStringLiteral(":/images/%1.svg").arg(name));
        it = renderers.insert(name, renderer);
    }
    if (*it && (*it)->isValid())
        (*it)->render(&painter, rect);
}

}  // namespace

// The measurer is kept by reference and must outlive this object.
LNPrintObject::LNPrintObject(std::shared_ptr<DMDocument> document, KSTreeItemList items,
                             NumerationStringForItem numerationStringForItem, const KSTextMeasurer &measurer)
    : m_document(std::move(document))
    , m_items(std::move(items))
    , m_numerationStringForItem(std::move(numerationStringForItem))
    , m_measurer(measurer)
{
    // Without a document the defaults hold: root level 0, bullets, no checkboxes and an empty
    // title in the header.
    if (m_document) {
        if (const auto root = m_document->context())
            m_rootLevel = root->level();
        m_numerationStyle = m_document->numerationStyle();
        m_showCheckBox = m_document->showCheckBox();
    }
}

LNPrintObject::~LNPrintObject() = default;

const DMDocumentInnerObject &LNPrintObject::rowAt(qsizetype index) const
{
    // The cast is unchecked: the items must be non-null DMDocumentInnerObject rows, and the index
    // must lie within the list.
    return static_cast<const DMDocumentInnerObject &>(*m_items.at(index));
}

// ---- measures ------------------------------------------------------------------------------------

qreal LNPrintObject::stringHeight(const QString &text, const KSTextAttributes &attributes,
                                  qreal width) const
{
    // The measurer adds the 4 points of a row's padding; the page wants the text's own height.
    return m_measurer.textHeightForWidth(text, pageFont(attributes), width) - 4;
}

qreal LNPrintObject::stringWidth(const QString &text, const KSTextAttributes &attributes) const
{
    return m_measurer.textWidth(text, pageFont(attributes));
}

qreal LNPrintObject::widthOfObjectIconForObject() const
{
    // Style 0 means bullets; any other style puts the numbering text in the bullet's place, and
    // that width is accounted for separately in measuresForRow.
    return (m_numerationStyle == 0 ? kIconSize : 0) + (m_showCheckBox ? kIconSize : 0);
}

KSTextAttributes LNPrintObject::mainTextAttributesForItem(const DMDocumentInnerObject &row)
{
    return DMDocumentInnerObjectRichText::mainTextAttributes(row);
}

KSTextAttributes LNPrintObject::numberingTextAttributesForItem(const DMDocumentInnerObject &row)
{
    return DMDocumentInnerObjectRichText::numberingTextAttributes(row);
}

KSTextAttributes LNPrintObject::noteAttributes()
{
    return DMDocumentInnerObjectRichText::noteAttributes();
}

// Splits the line from left to right into indent, icons, numbering and text. With the root at
// level 0, a level 3 row with bullet and checkbox gets indent 40, x0 110, available width 460,
// icon width 32, textX 145 and text width 425, ending at 570. What is added to textX must also
// come off textWidth.
LNPrintObject::RowMeasures LNPrintObject::measuresForRow(qsizetype index) const
{
    const DMDocumentInnerObject &row = rowAt(index);
    RowMeasures m;
    // Rows directly below the root have no indent, hence the -1; the clamp keeps a row at or above
    // the root's level from moving left of the margin.
    const qreal indent = qreal(qMax<qsizetype>(0, row.level() - m_rootLevel - 1)) * kIndentPerLevel;
    m.x0 = kLeft + indent;
    m.availableWidth = kContentWidth - indent;
    m.iconWidth = widthOfObjectIconForObject();
    m.textX = m.x0 + m.iconWidth + kGap;
    m.textWidth = m.availableWidth - (m.iconWidth + kGap);
    const QString notes = row.notes();
    if (m_numerationStyle != 0) {
        // A numbered row's title and note are measured at the width they are drawn at, beside
        // the numbering; measured wider, a wrapped title or note would be cut off.
        m.numbering = m_numerationStringForItem ? m_numerationStringForItem(m_items.at(index)) : QString();
        m.numberingWidth = stringWidth(m.numbering, numberingTextAttributesForItem(row)) + kGap;
        m.textX += m.numberingWidth;
        m.textWidth -= m.numberingWidth;
        if (!notes.isEmpty())
            m.noteHeight = stringHeight(notes, noteAttributes(), m.textWidth);
    } else if (!notes.isEmpty()) {
        m.noteHeight = stringHeight(notes, noteAttributes(), m.availableWidth);
    }
    // Has to come after the numbering has been taken off textWidth, as the wrapping and so the
    // height depend on the final width.
    m.titleHeight = stringHeight(row.title(), mainTextAttributesForItem(row), m.textWidth);
    return m;
}

const LNPrintObject::RowMeasures &LNPrintObject::cachedMeasures(qsizetype index) const
{
    // The first request measures the whole list, and the list is not touched again, so references
    // handed out earlier stay valid while this object lives.
    if (m_measures.isEmpty()) {
        m_measures.reserve(m_items.size());
        for (qsizetype i = 0; i < m_items.size(); ++i)
            m_measures.append(measuresForRow(i));
    }
    return m_measures.at(index);
}

qreal LNPrintObject::nextTop(const RowMeasures &measures, qreal y)
{
    // Both gaps are added even when there is no note: a 20 point title at 80 puts the next row at
    // 106, and with a 15 point note at 121.
    return y + measures.titleHeight + kGap + measures.noteHeight + kGap;
}

// ---- drawing -------------------------------------------------------------------------------------

qreal LNPrintObject::drawRowIcon(QPainter &painter, const DMDocumentInnerObject &row,
                                 QPointF start) const
{
    qreal checkboxX = start.x();
    // Metrics are taken for the painter's own device, so that the baseline found here is that of
    // the title as drawn there.
    const QFontMetricsF title(pageFont(mainTextAttributesForItem(row)), painter.device());
    const qreal baseline = start.y() + kTextRaise + title.ascent();
    if (m_numerationStyle == 0) {
        // The bullet stands in the middle of the small letters of the title's first line.
        const bool group = row.totalChildCount() > 0;
        const qreal middle = baseline - title.xHeight() / 2;
        // An 8 point drawing centred in the 16 point icon column, 4 points free on either side.
        drawImage(painter, group ? QStringLiteral("pdf_trigon") : QStringLiteral("pdf_circle"),
                  QRectF(start.x() + 4, middle - 4, 8, 8));
        checkboxX += kIconSize;
    }
    if (m_showCheckBox) {
        // The row's own checked state takes precedence; hasCheckedSubItems matters only for a row
        // that is not itself checked.
        QString image = QStringLiteral("pdf_box");
        if (row.completionState() == DMCompletionStateChecked)
            image = QStringLiteral("pdf_check");
        else if (row.hasCheckedSubItems())
            image = QStringLiteral("pdf_box1");
        // The box stands on the baseline of the title's first line, as a letter would.
        drawImage(painter, image, QRectF(checkboxX, baseline - kCheckboxBottom, kIconSize, kIconSize));
    }
    return widthOfObjectIconForObject();
}

void LNPrintObject::drawHeader(QPainter &painter, qreal y0, int pageNumber) const
{
    painter.save();
    painter.setPen(QPen(QColor(0xA6, 0xA6, 0xA6), 1));
    painter.drawLine(QPointF(71, y0 + 63), QPointF(570, y0 + 63));
    const KSTextAttributes attributes = headerAttributes();
    const QString title = m_document ? m_document->title() : QString();
    const QFontMetricsF metrics(pageFont(attributes));
    // Elided at 300 points, the title ends at x 371 at most and cannot run into the page number's
    // box, which starts at 500.
    drawText(painter, QRectF(71, y0 + 43, 300, 20), metrics.elidedText(title, Qt::ElideRight, 300), attributes,
             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine);
    drawText(painter, QRectF(500, y0 + 43, 72, 20), QString::number(pageNumber), attributes,
             Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine);
    painter.restore();
}

void LNPrintObject::drawRow(QPainter &painter, qsizetype index, qreal y) const
{
    const DMDocumentInnerObject &row = rowAt(index);
    const RowMeasures &m = cachedMeasures(index);
    painter.save();
    drawRowIcon(painter, row, QPointF(m.x0, y));
    const int wrapped = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    if (m_numerationStyle != 0) {
        drawText(painter, QRectF(m.x0 + m.iconWidth + kGap, y + kTextRaise, m.availableWidth - m.iconWidth, 20),
                 m.numbering, numberingTextAttributesForItem(row), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine);
    }
    // The title starts 3 points above y and the note at y plus the title's height, so 3 points
    // separate them. Moving one without the other changes that space and the fit computed by
    // nextTop.
    drawText(painter, QRectF(m.textX, y + kTextRaise, m.textWidth, m.titleHeight), row.title(),
             mainTextAttributesForItem(row), wrapped);
    if (m.noteHeight > 0) {
        // Not clipped: a note measured at the full width may need a little more room here.
        drawText(painter, QRectF(m.textX, y + m.titleHeight, m.textWidth, m.noteHeight), row.notes(), noteAttributes(),
                 wrapped | Qt::TextDontClip);
    }
    painter.restore();
}

// ---- PDF pages -----------------------------------------------------------------------------------

const QList<LNPrintObject::Placement> &LNPrintObject::pdfPlacements() const
{
    // The optional tells "not computed" from "computed, without rows", which an empty list could
    // not.
    if (m_pdfPlacements)
        return *m_pdfPlacements;
    QList<Placement> placements;
    placements.reserve(m_items.size());
    int page = 1;
    qsizetype cursor = 0;
    while (cursor < m_items.size()) {
        qreal y = kFirstRowTop;
        bool first = true;
        for (; cursor < m_items.size(); ++cursor) {
            const RowMeasures &m = cachedMeasures(cursor);
            // The first row of a page is accepted whatever its height. Without that exception a
            // row taller than the page would never be placed and the outer loop would not end. A
            // row at 700 of height 40 ends at 740 and stays; the next, at 746 with height 20,
            // would reach 766 and breaks the page.
            if (!first && y + m.noteHeight + m.titleHeight > kPdfRowsLimit)
                break;
            placements.append({cursor, y, page});
            y = nextTop(m, y);
            first = false;
        }
        ++page;
    }
    m_pdfPlacements = std::move(placements);
    return *m_pdfPlacements;
}

int LNPrintObject::pdfPageCount() const
{
    const QList<Placement> &placements = pdfPlacements();
    return placements.isEmpty() ? 1 : placements.last().page;
}

void LNPrintObject::drawPdfPage(QPainter &painter, int pageNumber) const
{
    drawHeader(painter, 0, pageNumber);
    const QList<Placement> &placements = pdfPlacements();
    // Placements are ordered by page, which the binary search relies on. A number past the last
    // page finds no rows and gets a header alone.
    auto it = std::lower_bound(placements.begin(), placements.end(), pageNumber,
                               [](const Placement &p, int page) { return p.page < page; });
    for (bool first = true; it != placements.end() && it->page == pageNumber; ++it, first = false) {
        const RowMeasures &m = cachedMeasures(it->index);
        // Only a page's first row can pass the limit, since pdfPlacements moves the others on.
        if (first && it->top + m.noteHeight + m.titleHeight > kPdfRowsLimit)
            KSLog::log(kTooLargeMessage);
        drawRow(painter, it->index, it->top);
    }
}

// ---- printed pages -------------------------------------------------------------------------------

const QList<LNPrintObject::Placement> &LNPrintObject::printPlacements() const
{
    if (m_printPlacements)
        return *m_printPlacements;
    QList<Placement> placements;
    placements.reserve(m_items.size());
    int page = 1;
    qreal y = kFirstRowTop;
    bool first = true;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const RowMeasures &m = cachedMeasures(i);
        // Tops count down one tall view here: the limit is 802 on page 1 and 1644 on page 2, whose
        // first row stands at 922.
        const qreal limit = page * kPrintPageHeight - kPrintBottomSpace;
        if (!first && y + m.noteHeight + m.titleHeight + 2 * kGap > limit) {
            ++page;
            y = (page - 1) * kPrintPageHeight + kFirstRowTop;
        }
        placements.append({i, y, page});
        // A row too tall for its page ends the page: the next row goes to the next one, and the
        // row's overflow adds no page of its own.
        y = qMin(nextTop(m, y), page * kPrintPageHeight - kPrintBottomSpace);
        // Never set again, unlike in the PDF loop: a row that moves is placed on the new page
        // without a second test. After a row of height 900 at 80, the next top is held at 802, so
        // a following row of height 20 fails the test and goes to page 2.
        first = false;
    }
    m_printEnd = y;
    m_printPlacements = std::move(placements);
    return *m_printPlacements;
}

int LNPrintObject::printPageCount() const
{
    // Called for its side effect: it sets m_printEnd, which the next line reads.
    printPlacements();
    // The end lies between 80 and 802 points below the last page's top, so rounding up yields that
    // page's number: 802 gives 1, 1500 gives 2.
    return qMax(1, int(std::ceil(std::floor(m_printEnd) / kPrintPageHeight)));
}

qreal LNPrintObject::maxDocumentHeight() const
{
    return printPageCount() * kPrintPageHeight;
}

void LNPrintObject::findFirstItemOnPage(
    qreal y0, const std::function<void(qsizetype index, int page)> &completion) const
{
    const QList<Placement> &placements = printPlacements();
    // Tops grow with the index, as the search needs. Rows of a page start at least 40 points above
    // its end, so a y0 of 842 skips page 1 and finds the row at 922.
    const auto it = std::lower_bound(placements.begin(), placements.end(), y0,
                                     [](const Placement &p, qreal top) { return p.top < top; });
    if (it != placements.end() && completion)
        completion(it->index, it->page);
}

void LNPrintObject::drawDocument(QPainter &painter, const QRectF &rect) const
{
    // Only the top of the rectangle counts, and it should be a page's top, a multiple of 842; the
    // header is drawn relative to it.
    const qreal y0 = rect.top();
    if (m_items.isEmpty()) {
        // An empty outline prints one page with its header.
        if (y0 < kPrintPageHeight)
            drawHeader(painter, 0, 1);
        return;
    }
    findFirstItemOnPage(y0, [&](qsizetype index, int page) {
        createPageAtIndexContext(painter, page, index, y0);
    });
}

void LNPrintObject::createPageAtIndexContext(QPainter &painter, int page, qsizetype first, qreal y0) const
{
    drawHeader(painter, y0, page);
    const QList<Placement> &placements = printPlacements();
    const qreal limit = y0 + kPrintPageHeight - kPrintBottomSpace;
    // The placements hold one entry per item in item order, so the same index serves placements,
    // measures and rows.
    for (qsizetype i = first; i < placements.size() && placements.at(i).page == page; ++i) {
        const RowMeasures &m = cachedMeasures(i);
        const qreal top = placements.at(i).top;
        if (i == first && top + m.noteHeight + m.titleHeight + 2 * kGap > limit)
            KSLog::log(kTooLargeMessage);
        // The top is already in view coordinates; y0 must not be added to it.
        drawRow(painter, i, top);
    }
}
