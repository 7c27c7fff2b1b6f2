// Real PDF files, written offscreen with the fonts' own metrics and read back with the poppler
// tools: the page size and count that the layout computed, the text in order, and a rendering of
// the first page for a reviewer.
#include "ExportFixture.h"

#include "support/ReadableScreenshot.h"
#include "support/Screenshots.h"

#include "foundation/design/ColorPlus.h"
#include "shell/export/LNFileEditorOutlineViewModelExport.h"
#include "shell/export/LNPrintObject.h"
#include "shell/export/LNPrintView.h"
#include "foundation/text/KSTextMeasurer.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace Export = LNFileEditorOutlineViewModelExport;

namespace {

// Picks one value out of pdfinfo's "name: value" lines, so "Pages:   3" gives "3". The multiline
// option lets ^ and $ match at every line rather than at the ends of the whole text. A field that
// isn't there gives an empty string. The field name goes into the pattern unescaped.
QString infoField(const QString &info, const QString &field)
{
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption);
    return line.match(info).captured(1).trimmed();
}

// Three groups of 25 rows, some with notes and checks: several pages.
QString longOutline()
{
    QStringList lines;
    for (int group = 1; group <= 3; ++group) {
        lines << QStringLiteral("Group%1").arg(group);
        // The row number is padded to two digits so that no title is the start of another:
        // "Row1x1" would also be found inside "Row1x10" and upset the order check. With the group
        // rows this makes 3 * 26 = 78 rows.
        for (int row = 1; row <= 25; ++row)
            lines << QStringLiteral("  Row%1x%2 .").arg(group).arg(row, 2, 10, QLatin1Char('0'));
    }
    return lines.join(u'\n');
}

const QString kScreenshots = QStringLiteral(LINTAVO_BINARY_DIR "/screenshots");

}  // namespace

// Compares three counts of the same pages: the one returned by the writer, the one of a layout
// computed separately with the fonts' metrics, and the one pdfinfo reads from the file.
TEST(PdfOutputTest, PdfFileHasTheComputedPagesAndTheRowsInOrder)
{
    ExportOutline t(longOutline(), QStringLiteral("Quarterly plan"));
    t.configure(0, true);
    t.check({QStringLiteral("Row1x02"), QStringLiteral("Row2x05")});
    t.setNote(QStringLiteral("Row1x03"), QStringLiteral("A note under the third row, long enough to wrap onto a "
                                                        "second line at the width of the page's text column."));
    const QString path = t.path(QStringLiteral("plan.pdf"));
    const int pages = Export::saveToPdfFileWithPath(t.model, path);
    const auto layout = Export::printObject(t.model, KSTextMeasurer::fontMeasurer());
    EXPECT_EQ(pages, layout->pdfPageCount());
    // On a single page neither the page breaks nor the repeated header would be tested.
    ASSERT_GE(pages, 2);

    const QString info = run(QStringLiteral("pdfinfo"), {path});
    EXPECT_EQ(infoField(info, QStringLiteral("Pages")), QString::number(pages));
    // Only the start is compared, since pdfinfo may add the paper's name after the size.
    EXPECT_TRUE(infoField(info, QStringLiteral("Page size")).startsWith(u"612 x 792 pts")) << info.toStdString();

    // The "-" sends the text to standard output, which is where the checks below get it from.
    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // The header repeats the document's title on every page, and no row contains it, so the number
    // of finds is the number of pages.
    EXPECT_EQ(text.count(u"Quarterly plan"), pages);
    // pdftotext ends each page with a form feed, the last one too; without skipping empty parts
    // there would be one piece too many.
    const QStringList pageTexts = text.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pageTexts.size(), pages);
    for (int page = 0; page < pages; ++page) {
        // The number has to stand between white space or at an end of the text, so the digits
        // within "Row1x01" don't pass for a page number.
        EXPECT_TRUE(pageTexts.at(page).contains(QRegularExpression(QStringLiteral("(^|\\s)%1(\\s|$)").arg(page + 1))))
            << "page number " << page + 1;
    }
    // Starting at -1 lets the first title stand at 0. A missing title also gives -1, which is
    // never greater than the previous position, so it fails the same check as a title out of
    // order.
    qsizetype previous = -1;
    for (const KSTreeItemPtr &item : layout->items()) {
        const qsizetype at = text.indexOf(item->ID());
        EXPECT_GT(at, previous) << item->ID().toStdString();
        previous = at;
    }
    EXPECT_TRUE(text.contains(u"A note under the third row"));

    QDir().mkpath(kScreenshots);
    // With -singlefile pdftoppm draws one page, the first by default, and adds just ".png" to the
    // name, without a page number; the check below relies on that name.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"),
                                     QStringLiteral("-singlefile"), path, kScreenshots + QStringLiteral("/export-pdf-page1")});
    EXPECT_TRUE(QFileInfo::exists(kScreenshots + QStringLiteral("/export-pdf-page1.png")));
}

