/*
 * Tests a font size picker that shows its sizes as table rows. Row and cell widgets come from a
 * provider held statically by the controller, so it must be set before a controller is created.
 * The data source says which size is in use, and a click on a row reports that row's size to the
 * delegate. Moving the pointer over a row selects it. The fakes turn this state into label text
 * and a flag that the tests can read.
 */
#include "foundation/controls/KSFontSizeCellProvider.h"
#include "foundation/controls/KSListViewController.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FakeCell : public QLabel, public KSFontSizeCellView
{
public:
    using QLabel::QLabel;
    QWidget *cellWidget() override { return this; }
    // Puts size and check mark into the label text, so a test reads both with one comparison.
    void setFontSizeChecked(int size, bool checked) override
    {
        setText(QStringLiteral("%1 pt%2").arg(size).arg(checked ? QStringLiteral(" *") : QString()));
    }
};

class FakeRow : public QWidget, public KSFontSizeRowView
{
public:
    using QWidget::QWidget;
    QWidget *rowWidget() override { return this; }
    // Keeps the last state passed in, which shows whether the table told the row widget about a
    // selection change.
    void setRowSelected(bool on) override { selected = on; }
    bool selected = false;
};

class Provider : public KSFontSizeCellProvider
{
public:
    KSFontSizeRowView *makeFontRowView(QWidget *parent) override { return new FakeRow(parent); }
    KSFontSizeCellView *makeFontCellView(QWidget *parent) override { return new FakeCell(parent); }
};

class Document : public KSListViewControllerDataSource, public KSListViewControllerDelegate
{
public:
    int fontSizeForSelectedDocument() override { return 14; }
    void fontSizeDidChanged(int size) override { changes << size; }
    QList<int> changes;
};

struct ListFixture
{
    ListFixture()
    {
        // Must come before the controller is created, which is why the list is a unique_ptr and
        // not a plain member.
        KSListViewController::setFontSizeCellProvider(&provider);
        list = std::make_unique<KSListViewController>();
        list->setDataSource(&document);
        list->setDelegate(&document);
        list->resize(120, list->height());
        list->show();
    }
    ~ListFixture()
    {
        // The list goes first, while the provider it was built with is still registered.
        list.reset();
        KSListViewController::setFontSizeCellProvider(nullptr);
    }

    // The widget in the table cell is the row view; the label with the text is a child of it and
    // has to be searched for.
    QString cellText(int row) const
    {
        return static_cast<QLabel *>(list->tableView()->cellWidget(row, 0)->findChild<QLabel *>())->text();
    }
    // visualRect() is in viewport coordinates, so the result can be passed straight to mouse
    // events sent to the viewport.
    QPoint rowCentre(int row) const
    {
        return list->tableView()->visualRect(list->tableView()->model()->index(row, 0)).center();
    }
    QWidget *viewport() const { return list->tableView()->viewport(); }
    int selectedRow() const
    {
        const QModelIndexList rows = list->tableView()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    Provider provider;
    Document document;
    std::unique_ptr<KSListViewController> list;
};

// Processes pending events after the move, so the selection is up to date when this returns.
void hover(QWidget *viewport, QPoint at)
{
    QTest::mouseMove(viewport, at);
    QCoreApplication::processEvents();
}

}  // namespace

TEST(KSListViewControllerTest, RowsShowTheSizes12To26WithTheSizeInUseChecked)
{
    ListFixture f;
    // Sizes 12 to 26 make 26 - 12 + 1 = 15 rows, and row r holds size 12 + r. The size in use, 14,
    // is therefore in row 2.
    EXPECT_EQ(f.list->tableView()->rowCount(), 15);
    EXPECT_EQ(f.cellText(0), QStringLiteral("12 pt"));
    EXPECT_EQ(f.cellText(2), QStringLiteral("14 pt *"));
    EXPECT_EQ(f.cellText(14), QStringLiteral("26 pt"));
    EXPECT_EQ(f.list->tableView()->rowHeight(3), 15);
    EXPECT_EQ(f.list->tableView()->cellWidget(0, 0)->objectName(), QStringLiteral("fontSizeRowView"));
}

TEST(KSListViewControllerTest, AClickOnARowReportsItsSizeAndAClickBelowTheRowsNothing)
{
    ListFixture f;
    // The 15 rows of 15 pixels fill 225 pixels; the extra 40 leave blank space under them for the
    // second click, at y 245.
    f.list->resize(120, 15 * 15 + 40);
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.rowCentre(3));
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, QPoint(10, 15 * 15 + 20));
    // Row 3 stands for size 12 + 3 = 15. The click in the blank space adds no entry.
    EXPECT_EQ(f.document.changes, QList<int>{15});
}

TEST(KSListViewControllerTest, TheRowUnderThePointerIsSelectedAndBelowTheRowsNothingChanges)
{
    ListFixture f;
    f.list->setFixedHeight(15 * 15 + 40);
    hover(f.viewport(), f.rowCentre(5));
    ASSERT_TRUE(f.list->tableView()->mouseOverView());
    EXPECT_EQ(f.selectedRow(), 5);
    auto *row = dynamic_cast<FakeRow *>(f.list->tableView()->cellWidget(5, 0));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->selected);
    hover(f.viewport(), f.rowCentre(7));
    EXPECT_EQ(f.selectedRow(), 7);
    // Moving on to row 7 must also clear the flag on the widget of row 5, not just move the
    // table's selection.
    EXPECT_FALSE(row->selected);
    // Over the blank space the last row stays selected; the selection is not cleared.
    hover(f.viewport(), QPoint(10, 15 * 15 + 20));
    EXPECT_EQ(f.selectedRow(), 7);
}

TEST(KSListViewControllerTest, WithoutHoverSelectionMovingThePointerSelectsNothing)
{
    ListFixture f;
    // With this off, pointer moves leave the table without a selection, which selectedRow() gives
    // as -1.
    f.list->tableView()->setHoverSelectsRows(false);
    hover(f.viewport(), f.rowCentre(5));
    EXPECT_EQ(f.selectedRow(), -1);
}

TEST(KSListViewControllerTest, ThePickerHasRoundedCorners)
{
    ListFixture f;
    const QRegion mask = f.list->mask();
    const int w = f.list->width(), h = f.list->height();
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
    // The point (5, 1) limits the rounding: five pixels in and one down must already be inside the
    // mask.
    for (const QPoint inside : {QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w / 2, h / 2), QPoint(5, 1)})
        EXPECT_TRUE(mask.contains(inside)) << inside.x() << "," << inside.y();
    f.list->resize(w + 30, h);
    // This point lies beyond the old width, so it is inside just when the mask was rebuilt for the
    // new size.
    EXPECT_TRUE(f.list->mask().contains(QPoint(w + 10, h / 2)));
}
