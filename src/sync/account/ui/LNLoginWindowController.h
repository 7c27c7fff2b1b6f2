// The sign-in sheet of the account server: a window-modal dialog over the window that opens it,
// which hosts the account screens. Leaving or cancelling it tells the delegate and ends the sheet.
#pragma once

#include <QDialog>

class KSAuthorizationControllerDataSource;
class LNLoginWindowController;
class QPushButton;

class LNLoginWindowControllerDelegate
{
public:
    virtual ~LNLoginWindowControllerDelegate() = default;
    virtual void loginWindowControllerWillDismiss(LNLoginWindowController *controller) = 0;
};

class LNLoginWindowController : public QDialog
{
    Q_OBJECT
public:
    // The sheet of `parent`'s window; shown with open().
    explicit LNLoginWindowController(QWidget *parent);
    ~LNLoginWindowController() override;

    // Not owned; set before the sheet opens, so that its screens get their user session.
    KSAuthorizationControllerDataSource *authorizationControllerDataSource() const { return m_dataSource; }
    void setAuthorizationControllerDataSource(KSAuthorizationControllerDataSource *dataSource);
    LNLoginWindowControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(LNLoginWindowControllerDelegate *delegate) { m_delegate = delegate; }

    QPushButton *cancelButton() const { return m_cancelButton; }
    void cancelButtonPressed();
    // Tells the delegate, then ends the sheet.
    void endModal();

    // Escape and the window's close button end the sheet the same way.
    void reject() override;

private:
    KSAuthorizationControllerDataSource *m_dataSource = nullptr;  // Not owned.
    LNLoginWindowControllerDelegate *m_delegate = nullptr;        // Not owned.
    QWidget *m_screensView;  // where the account screens go; owned by the widget tree, as is the button
    QPushButton *m_cancelButton;
    bool m_ending = false;
};