// Numbered rows with checkboxes as poppler reads and draws them: the numbers and titles in order,
// and on the page each box standing on its title's baseline, a check mark in the checked row's box
// alone.
TEST(PdfOutputTest, NumberedRowsWithTheirCheckboxesOnTheBaseline)
{
    // The titles use letters without descenders, so the lowest ink of a title is its baseline. A
    // "g" or "p" would put it lower and break the comparison with the box.
    ExportOutline t(QStringLiteral("mmm\n  nnn .\n  www .\nxxx ."), QStringLiteral("Boxes"));
    t.configure(2, true);
    t.check({QStringLiteral("nnn")});
    const QString path = t.path(QStringLiteral("boxes.pdf"));
    ASSERT_EQ(Export::saveToPdfFileWithPath(t.model, path), 1);

    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    qsizetype previous = -1;
    // The patterns allow any white space, or none, between number and title, because the gap is a
    // matter of position on the page and pdftotext decides how to render it.
    for (const char *row : {"1\\s*mmm", "1\\.1\\s*nnn", "1\\.2\\s*www", "2\\s*xxx"}) {
        const qsizetype at = text.indexOf(QRegularExpression(QString::fromLatin1(row)));
        EXPECT_GT(at, previous) << row << '\n' << text.toStdString();
        previous = at;
    }

    // Four pixels a point.
    constexpr int scale = 4;
    // A point is 1/72 inch, so 72 * 4 = 288 dots an inch gives four pixels a point and a page of
    // 2448 x 3168 pixels.
    const QString image = t.path(QStringLiteral("boxes"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(72 * scale),
                                     QStringLiteral("-singlefile"), path, image});
    const QImage page(image + QStringLiteral(".png"));
    ASSERT_EQ(page.size(), QSize(612 * scale, 792 * scale));
    // The lowest line of pixels in the area with anything drawn on it; -1 for none.
    const auto lowestInk = [&page](const QRectF &points) {
        // A QRect made from two points includes both corners, which is why the loops below run up
        // to and including bottom() and right().
        const QRect area = QRect(QPoint(qRound(points.left() * scale), qRound(points.top() * scale)),
                                 QPoint(qRound(points.right() * scale), qRound(points.bottom() * scale)));
        // Scans upwards, so the first row with a dark enough pixel is the lowest one. The
        // threshold of 200 leaves out the white page and the palest edges of smoothed shapes.
        for (int y = area.bottom(); y >= area.top(); --y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (page.pixelColor(x, y).lightness() < 200)
                    return y;
            }
        }
        return -1;
    };
    // Finds the check mark by its colour. White has full blue as well, so the limit on red is what
    // keeps the bare page from counting.
    const auto hasBlue = [&page](const QRectF &points) {
        for (int y = int(points.top() * scale); y < int(points.bottom() * scale); ++y) {
            for (int x = int(points.left() * scale); x < int(points.right() * scale); ++x) {
                const QColor pixel = page.pixelColor(x, y);
                if (pixel.blue() > 180 && pixel.red() < 150)
                    return true;
            }
        }
        return false;
    };
    // The layout tells where on the rendered page to look, so it has to use the same font metrics
    // as the file; fixed metrics would point at the wrong places.
    const auto layout = Export::printObject(t.model, KSTextMeasurer::fontMeasurer());
    for (const LNPrintObject::Placement &placement : layout->pdfPlacements()) {
        const LNPrintObject::RowMeasures m = layout->measuresForRow(placement.index);
        const QString id = layout->items().at(placement.index)->ID();
        const qreal top = placement.top - 6;  // what is drawn of a row stands below the last one's
        const qreal bottom = placement.top + m.titleHeight;
        // The box takes the first 16 points of the row. The area for the words begins after a gap
        // of 3 and reaches 24 points into the title, so it holds the numbering too but none of the
        // box.
        const QRectF box(m.x0, top, 16, bottom - top);
        const QRectF words(m.x0 + 16 + 3, top, m.textX + 24 - (m.x0 + 16 + 3), bottom - top);
        const int baseline = lowestInk(words);
        // An area without ink gives -1; stopping here keeps an empty title area from being
        // compared with an equally empty box.
        ASSERT_GT(baseline, 0) << id.toStdString();
        // The tolerance is in pixels: 2 of them are half a point.
        EXPECT_NEAR(lowestInk(box), baseline, 2) << id.toStdString() << ": the box's lower edge on the baseline";
        // An equality, so it demands blue in the checked row's box and its absence in the other
        // three.
        EXPECT_EQ(hasBlue(box), id == u"nnn") << id.toStdString();
    }
}

