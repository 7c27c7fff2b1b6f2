// The page layout of an exported or printed outline, in points from a page's top-left corner with
// y growing downwards: a header (grey rule, document title, page number), then the rows one under
// another, indented 20 points a level, each with its bullet or numbering, its checkbox, its title
// and its note. The PDF writer and printing both draw through one LNPrintObject; they differ only
// in their page breaks:
//
// - PDF pages (612 x 792): a row starts a new page when its title and note would pass y 752;
// - printed pages (842 high, stacked in one tall view): a row moves to the next page when its
//   bottom with spacing passes 40 points above the page's end.
//
// Either way a row too tall for an empty page is drawn at the top of its page anyway (its end is
// cut off at the page's edge) with the log line "PDF::Too large note", and the next row begins a
// new page, so that the page count always matches the pages drawn. All heights and widths come
// from the measurer; fonts are sized in pixels, so that one point of the page is one unit whatever
// the paint device's resolution.
#pragma once

#include "model/document/KSAttributedString.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DMDocument;
class DMDocumentInnerObject;
class KSTextMeasurer;
class KSTreeItem;
class QPainter;
using KSTreeItemPtr = std::shared_ptr<KSTreeItem>;
using KSTreeItemList = QList<KSTreeItemPtr>;

class LNPrintObject
{
public:
    // The numbering text of a row in the document's style (the editor model's).
    using NumerationStringForItem = std::function<QString(const KSTreeItemPtr &item)>;

    static constexpr qreal kPdfPageWidth = 612;
    static constexpr qreal kPdfPageHeight = 792;
    static constexpr qreal kPrintPageWidth = 594;
    static constexpr qreal kPrintPageHeight = 842;
    static constexpr qreal kPrintViewWidth = 600;

    // The rows are drawn in the given order; their depth is counted from the document's root row.
    LNPrintObject(std::shared_ptr<DMDocument> document, KSTreeItemList items,
                  NumerationStringForItem numerationStringForItem, const KSTextMeasurer &measurer);
    ~LNPrintObject();

    const KSTreeItemList &items() const { return m_items; }
    const std::shared_ptr<DMDocument> &document() const { return m_document; }

    // ---- measures of one row ----------------------------------------------------------------------
    struct RowMeasures
    {
        qreal x0 = 0;             // left edge: 70 plus the indent
        qreal availableWidth = 0; // 500 minus the indent
        qreal iconWidth = 0;      // bullet and checkbox: 0, 16 or 32
        QString numbering;        // drawn only when the document numbers its rows
        qreal numberingWidth = 0; // the numbering's width plus 3; 0 without numbering
        qreal textX = 0;          // where the title and the note start
        qreal textWidth = 0;      // the width of the title and the note
        qreal titleHeight = 0;
        qreal noteHeight = 0;     // 0 without a note
    };
    RowMeasures measuresForRow(qsizetype index) const;

    // The layout operations, the same for the PDF and for print.
    qreal stringHeight(const QString &text, const KSTextAttributes &attributes,
                       qreal width) const;
    qreal stringWidth(const QString &text, const KSTextAttributes &attributes) const;
    // Bullet and checkbox of the row at start (x0, row top); answers their width.
    qreal drawRowIcon(QPainter &painter, const DMDocumentInnerObject &row,
                      QPointF start) const;
    qreal widthOfObjectIconForObject() const;
    static KSTextAttributes mainTextAttributesForItem(const DMDocumentInnerObject &row);
    static KSTextAttributes numberingTextAttributesForItem(const DMDocumentInnerObject &row);
    static KSTextAttributes noteAttributes();

    // The header of the page whose top is at y0.
    void drawHeader(QPainter &painter, qreal y0, int pageNumber) const;
    // Draws the row with its top at y.
    void drawRow(QPainter &painter, qsizetype index, qreal y) const;

    // ---- placement ------------------------------------------------------------------------------
    struct Placement
    {
        qsizetype index = 0; // into items()
        qreal top = 0;       // from the page's top for the PDF, from the view's top for print
        int page = 1;        // from 1
    };
    // Every row with its page; a PDF without rows still has one page.
    const QList<Placement> &pdfPlacements() const;
    int pdfPageCount() const;
    // Draws PDF page pageNumber (from 1): its header and its rows.
    void drawPdfPage(QPainter &painter, int pageNumber) const;

    const QList<Placement> &printPlacements() const;
    // The top that follows the last row (80 without rows), rounded up to whole pages of 842.
    qreal maxDocumentHeight() const;
    int printPageCount() const;
    // The first row whose top lies at y0 or below, with its page; no call when no row does.
    void findFirstItemOnPage(qreal y0,
                                                const std::function<void(qsizetype index, int page)> &completion) const;
    // Draws the printed page whose top is rect's top (view coordinates): nothing when no row
    // reaches it.
    void drawDocument(QPainter &painter, const QRectF &rect) const;
    // The header at y0 and the rows from `first` that the placement keeps on page `page`.
    void createPageAtIndexContext(QPainter &painter, int page, qsizetype first, qreal y0) const;

private:
    const DMDocumentInnerObject &rowAt(qsizetype index) const;
    // The next row's top after the row at y.
    static qreal nextTop(const RowMeasures &measures, qreal y);
    const RowMeasures &cachedMeasures(qsizetype index) const;

    std::shared_ptr<DMDocument> m_document;
    KSTreeItemList m_items;
    NumerationStringForItem m_numerationStringForItem;
    const KSTextMeasurer &m_measurer;
    qsizetype m_rootLevel = 0;
    qint64 m_numerationStyle = 0;
    bool m_showCheckBox = false;

    mutable QList<RowMeasures> m_measures;
    mutable std::optional<QList<Placement>> m_pdfPlacements;
    mutable std::optional<QList<Placement>> m_printPlacements;
    mutable qreal m_printEnd = 0;
};
