/*
 * Checks the font-size list as it is put together from its controller, cells, row views and
 * rounded window. FontList installs the cell provider, builds the list around a Document and shows
 * it in the window; the tests then look up the cells and rows as child widgets. A click travels
 * from the table's viewport to the document, which records the size reported. The window's shape
 * and its ownership of its content are tested without the list.
 */
#include "foundation/controls/KSImageViewDesignSupported.h"
#include "foundation/controls/KSListViewController.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "support/ReadableScreenshot.h"
#include "views/table/LNFontCellProvider.h"
#include "views/table/LNFontCellView.h"
#include "views/table/LNFontRowView.h"
#include "shell/formatting/LNFontWindow.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Its size stays 14 whatever is picked; picks are only recorded, in order.
class Document : public KSListViewControllerDataSource, public KSListViewControllerDelegate
{
public:
    int fontSizeForSelectedDocument() override { return 14; }
    void fontSizeDidChanged(int size) override { changes << size; }
    QList<int> changes;
};

// The font-size list as the program shows it: in the shell's rounded window, with its cells.
struct FontList
{
    FontList()
    {
        // The provider is set on the class, not on one list, so it is installed before the
        // controller is made and taken out again by the destructor.
        installFontSizeCellProvider();
        auto *picker = new KSListViewController;
        picker->setDataSource(&document);
        picker->setDelegate(&document);
        picker->resize(90, picker->height());
        list = picker;
        window.setContentView(picker);
        window.show();
    }
    ~FontList() { KSListViewController::setFontSizeCellProvider(nullptr); }

    QList<LNFontCellView *> cells() const { return list->findChildren<LNFontCellView *>(); }
    QList<LNFontRowView *> rows() const { return list->findChildren<LNFontRowView *>(); }
    QPoint rowCenter(int row) const
    {
        return list->tableView()->visualRect(list->tableView()->model()->index(row, 0)).center();
    }

    // Declared before the window and so destroyed after it: the controller inside the window never
    // outlives its data source and delegate.
    Document document;
    LNFontWindow window;
    KSListViewController *list = nullptr;
};

}  // namespace

TEST(LNFontCellsTest, TheListShowsTheShellsCellsWithTheSizeInUseChecked)
{
    FontList fonts;
    const QList<LNFontCellView *> cells = fonts.cells();
    // One row per size from 12 to 26 pt makes 26 - 12 + 1 = 15.
    ASSERT_EQ(cells.size(), 15);
    ASSERT_EQ(fonts.rows().size(), 15);
    QStringList checked;
    for (LNFontCellView *cell : cells) {
        EXPECT_EQ(cell->checkIcon()->imageName(), "check_icon");
        // Each cell carries the check icon, and only its visibility marks the size in use.
        // isVisible() needs a shown window, which FontList provides.
        if (cell->checkIcon()->isVisible())
            checked << cell->fontSizeField()->text();
    }
    EXPECT_EQ(cells.first()->fontSizeField()->text(), "12 pt");
    EXPECT_EQ(cells.last()->fontSizeField()->text(), "26 pt");
    EXPECT_EQ(checked, QStringList({"14 pt"}));
    EXPECT_EQ(cells.first()->fontSizeField()->palette().color(QPalette::WindowText), ColorPlus::colorWithHEX(0x555555));

    // The row under the pointer is filled with the selection colour; a click reports its size.
    QWidget *viewport = fonts.list->tableView()->viewport();
    QTest::mouseMove(viewport, fonts.rowCenter(4));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, fonts.rowCenter(4));
    // Rows go up by 1 pt from 12, so row 4 reports 12 + 4 = 16.
    EXPECT_EQ(fonts.document.changes, QList<int>({16}));
    // findChildren gives no row numbers, so its order is taken as the order of the rows.
    LNFontRowView *row = fonts.rows().at(4);
    EXPECT_TRUE(row->isSelected());
    EXPECT_EQ(row->grab().toImage().pixelColor(2, row->height() / 2), ColorPlus::colorWithHEX(0xE0E0E0));

    // The row is still selected, so the same pixel must change to the dark selection colour in the
    // widgets already built.
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    EXPECT_EQ(row->grab().toImage().pixelColor(2, row->height() / 2), ColorPlus::colorWithHEX(0x384752));
    EXPECT_EQ(cells.first()->fontSizeField()->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST(LNFontCellsTest, WindowIsFramelessWithRoundedCorners)
{
    // The flags ask for a titled dialog, yet the window must come out as a plain, frameless one.
    LNFontWindow window(nullptr, Qt::Dialog | Qt::WindowTitleHint);
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.windowType(), Qt::Window);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));

    auto *content = new QWidget;
    content->resize(80, 60);
    window.setContentView(content);
    EXPECT_EQ(window.size(), QSize(80, 60));
    EXPECT_FALSE(content->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(content->mask().contains(QPoint(79, 59)));
    // The rounding is small: 7 pixels along the top edge the content is already whole.
    EXPECT_TRUE(content->mask().contains(QPoint(7, 0)));
    EXPECT_TRUE(content->mask().contains(QPoint(40, 30)));

    window.show();
    window.resize(120, 100);
    EXPECT_EQ(content->size(), QSize(120, 100));
    EXPECT_FALSE(content->mask().contains(QPoint(119, 0)));
    // This point lies outside the old 80 x 60, so it is in the mask only if the mask was made anew
    // for the new size.
    EXPECT_TRUE(content->mask().contains(QPoint(110, 50)));

    // A QPointer turns null when its object is deleted. It is read right after the call, so the
    // old content must go at once and not on a later pass of the event loop.
    QPointer<QWidget> replaced = content;
    window.setContentView(new QWidget);
    EXPECT_TRUE(replaced.isNull()) << "the window owns its content";
}

TEST(LNFontCellsTest, Screenshots)
{
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        FontList fonts;
        // Row 6 is 18 pt, a different row from the 14 pt one that the document reports as in use.
        fonts.list->tableView()->selectRow(6);
        QCoreApplication::processEvents();
        const QString name = style == KSDesignStyleDark ? QStringLiteral("formatting-font-sizes-dark")
                                                        : QStringLiteral("formatting-font-sizes-light");
        ReadableScreenshot::expectReadableRows(ReadableScreenshot::expectReadableWindow(&fonts.window, name),
                                               &fonts.window, name);
    }
}
