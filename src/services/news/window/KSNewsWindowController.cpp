/*
 * Shows the news centre's list as a table whose rows are cell widgets, and keeps selection,
 * expansion and loading state in step with the centre. The centre reports loading and new data
 * through the delegate calls, which rebuild the rows and refresh the label. A selection change
 * runs the other way: it marks the item read, moves the expansion and reports the opening. Two row
 * states are kept apart: the table's selection, which can be empty, and m_selectedRow, the
 * expanded row, which outlasts it. Registration with the centre is undone once, on closing or
 * destruction.
 */
#include "services/news/window/KSNewsWindowController.h"

#include "foundation/controls/KSProgressIndicator.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSImageStore.h"
#include "services/analytics/KSAnalytics.h"
#include "services/contact/KSDaltrine.h"
#include "services/news/KSBaseNewsItem.h"
#include "services/news/KSNewsCenter.h"
#include "services/news/NewsImages.h"
#include "services/news/window/KSNewsCellGeometry.h"
#include "services/news/window/KSNewsTableView.h"
#include "services/news/window/KSNewsTextField.h"
#include "services/subscription/KSSubscription.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTimer>

namespace {

constexpr int kContentWidth = 420;
constexpr int kContentHeight = 540;
constexpr int kSubscribeBandHeight = 60;

void sendWindowEvent(const QString &action, const QString &label)
{
    KSAnalytics::instance().sendEvent(QStringLiteral("NewsCenter"), action, label);
}

// The centre's list as rows of one column. The rows' contents are their cells.
class NewsListModel : public QAbstractTableModel
{
public:
    // Holds the list by reference and copies nothing, so the list must outlive the model.
    NewsListModel(const KSNewsCenterDataProtocol &list, QObject *parent)
        : QAbstractTableModel(parent), m_list(list)
    {
    }

    int rowCount(const QModelIndex &parent) const override
    {
        // A table has no child rows, so a valid parent gets 0; only the root reports the list's
        // length.
        return parent.isValid() ? 0 : int(m_list.numberOfNews());
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // The centre has already changed its list by now, so nothing happens between the two calls.
    // The reset makes the view drop its cell widgets and its selection, without a selectionChanged
    // signal.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const KSNewsCenterDataProtocol &m_list;
};

}  // namespace

KSNewsWindowController::KSNewsWindowController(KSNewsCenter &centre)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_centre(centre)
    , m_tableView(new KSNewsTableView(this))
    , m_listModel(new NewsListModel(centre, this))
    , m_subscribeBtn(new KSSubscribeButton(this))
    , m_separator(new QFrame(this))
    , m_noNewsField(new QLabel(this))
    , m_subscribeIcon(new QLabel(this))
{
    ensureNewsImagesLoaded();
    setObjectName(QStringLiteral("KSNewsWindowController"));
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_subscribeBtn->setObjectName(QStringLiteral("subscribeBtn"));
    m_separator->setObjectName(QStringLiteral("separator"));
    m_noNewsField->setObjectName(QStringLiteral("noNewsField"));
    m_subscribeIcon->setObjectName(QStringLiteral("subscribeIcon"));

    // The window keeps its own light look in either design style.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    resize(kContentWidth, kContentHeight);

    m_separator->setFrameShape(QFrame::NoFrame);
    m_separator->setAutoFillBackground(true);
    QPalette line = m_separator->palette();
    line.setColor(QPalette::Window, ColorPlus::colorWithHEX(0xDDDDDD));
    m_separator->setPalette(line);

    m_noNewsField->setTextFormat(Qt::PlainText);
    m_noNewsField->setAlignment(Qt::AlignCenter);
    m_noNewsField->setFont(KSNewsTextField::newsFont(16));
    QPalette grey = m_noNewsField->palette();
    grey.setColor(QPalette::WindowText, ColorPlus::colorWithHEX(0x6B6B6B));
    m_noNewsField->setPalette(grey);
    m_subscribeIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSubscribeIconImage(QStringLiteral("subscribe_white"));

    // Set-up: the list, the window's one button and texts.
    m_tableView->setModel(m_listModel);
    // setModel creates the selection model, so this connection has to follow it. The cells take on
    // their selected look first, then the change is acted on.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        cellsFollowSelection();
        tableViewSelectionDidChange();
    });
    // The viewport is watched, not the table, because its width is what is left beside a vertical
    // scroll bar.
    m_tableView->viewport()->installEventFilter(this);
    setWindowTitle(tr("News & Offers"));
    m_noNewsField->setText(tr("No news available"));
    // Gives the list its width before reloadData measures any row against it.
    layOut();
    reloadData();

    // Registered before the centre is told of the window, so that a check started by that call
    // already reports here.
    m_centre.addDelegate(this);
    // With an empty list this starts a forced check, and the spinner at once.
    m_centre.setIsNewsCenterVisible(true);

    m_subscribeBtn->setTitle(subscribeTitle(false));
    m_subscribeBtn->setAlternateTitle(subscribeTitle(true));
    m_subscribeBtn->setDelegate(this);
    connect(m_subscribeBtn, &KSSubscribeButton::clicked, this, &KSNewsWindowController::subscribeToNews);
    m_noNewsField->hide();
    // Needed a second time: the icon's place depends on the title's width, and the title was still
    // empty at the first call.
    layOut();
    updateNoNewsLabel();
}

