// The sign-in sheet of the account server: a window-modal dialog over the window that opens it,
// which hosts the account screens on a navigation stack below a free band for its cancel button.
// The stack's root is blank; the sign-in screen goes over it when the sheet shows, and whenever
// the stack is back to the root alone (after a sign-in, sign-up or restore, or Back on the
// sign-in screen) the sheet ends. Leaving or cancelling it tells the delegate, once, and ends it.
// Without an account server there is nothing to sign in to: the sheet then shows only that
// message and a Close button.
#pragma once

#include "foundation/controls/KSNavigationController.h"

#include <QDialog>

class KSAuthorizationControllerDataSource;
class LNLoginWindowController;
class QLabel;
class QPushButton;

class LNLoginWindowControllerDelegate
{
public:
    virtual ~LNLoginWindowControllerDelegate() = default;
    virtual void loginWindowControllerWillDismiss(LNLoginWindowController *controller) = 0;
};

class LNLoginWindowController : public QDialog, public KSNavigationControllerDelegate
{
    Q_OBJECT
public:
    // The height kept free above the screens.
    static constexpr int kTopBand = 26;

    // The sheet of `parent`'s window; shown with open().
    explicit LNLoginWindowController(QWidget *parent);
    ~LNLoginWindowController() override;

    // Not owned; set before the sheet opens, so that its screens get their user session (the
    // screens on the stack get it too).
    KSAuthorizationControllerDataSource *authorizationControllerDataSource() const { return m_dataSource; }
    void setAuthorizationControllerDataSource(KSAuthorizationControllerDataSource *dataSource);
    LNLoginWindowControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(LNLoginWindowControllerDelegate *delegate) { m_delegate = delegate; }

    // Null until the sheet first shows, and without an account server.
    KSNavigationController *navigationController() const { return m_navigationController; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    // The message and its button without an account server; null otherwise.
    QLabel *noServerLabel() const { return m_noServerLabel; }
    QPushButton *closeButton() const { return m_closeButton; }
    void cancelButtonPressed();
    // Tells the delegate, then ends the sheet; nothing while the sheet is not open.
    void endModal();

    void didPresentController(KSViewController *controller) override;

    // Escape and the window's close button end the sheet the same way.
    void reject() override;
    // Made on first showing, so that the opener has set data source and delegate.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool hasServer() const;
    void makeScreens();
    void makeNoServerMessage();
    void pushLoginScreen();

    KSAuthorizationControllerDataSource *m_dataSource = nullptr;  // Not owned.
    LNLoginWindowControllerDelegate *m_delegate = nullptr;        // Not owned.
    KSNavigationController *m_navigationController = nullptr;     // Owned (child).
    QPushButton *m_cancelButton;                                  // Owned by the widget tree.
    QLabel *m_noServerLabel = nullptr;                            // Owned by the widget tree.
    QPushButton *m_closeButton = nullptr;                         // Owned by the widget tree.
    bool m_ending = false;
};
