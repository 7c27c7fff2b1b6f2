// What a stacked screen offers a navigation bar: a title and bar items. Plain data.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class KSNavigationItem
{
public:
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QWidget *backBarButtonItem() const { return m_backBarButtonItem; }
    void setBackBarButtonItem(QWidget *item) { m_backBarButtonItem = item; }
    QList<QPointer<QWidget>> leftBarButtonItems() const { return m_leftBarButtonItems; }
    void setLeftBarButtonItems(const QList<QPointer<QWidget>> &items) { m_leftBarButtonItems = items; }
    QList<QPointer<QWidget>> rightBarButtonItems() const { return m_rightBarButtonItems; }
    void setRightBarButtonItems(const QList<QPointer<QWidget>> &items) { m_rightBarButtonItems = items; }

private:
    QString m_title;
    QPointer<QWidget> m_backBarButtonItem;  // Not owned.
    QList<QPointer<QWidget>> m_leftBarButtonItems;   // Not owned.
    QList<QPointer<QWidget>> m_rightBarButtonItems;  // Not owned.
};