// Bullets as poppler reads the page back: each title's word box from pdftotext -bbox, and in the
// page drawn from the file, the bullet beside it centred on the title's small letters (the titles
// are all of x-height letters), with or without checkboxes. The pale note and the red title read
// on the white page, grey and red.
TEST(PdfOutputTest, BulletsStandInTheMiddleOfTheirTitlesFirstLineAndTextsRead)
{
    for (const bool checkboxes : {false, true}) {
        SCOPED_TRACE(checkboxes ? "with checkboxes" : "without checkboxes");
        ExportOutline t(QStringLiteral("mmm\n  nnn .\n  www .\nxxx ."), QStringLiteral("Bullets"));
        t.configure(0, checkboxes);
        t.setNote(QStringLiteral("xxx"), QStringLiteral("pale"));
        t.root()->beginLoading();
        t.row(QStringLiteral("nnn"))->setColor(2);
        t.root()->endLoading();
        const QString path = t.path(QStringLiteral("bullets.pdf"));
        ASSERT_EQ(Export::saveToPdfFileWithPath(t.model, path), 1);

        // Title to word box, in points from the top left of the page. A repeated word would
        // replace the earlier box, so the words looked up must appear once on the page.
        QHash<QString, QRectF> words;
        // Captures 1 to 4 are the edges and 5 the word itself; entries with anything but word
        // characters in them are passed over.
        const QRegularExpression word(QStringLiteral(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(\w+)</word>)re"));
        const QString boxes = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        for (auto it = word.globalMatch(boxes); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            words.insert(m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                               QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
        }

        constexpr int scale = 4;  // pixels a point
        const QString image = t.path(QStringLiteral("bullets"));
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(72 * scale),
                                         QStringLiteral("-singlefile"), path, image});
        const QImage page(image + QStringLiteral(".png"));
        ASSERT_FALSE(page.isNull());
        // The middle, in points, of the rows of pixels with ink in the area; -1 for none.
        const auto inkMiddle = [&page](const QRectF &points) {
            // The first row with ink fixes the top, and each later one moves the bottom down, so
            // gaps between inked rows don't matter.
            int top = -1;
            int bottom = -1;
            for (int y = int(points.top() * scale); y < int(points.bottom() * scale); ++y) {
                for (int x = int(points.left() * scale); x < int(points.right() * scale); ++x) {
                    if (page.pixelColor(x, y).lightness() < 200) {
                        top = top < 0 ? y : top;
                        bottom = y;
                        break;
                    }
                }
            }
            // Both rows are inclusive, hence the + 1: ink in rows 400 to 407 covers 400 to 408,
            // with its middle at 808 / 2 = 404 pixels, or 101 points.
            return top < 0 ? -1.0 : (top + bottom + 1) / 2.0 / scale;
        };
        const auto layout = Export::printObject(t.model, KSTextMeasurer::fontMeasurer());
        for (const LNPrintObject::Placement &placement : layout->pdfPlacements()) {
            const QString id = layout->items().at(placement.index)->ID();
            ASSERT_TRUE(words.contains(id)) << id.toStdString() << '\n' << boxes.toStdString();
            const QRectF title = words.value(id);
            const qreal x0 = layout->measuresForRow(placement.index).x0;
            const qreal letters = inkMiddle(title);
            // A strip inside the first 16 points of the row, which keeps clear of what follows the
            // bullet. The 4 points added above and below the word let a misplaced bullet still be
            // found and measured rather than cut off.
            const qreal bullet = inkMiddle(QRectF(x0 + 2, title.top() - 4, 12, title.height() + 8));
            ASSERT_GT(letters, 0) << id.toStdString();
            ASSERT_GT(bullet, 0) << id.toStdString();
            // The limit is in points here; 0.75 is three pixels.
            EXPECT_NEAR(bullet, letters, 0.75) << id.toStdString();
        }
        const QList<std::pair<QString, QColor>> coloured{
            {QStringLiteral("pale"), ColorPlus::colorWithHEX(0x909296)},
            {QStringLiteral("nnn"), ColorPlus::ksFontColorColorForIntegerColor(2)}};
        for (const auto &[text, given] : coloured) {
            ASSERT_TRUE(words.contains(text)) << text.toStdString();
            const QRectF box = words.value(text);
            // Word boxes are in points and the image in pixels, so position and size are both
            // scaled.
            ReadableScreenshot::expectTextInColour(page, QRectF(box.topLeft() * scale, box.size() * scale).toRect(),
                                                   given, text);
        }
    }
}

