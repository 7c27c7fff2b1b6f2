/*
 * Draws a document's rows as one continuous column of pages, on screen and on paper. Both
 * paintEvent and printToPrinter cut the column into page-high strips and have the same
 * LNPrintObject draw each strip in document coordinates, so both get the same page breaks. Until
 * setItemsDocumentDelegate has run there is no print object: the view paints plain white and
 * printing answers 0. printToPrinter does not call configurePrinter, so paper and margins are the
 * caller's to set beforehand.
 */
#include "LNPrintView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>

#include <cmath>

LNPrintView::LNPrintView(QWidget *parent)
    : QWidget(parent)
{
    setGeometry(0, 0, 600, 800);
}

LNPrintView::~LNPrintView() = default;

void LNPrintView::setItemsDocumentDelegate(const KSTreeItemList &items, const std::shared_ptr<DMDocument> &document,
                                           const LNPrintObject::NumerationStringForItem &numerationStringForItem,
                                           const KSTextMeasurer &measurer)
{
    // The previous print object is destroyed here, so a pointer taken earlier from printObject()
    // must not be kept across this call.
    m_printObject = std::make_unique<LNPrintObject>(document, items, numerationStringForItem, measurer);
    setGeometry(0, 0, int(LNPrintObject::kPrintViewWidth), int(m_printObject->maxDocumentHeight()));
}

void LNPrintView::configurePrinter(QPrinter &printer)
{
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(LNPrintObject::kPrintPageWidth, LNPrintObject::kPrintPageHeight),
                                  QPageSize::Point, QString(), QPageSize::ExactMatch));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

int LNPrintView::printToPrinter(QPrinter &printer) const
{
    if (!m_printObject)
        return 0;
    const int pageCount = m_printObject->printPageCount();
    int first = 1;
    int last = pageCount;
    // Page numbers count from 1, and 0 means not set. With 5 pages, a range of 4 to 9 prints 4 and
    // 5.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = qMax(1, printer.fromPage());
        last = qMin(pageCount, printer.toPage() > 0 ? printer.toPage() : pageCount);
    }
    // Also catches a document without pages (1 > 0) and a range past the end (7 > 5), before a
    // print job is begun.
    if (first > last)
        return 0;
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    // Page measures are in points: at 600 dpi the scale is 8.33, and 842 points become about 7017
    // device pixels.
    const qreal scale = printer.resolution() / 72.0;
    for (int page = first; page <= last; ++page) {
        // painter.begin has already opened the first sheet; a newPage before it would put out a
        // blank one.
        if (page > first)
            printer.newPage();
        const QRectF pageRect(0, (page - 1) * LNPrintObject::kPrintPageHeight, LNPrintObject::kPrintViewWidth,
                              LNPrintObject::kPrintPageHeight);
        painter.save();
        // Scaling comes first so that the shift is in points too: on page 2 a row at y = 842 lands
        // at the top of the sheet.
        painter.scale(scale, scale);
        painter.translate(0, -pageRect.top());
        // Set after the transforms, so the clip is in document coordinates and cuts off whatever
        // reaches into the neighbouring pages.
        painter.setClipRect(pageRect);
        m_printObject->drawDocument(painter, pageRect);
        painter.restore();
    }
    painter.end();
    return last - first + 1;
}

void LNPrintView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (!m_printObject)
        return;
    const qreal pageHeight = LNPrintObject::kPrintPageHeight;
    // Only the pages the exposed area touches are drawn. For rows 800 to 899, 800 / 842 gives page
    // 0 and 899 / 842 gives page 1; these numbers count from 0, unlike those in printToPrinter.
    const int firstPage = int(std::floor(event->rect().top() / pageHeight));
    const int lastPage = int(std::floor(event->rect().bottom() / pageHeight));
    for (int page = firstPage; page <= lastPage; ++page) {
        const QRectF pageRect(0, page * pageHeight, LNPrintObject::kPrintViewWidth, pageHeight);
        painter.save();
        painter.setClipRect(pageRect);
        m_printObject->drawDocument(painter, pageRect);
        painter.restore();
    }
}
