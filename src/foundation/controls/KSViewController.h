// A screen that a navigation stack can show: it owns its view and hears when it appears, when
// it is about to disappear and when it is the top again after a pop.
#pragma once

#include "foundation/controls/KSNavigationItem.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class KSNavigationController;

class KSViewController : public QObject
{
    Q_OBJECT
public:
    explicit KSViewController(QObject *parent = nullptr);
    ~KSViewController() override;

    // Made by loadView() on first use.
    QWidget *view();
    bool isViewLoaded() const { return !m_view.isNull(); }

    KSNavigationController *navigationController() const;
    void setNavigationController(KSNavigationController *controller);
    KSNavigationItem &navigationItem() { return m_navigationItem; }
    void setNavigationItem(const KSNavigationItem &item) { m_navigationItem = item; }

    virtual void ksViewControllerWillAppear() {}
    virtual void ksViewControllerDidAppear() {}
    virtual void ksViewControllerWillDisappear() {}
    // The screen is the top again after the one above it was popped.
    virtual void update() {}

protected:
    // Builds the screen's widget; a plain empty widget by default.
    virtual QWidget *loadView();

private:
    QPointer<QWidget> m_view;                              // Owned.
    QPointer<KSNavigationController> m_navigationController;  // Not owned.
    KSNavigationItem m_navigationItem;
};
