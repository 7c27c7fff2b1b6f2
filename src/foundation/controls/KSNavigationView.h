// The container of a navigation stack; it reports every change of its size.
#pragma once

#include <QWidget>

class KSNavigationView;

class KSNavigationViewDelegate
{
public:
    virtual ~KSNavigationViewDelegate() = default;
    // View is null when the delegate refits its screens for a reason of its own.
    virtual void navigationViewDIdResize(KSNavigationView *view) = 0;
};

class KSNavigationView : public QWidget
{
    Q_OBJECT
public:
    explicit KSNavigationView(QWidget *parent = nullptr);

    KSNavigationViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSNavigationViewDelegate *delegate) { m_delegate = delegate; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    KSNavigationViewDelegate *m_delegate = nullptr;  // Not owned.
};