// An outline without rows still makes a page, and the file can be opened like any other. The title
// holds no digit, so the "1" in the text has to be the page number.
TEST(PdfOutputTest, EmptyOutlineGivesOnePageWithTheHeader)
{
    ExportOutline t(QString(), QStringLiteral("Nothing yet"));
    const QString path = t.path(QStringLiteral("empty.pdf"));
    EXPECT_EQ(Export::saveToPdfFileWithPath(t.model, path), 1);
    EXPECT_EQ(infoField(run(QStringLiteral("pdfinfo"), {path}), QStringLiteral("Pages")), u"1");
    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(u"Nothing yet"));
    EXPECT_TRUE(text.contains(u"1"));
}

// The file's folder is missing. The failure comes back as 0, which can't be mistaken for a written
// file, since even an empty outline counts one page.
TEST(PdfOutputTest, UnwritablePathWritesNothing)
{
    ExportOutline t(QStringLiteral("A"));
    const QString path = t.path(QStringLiteral("missing/plan.pdf"));
    EXPECT_EQ(Export::saveToPdfFileWithPath(t.model, path), 0);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Print has its own page breaks and paper, 594 x 842 points against 612 x 792 for the PDF export,
// so its count is compared with printPageCount and not with pdfPageCount.
TEST(PdfOutputTest, PrintingGivesTheComputedPagesOfPrintPaper)
{
    ExportOutline t(longOutline(), QStringLiteral("Quarterly plan"));
    t.configure(3, false);
    const QString path = t.path(QStringLiteral("printed.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    // Printing into a PDF file needs no printer and lets the same tools read the result.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    const int pages = Export::printDocumentToPrinter(t.model, printer, KSTextMeasurer::fontMeasurer());
    EXPECT_EQ(pages, Export::printObject(t.model, KSTextMeasurer::fontMeasurer())->printPageCount());
    ASSERT_GE(pages, 2);

    const QString info = run(QStringLiteral("pdfinfo"), {path});
    EXPECT_EQ(infoField(info, QStringLiteral("Pages")), QString::number(pages));
    EXPECT_TRUE(infoField(info, QStringLiteral("Page size")).startsWith(u"594 x 842 pts")) << info.toStdString();
    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // The last row of the outline: finding it shows that printing went on to the end.
    EXPECT_TRUE(text.contains(u"Row3x25"));
    EXPECT_TRUE(text.contains(u"III."));  // the first level's numbering

    QDir().mkpath(kScreenshots);
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"),
                                     QStringLiteral("-singlefile"), path, kScreenshots + QStringLiteral("/export-print-page1")});
    EXPECT_TRUE(QFileInfo::exists(kScreenshots + QStringLiteral("/export-print-page1.png")));
}

// The print view is as tall as its pages and draws them one under another.
TEST(PdfOutputTest, PrintViewIsAsTallAsItsPages)
{
    ExportOutline t(longOutline(), QStringLiteral("Quarterly plan"));
    t.configure(2, true);
    LNPrintView view;
    EXPECT_EQ(view.geometry(), QRect(0, 0, 600, 800));
    const auto layout = Export::printObject(t.model, KSTextMeasurer::fontMeasurer());
    // The view gets its numbering through a callback that holds a reference to the outline, so the
    // outline has to outlive the view; it is declared first for that.
    view.setItemsDocumentDelegate(layout->items(), t.document,
                                  [&t](const KSTreeItemPtr &item) { return t.model.numerationStringForItem(item); },
                                  KSTextMeasurer::fontMeasurer());
    // The height grows from the initial 800 to the full height of the print pages, 842 points
    // each, while the width stays at 600.
    EXPECT_EQ(view.geometry(), QRect(0, 0, 600, int(layout->maxDocumentHeight())));
    EXPECT_EQ(view.printObject()->printPageCount(), layout->printPageCount());
    saveScreenshot(&view, QStringLiteral("LNPrintView_pages"));
}
