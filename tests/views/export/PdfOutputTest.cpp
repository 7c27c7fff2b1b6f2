// Real PDF files, written offscreen with the fonts' own metrics and read back with the poppler
// tools: the page size and count that the layout computed, the text in order, and a rendering of
// the first page for a reviewer.
#include "ExportFixture.h"

#include "support/Screenshots.h"

#include "views/export/LNFIleEditorOutlineViewModelExport.h"
#include "views/export/LNPrintObject.h"
#include "views/export/LNPrintView.h"
#include "views/kit/KSTextMeasurer.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace Export = LNFIleEditorOutlineViewModelExport;

namespace {

// Runs a tool to its end and returns its standard output as UTF-8. A timeout after 30 seconds or a
// nonzero exit code marks the test as failed but does not stop it, so callers go on with whatever
// output there was.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Picks one value out of "name: value" lines: with the field "Pages", a line "Pages:   3" gives
// "3". Multiline mode lets ^ and $ match at each line instead of only at the ends of the text. A
// field that is not there gives an empty string. The name goes into the pattern unescaped, so it
// must hold no regular expression characters.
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
        // Two leading spaces put the row under its group. The number is padded to two digits, so
        // row 2 of group 1 is "Row1x02" and no row's name is the beginning of another's, which the
        // text searches below rely on. In all there are 3 groups and 75 rows.
        for (int row = 1; row <= 25; ++row)
            lines << QStringLiteral("  Row%1x%2 .").arg(group).arg(row, 2, 10, QLatin1Char('0'));
    }
    return lines.join(u'\n');
}

// The macro has to expand to a string literal, as it is joined with the folder name at compile
// time.
const QString kScreenshots = QStringLiteral(LINTAVO_BINARY_DIR "/screenshots");

}  // namespace

TEST(PdfOutputTest, PdfFileHasTheComputedPagesAndTheRowsInOrder)
{
    ExportOutline t(longOutline(), QStringLiteral("Quarterly plan"));
    t.configure(0, true);
    t.check({QStringLiteral("Row1x02"), QStringLiteral("Row2x05")});
    t.setNote(QStringLiteral("Row1x03"), QStringLiteral("A note under the third row, long enough to wrap onto a "
                                                        "second line at the width of the page's text column."));
    const QString path = t.path(QStringLiteral("plan.pdf"));
    const int pages = Export::saveToPdfFileWithPath(t.model, path);
    // The layout is computed a second time, apart from the export, and its page count is compared
    // with the number the export returned.
    const auto layout = Export::printObject(t.model, KSTextMeasurer::fontMeasurer());
    EXPECT_EQ(pages, layout->pdfPageCount());
    // One page would leave page breaks and repeated headers untested.
    ASSERT_GE(pages, 2);

    const QString info = run(QStringLiteral("pdfinfo"), {path});
    EXPECT_EQ(infoField(info, QStringLiteral("Pages")), QString::number(pages));
    // 612 by 792 points is 8.5 by 11 inches at 72 points per inch. Only the start is compared
    // because pdfinfo can add a paper name after the size.
    EXPECT_TRUE(infoField(info, QStringLiteral("Page size")).startsWith(u"612 x 792 pts")) << info.toStdString();

    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // The title has to appear once on each page and nowhere else in the text.
    EXPECT_EQ(text.count(u"Quarterly plan"), pages);
    // pdftotext ends every page with a form feed, so the split leaves an empty part after the last
    // page, which is dropped.
    const QStringList pageTexts = text.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pageTexts.size(), pages);
    for (int page = 0; page < pages; ++page) {
        // The number must stand alone between white space or at an end of the text, so the digits
        // in "Row1x02" do not count as a page number.
        EXPECT_TRUE(pageTexts.at(page).contains(QRegularExpression(QStringLiteral("(^|\\s)%1(\\s|$)").arg(page + 1))))
            << "page number " << page + 1;
    }
    // Starting at -1 lets an item at offset 0 pass. A missing item also gives -1, which is never
    // greater than the previous offset, so one comparison checks both presence and order.
    qsizetype previous = -1;
    for (const KSTreeItemPtr &item : layout->items()) {
        const qsizetype at = text.indexOf(item->ID());
        EXPECT_GT(at, previous) << item->ID().toStdString();
        previous = at;
    }
    EXPECT_TRUE(text.contains(u"A note under the third row"));

    QDir().mkpath(kScreenshots);
    // With -singlefile only the first page is rendered and no page number is added to the name, so
    // the result is the given prefix plus ".png". At 96 dots per inch a page of 612 by 792 points
    // becomes 816 by 1056 pixels.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"),
                                     QStringLiteral("-singlefile"), path, kScreenshots + QStringLiteral("/export-pdf-page1")});
    EXPECT_TRUE(QFileInfo::exists(kScreenshots + QStringLiteral("/export-pdf-page1.png")));
}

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

TEST(PdfOutputTest, UnwritablePathWritesNothing)
{
    ExportOutline t(QStringLiteral("A"));
    // The case depends on the folder "missing" not existing: the export should report 0 pages and
    // leave no file behind.
    const QString path = t.path(QStringLiteral("missing/plan.pdf"));
    EXPECT_EQ(Export::saveToPdfFileWithPath(t.model, path), 0);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(PdfOutputTest, PrintingGivesTheComputedPagesOfPrintPaper)
{
    ExportOutline t(longOutline(), QStringLiteral("Quarterly plan"));
    t.configure(3, false);
    const QString path = t.path(QStringLiteral("printed.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    // PDF output to a file needs no installed printer and lets the same tools read the result.
    // Both settings have to be made before printing starts.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    const int pages = Export::printDocumentToPrinter(t.model, printer, KSTextMeasurer::fontMeasurer());
    // Printing is compared with the print page count, not the PDF one used above: the layout keeps
    // a separate count for each.
    EXPECT_EQ(pages, Export::printObject(t.model, KSTextMeasurer::fontMeasurer())->printPageCount());
    ASSERT_GE(pages, 2);

    const QString info = run(QStringLiteral("pdfinfo"), {path});
    EXPECT_EQ(infoField(info, QStringLiteral("Pages")), QString::number(pages));
    // The size differs from the 612 by 792 points of the saved PDF, so this also shows that
    // printing uses a page size of its own.
    EXPECT_TRUE(infoField(info, QStringLiteral("Page size")).startsWith(u"594 x 842 pts")) << info.toStdString();
    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // This is the outline's last row, so finding it shows that printing reached the end.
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
    // Size of a view that has no items yet; only the height is expected to change once they are
    // set.
    EXPECT_EQ(view.geometry(), QRect(0, 0, 600, 800));
    const auto layout = Export::printObject(t.model, KSTextMeasurer::fontMeasurer());
    // The callback captures the outline by reference. That holds because the outline is declared
    // before the view and so is destroyed after it.
    view.setItemsDocumentDelegate(layout->items(), t.document,
                                  [&t](const KSTreeItemPtr &item) { return t.model.numerationStringForItem(item); },
                                  KSTextMeasurer::fontMeasurer());
    // The conversion drops the fraction of the layout's height: 1600.7 would give 1600.
    EXPECT_EQ(view.geometry(), QRect(0, 0, 600, int(layout->maxDocumentHeight())));
    EXPECT_EQ(view.printObject()->printPageCount(), layout->printPageCount());
    saveScreenshot(&view, QStringLiteral("LNPrintView_pages"));
}
