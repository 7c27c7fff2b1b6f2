// The sign-in screen of the account sheet: e-mail and password, the login button, and the links to
// the sign-up and password-restore screens. Return in the e-mail field moves to the password
// field; Return or Tab in the password field signs in.
#pragma once

#include "KSAuthorizationController.h"

class KSFlatButton;
class KSSecureTextField;
class KSTextField;
class QLabel;
class QPushButton;

class KSLoginScreen : public KSAuthorizationController
{
    Q_OBJECT
public:
    explicit KSLoginScreen(QObject *parent = nullptr);

    // The sign-up link reads "k_Sign Up" in place of "Sign Up" (for builds whose texts need it).
    bool useRuKastil() const { return m_useRuKastil; }
    void setUseRuKastil(bool use) { m_useRuKastil = use; }

    void backPressed();
    // Checks the fields, then signs in through the user session.
    void loginPressed();
    void signUpPressed();
    void forgotPassword();

protected:
    QWidget *loadView() override;
    bool controlTextDidEndEditing(KSTextField *field, TextMovement movement) override;

private:
    void loginAnswered(bool success, const KSError &error);
    void pushScreen(KSAuthorizationController *screen);

    bool m_useRuKastil = false;
    // The screen's outlets, owned by its view.
    KSTextField *m_emailField = nullptr;
    KSSecureTextField *m_passwordField = nullptr;
    KSFlatButton *m_loginButton = nullptr;
    QPushButton *m_signUp = nullptr;
    QPushButton *m_forgotPassword = nullptr;
    QPushButton *m_backButton = nullptr;
    QLabel *m_titleLabel = nullptr;
};
