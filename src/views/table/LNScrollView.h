// The scroll view around a row's note: no scroll bars, and the wheel never scrolls it. Every
// wheel event goes to the nearest enclosing scroll view (the outline), so the outline scrolls
// whatever lies under the pointer; with none around, the wheel is dropped.
#pragma once

#include <QPointer>
#include <QScrollArea>

class QAbstractScrollArea;

class LNScrollView : public QScrollArea
{
    Q_OBJECT
public:
    explicit LNScrollView(QWidget *parent = nullptr);

    // The enclosing scroll view, looked up on the first wheel event (not owned).
    QAbstractScrollArea *superScrollView() const { return m_superScrollView; }
    bool scrollViewIsInitialized() const { return m_scrollViewIsInitialized; }

    // The nearest scroll view around the widget (its parent first); nullptr when there is none.
    static QAbstractScrollArea *enclosingScrollView(const QWidget *widget);
    // Sends a copy of the wheel event to the scroll view, at the same place on screen.
    static void passWheelEvent(const QWheelEvent *event, QAbstractScrollArea *scrollView);

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    void hideScrollers();

    QPointer<QAbstractScrollArea> m_superScrollView;
    bool m_scrollViewIsInitialized = false;
};
