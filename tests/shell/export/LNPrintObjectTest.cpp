// The page layout with fixed metrics: every character 8 points wide, every line 16 points high, so
// a one-line row without a note takes 16 + 3 + 3 = 22 points.
#include "ExportFixture.h"

#include "foundation/text/FixedTextMeasurer.h"
#include "shell/export/LNFileEditorOutlineViewModelExport.h"
#include "shell/export/LNPrintObject.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace Export = LNFileEditorOutlineViewModelExport;

namespace {

const FixedTextMeasurer kMeasurer;

QString rowsOf(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("R%1 .").arg(i);
    return lines.join(u'\n');
}

QStringList titlesOf(const LNPrintObject &layout)
{
    QStringList titles;
    for (const KSTreeItemPtr &item : layout.items())
        titles << item->ID();
    return titles;
}

}  // namespace

TEST(LNPrintObjectTest, TitleStartsAfterIconsAndNumbering)
{
    const struct
    {
        qint64 numerationStyle;
        bool showCheckBox;
        const char *row;
        qreal x0;
        qreal availableWidth;
        qreal textX;
    } cases[] = {
        {0, true, "A", 70, 500, 105},  // bullet and checkbox: 70 + 32 + 3
        {0, false, "A", 70, 500, 89},
        {1, false, "A", 70, 500, 84},  // 73, then the numbering "1" (8) and 3
        {1, true, "A", 70, 500, 100},
        {0, false, "C", 110, 460, 129},  // depth 3: indented by 40
        {2, false, "C", 110, 460, 113 + 5 * 8 + 3},  // "1.1.1"
    };
    for (const auto &c : cases) {
        ExportOutline t(QStringLiteral("A\n  B\n    C"));
        t.configure(c.numerationStyle, c.showCheckBox);
        const auto layout = Export::printObject(t.model, kMeasurer);
        const qsizetype index = titlesOf(*layout).indexOf(QLatin1String(c.row));
        const LNPrintObject::RowMeasures m = layout->measuresForRow(index);
        EXPECT_EQ(m.x0, c.x0) << c.numerationStyle << c.showCheckBox << c.row;
        EXPECT_EQ(m.availableWidth, c.availableWidth) << c.numerationStyle << c.showCheckBox << c.row;
        EXPECT_EQ(m.textX, c.textX) << c.numerationStyle << c.showCheckBox << c.row;
        EXPECT_EQ(m.textX + m.textWidth, m.x0 + m.availableWidth) << c.numerationStyle << c.showCheckBox << c.row;
    }
}

TEST(LNPrintObjectTest, NumberedTitleIsMeasuredAtItsDrawnWidth)
{
    // 61 characters fit on one line of 497 points (62 fit), not beside the numbering "1" (486).
    const QString title = QString(61, u'x');
    ExportOutline t(title);
    t.configure(0, false);
    const QString note = QString(62, u'n');  // one line at the available 500 points
    t.setNote(title, note);
    // Without numbering the row is placed as before: the note is measured at the full width.
    EXPECT_EQ(Export::printObject(t.model, kMeasurer)->measuresForRow(0).noteHeight, 16);
    t.configure(1, false);
    const LNPrintObject::RowMeasures numbered = Export::printObject(t.model, kMeasurer)->measuresForRow(0);
    EXPECT_EQ(numbered.textWidth, 486);
    EXPECT_EQ(numbered.titleHeight, 32);
    EXPECT_EQ(numbered.noteHeight, 32);
}

