// The password-restore screen of the account sheet: the e-mail address to which the account
// server sends a new password. Return in the field restores. The result is an
// application-modal alert; after a success the sheet ends.
#pragma once

#include "KSAuthorizationController.h"

class KSFlatButton;
class KSTextField;
class QLabel;
class QPushButton;

class KSForgotPasswordScreen : public KSAuthorizationController
{
    Q_OBJECT
public:
    explicit KSForgotPasswordScreen(QObject *parent = nullptr);

    void backButtonDidPressed();
    // Checks the address and the network, then asks the user session to restore the password.
    void forgotPasswordButtonDidPressed();

protected:
    QWidget *loadView() override;
    bool controlTextDidEndEditing(KSTextField *field, TextMovement movement) override;

private:
    void restoreAnswered(bool success, const KSError &error);

    // The screen's outlets, owned by its view.
    KSTextField *m_emailField = nullptr;
    KSFlatButton *m_rememberMeButton = nullptr;
    QPushButton *m_backButton = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_helpLabel = nullptr;
};
