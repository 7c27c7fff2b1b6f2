/*
 * Builds a fixed table of font sizes from the installed provider's cells and turns clicks back
 * into sizes. The row number carries the size: row r stands for r + smallestFontSize, both when
 * check marks are set and when a click is reported. The table's selection is only passed on to the
 * row views as a highlight; the check mark follows m_selectedFontSize, which showing the widget
 * refreshes from the data source.
 */
#include "foundation/controls/KSListViewController.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/system/KSLog.h"
#include "foundation/controls/KSFontSizeCellProvider.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Shared by all lists and read only while one is being constructed, so a provider installed later
// does not reach existing lists.
KSFontSizeCellProvider *s_cellProvider = nullptr;

// Flattens the rounded path to a polygon with whole-number corners, since a region has no partly
// covered pixels.
QRegion roundedRegion(QSize size, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace

void KSListViewController::setFontSizeCellProvider(KSFontSizeCellProvider *provider)
{
    s_cellProvider = provider;
}

KSListViewController::KSListViewController(QWidget *parent)
    : QWidget(parent)
    , m_tableView(new LNMTableView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
    m_tableView->setExtendedDelegate(this);
    m_tableView->setHoverSelectsRows(true);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    m_tableView->horizontalHeader()->hide();
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    // The minimum goes first: the header holds its default size to the minimum, and a style's own
    // minimum can be larger than 15.
    m_tableView->verticalHeader()->setMinimumSectionSize(rowHeight);
    m_tableView->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setColumnCount(1);
    m_tableView->setRowCount(rowCount);
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KSListViewController::updateRowSelection);
    // Needs the row and column counts set above: setCellWidget() can only fill a cell that exists.
    makeRows();
    setFixedHeight(rowCount * rowHeight);
    registerDesignItem();
}

void KSListViewController::makeRows()
{
    if (!s_cellProvider) {
        KSLog::log(QStringLiteral("UI::The font-size list has no cell provider"));
        return;
    }
    for (int r = 0; r < rowCount; ++r) {
        // Made without a parent; setCellWidget() below hands the row to the table.
        KSFontSizeRowView *row = s_cellProvider->makeFontRowView(nullptr);
        QWidget *rowWidget = row->rowWidget();
        rowWidget->setObjectName(QStringLiteral("fontSizeRowView"));
        // Pointer movements and clicks belong to the table, which selects and reports rows.
        rowWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
        KSFontSizeCellView *cell = s_cellProvider->makeFontCellView(rowWidget);
        cell->cellWidget()->setObjectName(QStringLiteral("Font Cell"));
        // A row that comes with its own layout keeps it; otherwise the cell is made to fill the
        // row.
        if (!rowWidget->layout()) {
            auto *layout = new QHBoxLayout(rowWidget);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(cell->cellWidget());
        }
        m_tableView->setCellWidget(r, 0, rowWidget);
        m_rows << Row{row, cell};
    }
    reloadData();
}

void KSListViewController::viewWillAppear()
{
    // Without a data source, the size given to setSelectedFontSize() stays in force.
    if (m_dataSource)
        m_selectedFontSize = m_dataSource->fontSizeForSelectedDocument();
    reloadData();
}

void KSListViewController::reloadData()
{
    // Size 14 checks row 2. A size outside 12 to 26, such as the initial 0, leaves every row
    // unchecked.
    for (int r = 0; r < m_rows.size(); ++r) {
        const int size = r + smallestFontSize;
        m_rows.at(r).cell->setFontSizeChecked(size, size == m_selectedFontSize);
    }
}

// Row 3 reports size 15. The stored size is not changed here, so the check mark moves only once
// the size is set or fetched again and the rows are reloaded.
void KSListViewController::tableViewDidClickedRow(LNMTableView *, qint64 row)
{
    if (m_delegate)
        m_delegate->fontSizeDidChanged(int(row) + smallestFontSize);
}

void KSListViewController::applyDesignStyle(KSDesignStyle style)
{
    QPalette palette = m_tableView->palette();
    palette.setColor(QPalette::Base, ColorPlus::colorWithHEX(style == KSDesignStyleDark ? 0x4F5B64 : 0xF0F0F0));
    m_tableView->setPalette(palette);
}

void KSListViewController::showEvent(QShowEvent *event)
{
    viewWillAppear();
    QWidget::showEvent(event);
}

void KSListViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The one column spans the table. The hidden header never hears of the table's width, so
    // it would not stretch the column itself.
    m_tableView->setColumnWidth(0, width());
    // The mask clips the table as well, which fills the picker.
    setMask(roundedRegion(size(), cornerRadius));
}

// Tells every row, not just the newly selected one, so that the row the selection left clears its
// highlight.
void KSListViewController::updateRowSelection()
{
    for (int r = 0; r < m_rows.size(); ++r)
        m_rows.at(r).row->setRowSelected(m_tableView->selectionModel()->isRowSelected(r, QModelIndex()));
}
