// One row of the news window: a 60-point band with the item's picture, title, date and unread
// marker; while its row is selected (expanded) also the message under the band and the item's
// action buttons under the message. The row shows what it was configured with, as plain text.
// Mouse presses outside the buttons go on to the list, which selects the row.
#pragma once

#include "services/news/window/KSNewsActionsContainer.h"

#include <QWidget>

class KSBaseNewsItem;
class KSNewsCellView;
class KSNewsTextField;
class QLabel;

class KSNewsCellViewDelegate
{
public:
    virtual ~KSNewsCellViewDelegate() = default;
    virtual void newsCellDoActionAtIndex(KSNewsCellView *cell, const QString &title, qsizetype index) = 0;
};

class KSNewsCellView : public QWidget, public KSNewsActionProtocol
{
    Q_OBJECT
public:
    explicit KSNewsCellView(QWidget *parent = nullptr);

    KSNewsCellViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSNewsCellViewDelegate *delegate) { m_delegate = delegate; }

    void configureWithNews(const KSBaseNewsItem &item);
    // The title's height and place for the present size.
    void updateTitle();
    bool selected() const { return m_selected; }
    // Follows the row's selection: lays the expanded parts out and tints the fields.
    void setSelected(bool selected);
    bool isNew() const { return m_isNew; }
    // The expanded parts (only while selected) and the date's place.
    void updateState();

    // How much taller than the band the row must be to show the item expanded at that width.
    static qreal detailPartHeightForNews(const KSBaseNewsItem &item, qreal width);

    void doActionAtIndex(const QString &title, qsizetype index) override;

    QLabel *iconImgView() const { return m_iconImgView; }
    KSNewsTextField *newsTitleField() const { return m_newsTitleField; }
    KSNewsTextField *dateField() const { return m_dateField; }
    KSNewsTextField *msgField() const { return m_msgField; }
    QWidget *readStateView() const { return m_readStateView; }
    KSNewsActionsContainer *actionsView() const { return m_actionsView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_selected = false;
    bool m_isNew = false;
    KSNewsCellViewDelegate *m_delegate = nullptr;  // Not owned: the window.
    // Owned (children).
    QLabel *m_iconImgView;
    KSNewsTextField *m_newsTitleField;
    KSNewsTextField *m_dateField;
    KSNewsTextField *m_msgField;
    QWidget *m_readStateView;
    KSNewsActionsContainer *m_actionsView;
};
