// The action buttons of an expanded news row, two to a line (the last of an odd number spans its
// line). A click asks the delegate (the row) to run the button's action.
#pragma once

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

class KSFlatButton;

class KSNewsActionProtocol
{
public:
    virtual ~KSNewsActionProtocol() = default;
    virtual void doActionAtIndex(const QString &title, qsizetype index) = 0;
};

class KSNewsActionsContainer : public QWidget
{
    Q_OBJECT
public:
    explicit KSNewsActionsContainer(QWidget *parent = nullptr);

    KSNewsActionProtocol *delegate() const { return m_delegate; }
    void setDelegate(KSNewsActionProtocol *delegate) { m_delegate = delegate; }

    QStringList actions() const { return m_actions; }
    // Replaces the buttons with one per title, in order.
    void setActions(const QStringList &titles);
    QRectF rectForBtnTag(qsizetype index) const;
    const QList<KSFlatButton *> &buttons() const { return m_btns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void actionSelector(KSFlatButton *button, qsizetype index);

    KSNewsActionProtocol *m_delegate = nullptr;  // Not owned: the row.
    QStringList m_actions;
    QList<KSFlatButton *> m_btns;  // Owned (children).
};
