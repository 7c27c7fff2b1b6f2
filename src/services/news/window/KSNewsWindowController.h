// The "News & Offers" window: the news centre's list, newest first, one row per item. The selected
// row expands to show the message and the action buttons, and selecting a row marks its item
// read; the expanded row stays expanded when the selection is cleared. When the window first
// becomes active it selects the newest item. While the centre loads for the window a spinner
// turns in its middle; an empty list shows "No news available". A subscribe button offers the
// newsletter.
//
// Only the news centre opens it. From its construction to its closing it is an observer of the
// centre, which counts it as open. A closed window is not shown again. Main thread only.
#pragma once

#include "services/news/KSNewsCenterDelegate.h"
#include "services/news/window/KSNewsCellView.h"
#include "services/news/window/KSSubscribeButton.h"

#include <QWidget>

class KSNewsCenter;
class KSNewsTableView;
class KSProgressIndicator;
class QAbstractTableModel;
class QFrame;
class QLabel;

class KSNewsWindowController : public QWidget,
                               public KSNewsCenterDelegate,
                               public KSNewsCellViewDelegate,
                               public KSSubscribeButtonDelegate
{
    Q_OBJECT
public:
    explicit KSNewsWindowController(KSNewsCenter &centre);
    ~KSNewsWindowController() override;

    // The label shows exactly while the list is empty, the list exactly while it is not.
    void updateNoNewsLabel();
    // 60 points, and for the expanded row what its item needs at the list's width on top.
    qreal heightOfRow(qsizetype row) const;
    // Configures the row's cell again with its item.
    void updateNewsCellAtIndex(qsizetype row);
    // Rebuilds the rows from the centre's list, keeping the selected and the expanded row.
    void reloadData();

    // The expanded row; -1 for none.
    qint64 selectedRow() const { return m_selectedRow; }
    KSNewsTableView *tableView() const { return m_tableView; }
    KSNewsCellView *cellAtRow(qsizetype row) const;
    QLabel *noNewsField() const { return m_noNewsField; }
    KSSubscribeButton *subscribeButton() const { return m_subscribeBtn; }
    QLabel *subscribeIcon() const { return m_subscribeIcon; }
    // Made on first use, in the middle of the window as it is then, and kept.
    KSProgressIndicator *progressIndicator();
    bool hasProgressIndicator() const { return m_progressIndicator != nullptr; }

    static KSSubscribeButtonTitle subscribeTitle(bool selected);

    void newsCellDoActionAtIndex(KSNewsCellView *cell, const QString &title, qsizetype index) override;
    void newsCenterDidBeginLoading(KSNewsCenter *centre) override;
    void newsCenterDidEndLoading(KSNewsCenter *centre) override;
    void newsCenterDidLoadData(KSNewsCenter *centre) override;
    void subscribeButtonMouseDownEvent() override;
    void subscribeButtonCancelEvent() override;
    void subscribeToNews();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();
    void tableViewSelectionDidChange();
    void cellsFollowSelection();
    void selectFirstRowAutomatically();
    void noteHeightOfRowsChanged(const QList<qsizetype> &rows);
    void windowWillClose();
    qsizetype selectedListRow() const;
    void setSubscribeIconImage(const QString &name);

    KSNewsCenter &m_centre;
    bool m_firstOpen = false;
    bool m_autoSelection = false;
    bool m_closed = false;
    qint64 m_selectedRow = -1;
    int m_listWidth = 0;
    // Owned (children).
    KSNewsTableView *m_tableView;
    QAbstractTableModel *m_listModel;
    KSProgressIndicator *m_progressIndicator = nullptr;
    KSSubscribeButton *m_subscribeBtn;
    QFrame *m_separator;
    QLabel *m_noNewsField;
    QLabel *m_subscribeIcon;
};