KSNewsWindowController::~KSNewsWindowController()
{
    // The children go after this body; the list's selection must not reach the window then.
    m_tableView->selectionModel()->disconnect(this);
    // Covers a window destroyed without having been closed; after a close it does nothing.
    windowWillClose();
}

// --- The list ---

void KSNewsWindowController::updateNoNewsLabel()
{
    const bool empty = m_centre.numberOfNews() == 0;
    // While a check runs the spinner stands where the label would: "No news available" is said
    // only once the check has found nothing.
    const bool loading = m_progressIndicator && m_progressIndicator->isAnimating();
    // With an empty list and a running check both stay hidden, leaving only the spinner.
    m_noNewsField->setVisible(empty && !loading);
    m_tableView->setVisible(!empty);
}

// The row is compared with the expanded row, not the selected one, so clearing the selection
// changes no height. A row without an item gets the plain band height.
qreal KSNewsWindowController::heightOfRow(qsizetype row) const
{
    const std::shared_ptr<KSBaseNewsItem> item = m_centre.newsAtIndex(row);
    if (row != m_selectedRow || !item)
        return KSNewsCellGeometry::kBandHeight;
    return KSNewsCellGeometry::kBandHeight
        + KSNewsCellView::detailPartHeightForNews(*item, m_tableView->viewport()->width());
}

// Gives null for a row outside the list or one that has no cell yet, so callers check the result.
KSNewsCellView *KSNewsWindowController::cellAtRow(qsizetype row) const
{
    return qobject_cast<KSNewsCellView *>(m_tableView->indexWidget(m_listModel->index(int(row), 0)));
}

void KSNewsWindowController::updateNewsCellAtIndex(qsizetype row)
{
    KSNewsCellView *cell = cellAtRow(row);
    const std::shared_ptr<KSBaseNewsItem> item = m_centre.newsAtIndex(row);
    if (cell && item)
        cell->configureWithNews(*item);
}