TEST(LNPrintObjectTest, RowsLeftOutByTheFilterAndRowsInCollapsedGroupsKept)
{
    ExportOutline t(QStringLiteral(R"(
        A -
          B .
          C .
        D .
        E
          F .
    )"));
    t.check({QStringLiteral("C"), QStringLiteral("D")});
    EXPECT_EQ(titlesOf(*Export::printObject(t.model, kMeasurer)).join(u' '), u"A B C D E F");
    t.filter(true, false);
    EXPECT_EQ(titlesOf(*Export::printObject(t.model, kMeasurer)).join(u' '), u"A B E F");
    t.filter(false, true);
    EXPECT_EQ(titlesOf(*Export::printObject(t.model, kMeasurer)).join(u' '), u"A C D");
}

TEST(LNPrintObjectTest, PdfPagesBreakBeforeTheRowThatWouldPassTheLimit)
{
    // Row i starts at 80 + 22 i; row 30 (at 740) would end at 756, past 752.
    ExportOutline t(rowsOf(65));
    const auto layout = Export::printObject(t.model, kMeasurer);
    const QList<LNPrintObject::Placement> &placements = layout->pdfPlacements();
    ASSERT_EQ(placements.size(), 65);
    EXPECT_EQ(placements.at(29).page, 1);
    EXPECT_EQ(placements.at(29).top, 80 + 29 * 22);
    EXPECT_EQ(placements.at(30).page, 2);
    EXPECT_EQ(placements.at(30).top, 80);
    EXPECT_EQ(placements.at(60).page, 3);
    EXPECT_EQ(layout->pdfPageCount(), 3);

    ExportOutline empty{QString()};
    EXPECT_EQ(Export::printObject(empty.model, kMeasurer)->pdfPageCount(), 1);
}

TEST(LNPrintObjectTest, PrintedRowPassingTheLimitByLessThanItsSpacingMovesToTheNextPage)
{
    // A note of 4 lines puts row i (from 1) at 166 + 22 (i - 1): row 29 at 782, whose text ends at
    // 798 (inside the limit of 802) but whose bottom with spacing is 804.
    ExportOutline t(rowsOf(40));
    t.setNote(QStringLiteral("R0"), QStringLiteral("1\n2\n3\n4"));
    const auto layout = Export::printObject(t.model, kMeasurer);
    const QList<LNPrintObject::Placement> &placements = layout->printPlacements();
    EXPECT_EQ(placements.at(28).page, 1);
    EXPECT_EQ(placements.at(28).top, 760);
    EXPECT_EQ(placements.at(29).page, 2);
    EXPECT_EQ(placements.at(29).top, 842 + 80);
    // The row after the last ends at 922 + 11 * 22 = 1164: two pages.
    EXPECT_EQ(layout->printPageCount(), 2);
    EXPECT_EQ(layout->maxDocumentHeight(), 2 * 842);

    int pageOf = 0;
    qsizetype first = -1;
    layout->findFirstItemOnPage(842, [&](qsizetype index, int page) {
        first = index;
        pageOf = page;
    });
    EXPECT_EQ(first, 29);
    EXPECT_EQ(pageOf, 2);
    bool called = false;
    layout->findFirstItemOnPage(2 * 842, [&](qsizetype, int) { called = true; });
    EXPECT_FALSE(called);
}

TEST(LNPrintObjectTest, PrintPageCountRoundsTheEndUpToWholePages)
{
    // n rows end at 80 + 22 n while they fit on the first page.
    const struct
    {
        int rows;
        int pages;
    } cases[] = {{0, 1}, {1, 1}, {32, 1}, {33, 2}};
    for (const auto &c : cases) {
        ExportOutline t(rowsOf(c.rows));
        const auto layout = Export::printObject(t.model, kMeasurer);
        EXPECT_EQ(layout->printPageCount(), c.pages) << c.rows;
        EXPECT_EQ(layout->maxDocumentHeight(), c.pages * 842) << c.rows;
    }
}

TEST(LNPrintObjectTest, RowTallerThanAPageGetsAPageOfItsOwn)
{
    ExportOutline t(rowsOf(3));
    t.setNote(QStringLiteral("R1"), QStringList(60, QStringLiteral("line")).join(u'\n'));  // 960 points
    const auto layout = Export::printObject(t.model, kMeasurer);

    const QList<LNPrintObject::Placement> &pdf = layout->pdfPlacements();
    EXPECT_EQ((QList<int>{pdf.at(0).page, pdf.at(1).page, pdf.at(2).page}), (QList<int>{1, 2, 3}));
    EXPECT_EQ(pdf.at(1).top, 80);
    EXPECT_EQ(layout->pdfPageCount(), 3);

    const QList<LNPrintObject::Placement> &print = layout->printPlacements();
    EXPECT_EQ((QList<int>{print.at(0).page, print.at(1).page, print.at(2).page}), (QList<int>{1, 2, 3}));
    EXPECT_EQ(print.at(1).top, 842 + 80);
    EXPECT_EQ(print.at(2).top, 2 * 842 + 80);
    EXPECT_EQ(layout->printPageCount(), 3);

    // Drawing the page of the tall row says so in the log, for the PDF and for print alike.
    QImage page(612, 3 * 842, QImage::Format_ARGB32);
    QPainter painter(&page);
    LogRecorder log;
    layout->drawPdfPage(painter, 2);
    layout->drawDocument(painter, QRectF(0, 842, 600, 842));
    layout->drawPdfPage(painter, 3);
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("PDF::Too large note"), QStringLiteral("PDF::Too large note")}));
}