// Resets the model, then gives each row a fresh cell and its height. Selection and expansion are
// carried over by row number.
void KSNewsWindowController::reloadData()
{
    // Read before the reset, which empties the selection.
    const qsizetype selected = selectedListRow();
    static_cast<NewsListModel *>(m_listModel)->reload();
    const int rows = m_listModel->rowCount({});
    for (int row = 0; row < rows; ++row) {
        auto *cell = new KSNewsCellView;
        cell->setDelegate(this);
        cell->setObjectName(QStringLiteral("KSNewsCellView"));
        // The table takes ownership of the cell and deletes it when the rows are reset or the
        // table goes.
        m_tableView->setIndexWidget(m_listModel->index(row, 0), cell);
        updateNewsCellAtIndex(row);
        m_tableView->verticalHeader()->resizeSection(row, int(heightOfRow(row)));
    }
    m_tableView->layOutCells();
    // A reload keeps the selection where the row is still there, without a selection step.
    if (selected >= 0 && selected < rows) {
        // With the signals blocked, restoring the row neither marks an item read nor sends an
        // opening event. The cells are not told either, hence the direct call to
        // cellsFollowSelection below.
        const QSignalBlocker blocker(m_tableView->selectionModel());
        m_tableView->selectionModel()->select(m_listModel->index(int(selected), 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    cellsFollowSelection();
}

qsizetype KSNewsWindowController::selectedListRow() const
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void KSNewsWindowController::cellsFollowSelection()
{
    const int rows = m_listModel->rowCount({});
    for (int row = 0; row < rows; ++row) {
        KSNewsCellView *cell = cellAtRow(row);
        const bool selected = m_tableView->selectionModel()->isRowSelected(row, {});
        // Only cells whose state differs are touched, so a move of the selection from row 2 to row
        // 5 calls setSelected on two cells.
        if (cell && cell->selected() != selected)
            cell->setSelected(selected);
    }
}

// Runs on each selection signal, whether from the user or from selectFirstRowAutomatically, and
// moves the expansion to the selected row.
void KSNewsWindowController::tableViewSelectionDidChange()
{
    const qsizetype row = selectedListRow();
    if (row < 0)
        return;  // the expanded row stays expanded
    // The cell is configured again only when the centre reports that marking changed something.
    if (m_centre.markAsReadNewsAtIndex(row))
        updateNewsCellAtIndex(row);
    QList<qsizetype> changed{row};
    if (m_selectedRow >= 0)
        changed << m_selectedRow;
    // Must be set before the heights are worked out, because heightOfRow compares with it. Say row
    // 2 is expanded and row 5 is picked: changed holds 5 and 2, and with m_selectedRow at 5 the
    // first grows and the second falls back to the band height.
    m_selectedRow = row;
    noteHeightOfRowsChanged(changed);
    const std::shared_ptr<KSBaseNewsItem> item = m_centre.newsAtIndex(row);
    sendWindowEvent(m_autoSelection ? QStringLiteral("AutoOpen") : QStringLiteral("ManualOpen"),
                    item ? item->title() : QString());
}

void KSNewsWindowController::selectFirstRowAutomatically()
{
    // The selection signal is delivered during setCurrentIndex, so the flag is up exactly while
    // tableViewSelectionDidChange chooses between AutoOpen and ManualOpen. If row 0 is already
    // selected no signal comes, and no event is sent.
    m_autoSelection = true;
    m_tableView->selectionModel()->setCurrentIndex(m_listModel->index(0, 0), QItemSelectionModel::ClearAndSelect
                                                                                 | QItemSelectionModel::Rows);
    m_autoSelection = false;
}

// Resizes the given rows, then lays out once for all of them. Rows past the end are skipped: the
// formerly expanded row may be gone after the list became shorter.
void KSNewsWindowController::noteHeightOfRowsChanged(const QList<qsizetype> &rows)
{
    for (qsizetype row : rows) {
        if (row < m_listModel->rowCount({}))
            m_tableView->verticalHeader()->resizeSection(int(row), int(heightOfRow(row)));
    }
    m_tableView->layOutCells();
}

// The cell is known only by its pointer, so its row is searched for first; index is the number of
// the action within the item, not a row. An unknown cell does nothing.
void KSNewsWindowController::newsCellDoActionAtIndex(KSNewsCellView *cell, const QString &, qsizetype index)
{
    const int rows = m_listModel->rowCount({});
    for (int row = 0; row < rows; ++row) {
        if (cellAtRow(row) != cell)
            continue;
        // The shared pointer keeps the item alive through its action, even if the list changes
        // meanwhile.
        if (const std::shared_ptr<KSBaseNewsItem> item = m_centre.newsAtIndex(row))
            item->doAction(index);
        return;
    }
}

// --- Loading ---

KSProgressIndicator *KSNewsWindowController::progressIndicator()
{
    if (!m_progressIndicator) {
        m_progressIndicator = new KSProgressIndicator(this);
        m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
        m_progressIndicator->setColor(ColorPlus::colorWithHEX(0x8F8D8D));
        const QSize window = frameGeometry().size();
        // Placed once and not moved by later resizes. A frame of 420 by 540 puts the 50-point
        // square at x 185, y 245.
        m_progressIndicator->setGeometry(window.width() / 2 - 25, window.height() / 2 - 25, 50, 50);
    }
    return m_progressIndicator;
}

void KSNewsWindowController::newsCenterDidBeginLoading(KSNewsCenter *)
{
    // Started before the label is updated, since updateNoNewsLabel asks whether the spinner is
    // turning.
    progressIndicator()->startAnimation();
    updateNoNewsLabel();
}

void KSNewsWindowController::newsCenterDidEndLoading(KSNewsCenter *)
{
    if (!m_progressIndicator)
        return;
    m_progressIndicator->stopAnimation();
    updateNoNewsLabel();
}

void KSNewsWindowController::newsCenterDidLoadData(KSNewsCenter *)
{
    // No spinner has been made, so no load has been announced to this window: the rows are
    // refreshed and the user's selection is left alone. Once a spinner exists it is kept, so later
    // loads take the path below and end on the first row.
    if (!m_progressIndicator) {
        updateNoNewsLabel();
        reloadData();
        return;
    }
    // Stopped before updateNoNewsLabel, which would otherwise still hide the label for an empty
    // result.
    m_progressIndicator->stopAnimation();
    reloadData();
    updateNoNewsLabel();
    if (m_centre.numberOfNews() > 0)
        selectFirstRowAutomatically();
}

// --- Subscribing ---

KSSubscribeButtonTitle KSNewsWindowController::subscribeTitle(bool selected)
{
    // Both looks share text and font and differ only in colour, so titleWidth, and with it the
    // icon's place, holds for the pressed look too.
    return {QStringLiteral("  ") + tr("Subscribe to News & Offers"), KSNewsTextField::newsFont(16, true),
            ColorPlus::colorWithHEX(selected ? 0x0F84B7 : 0x474B4F)};
}

void KSNewsWindowController::setSubscribeIconImage(const QString &name)
{
    const QPixmap image = KSImageStore::image(name);
    m_subscribeIcon->setPixmap(image);
    // Sized in points, not pixels: a 40-pixel image with a device pixel ratio of 2 gives a label
    // 20 wide.
    m_subscribeIcon->resize(image.deviceIndependentSize().toSize());
    m_subscribeIcon->setProperty("imageName", name);
}

void KSNewsWindowController::subscribeButtonMouseDownEvent()
{
    setSubscribeIconImage(QStringLiteral("subscribe_1"));
}

void KSNewsWindowController::subscribeButtonCancelEvent()
{
    setSubscribeIconImage(QStringLiteral("subscribe_white"));
}

void KSNewsWindowController::subscribeToNews()
{
    // A release inside the button brings no cancel call, so the pressed icon is put back here.
    setSubscribeIconImage(QStringLiteral("subscribe_white"));
    // Waits for the next turn of the event loop, when the button has finished handling its click.
    // With the window as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [] {
        KSDaltrine::subscribe();
        sendWindowEvent(QStringLiteral("Subscribe"), QString(""));
    });
}

// --- The window ---

bool KSNewsWindowController::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && !m_firstOpen) {
        // Set even when the list is empty: the first activation is used up, and a later load
        // selects the row through newsCenterDidLoadData instead.
        m_firstOpen = true;
        if (m_centre.numberOfNews() > 0)
            selectFirstRowAutomatically();
    }
    return QWidget::event(event);
}

bool KSNewsWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The expanded row's height depends on the list's width, which a scroll bar changes.
    if (watched == m_tableView->viewport() && event->type() == QEvent::Resize
        && m_tableView->viewport()->width() != m_listWidth) {
        // Stored before the rows are resized, because the new heights can show or hide the scroll
        // bar and bring another resize into this filter. That one goes on only if the width really
        // differs again.
        m_listWidth = m_tableView->viewport()->width();
        QList<qsizetype> rows;
        for (qsizetype row = 0; row < m_listModel->rowCount({}); ++row)
            rows << row;
        noteHeightOfRowsChanged(rows);
    }
    return QWidget::eventFilter(watched, event);
}

void KSNewsWindowController::closeEvent(QCloseEvent *event)
{
    windowWillClose();
    QWidget::closeEvent(event);
}

// Reached from both closeEvent and the destructor; m_closed lets only the first call through. The
// delegate is removed before the centre is told, so nothing the centre does in answer reaches a
// closing window.
void KSNewsWindowController::windowWillClose()
{
    if (m_closed)
        return;
    m_closed = true;
    m_centre.removeDelegate(this);
    m_centre.setIsNewsCenterVisible(false);
}

void KSNewsWindowController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void KSNewsWindowController::layOut()
{
    // The subscribe band shows only while a subscription can be sent; the list takes its place.
    const bool offerSubscription = KSSubscription::canSubscribe();
    // The casts give the list one element type; three different pointer types could not be
    // deduced.
    for (QWidget *part : {static_cast<QWidget *>(m_separator), static_cast<QWidget *>(m_subscribeBtn),
                          static_cast<QWidget *>(m_subscribeIcon)})
        part->setVisible(offerSubscription);
    // A window 540 high with the band leaves 480 for the list: the separator lies at y 480 and the
    // button fills 481 to 539. Without the band the list gets all 540.
    const int listHeight = height() - (offerSubscription ? kSubscribeBandHeight : 0);
    m_tableView->setGeometry(0, 0, width(), listHeight);
    m_separator->setGeometry(0, listHeight, width(), 1);
    m_subscribeBtn->setGeometry(0, listHeight + 1, width(), kSubscribeBandHeight - 1);
    m_noNewsField->setGeometry(0, listHeight / 2 - 15, width(), 30);
    // The icon's right edge 5 points past the start of the centred title (over its two blanks).
    const int iconWidth = m_subscribeIcon->width();
    // With a width of 420, a title of 200 and an icon of 24, x is 210 - 100 - 24 + 5 = 91. The
    // icon ends at 115, and the title starts at 110.
    const int iconX = int(width() / 2.0 - m_subscribeBtn->titleWidth() / 2 - iconWidth + 5);
    m_subscribeIcon->move(iconX, listHeight + 1 + (kSubscribeBandHeight - 1 - m_subscribeIcon->height()) / 2);
    m_subscribeIcon->raise();
}
