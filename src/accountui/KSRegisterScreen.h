// The sign-up screen of the account sheet: name, e-mail, password and its confirmation, the
// newsletter and terms-of-use boxes, the terms and privacy texts with their links. Return in the
// confirmation field signs up.
#pragma once

#include "KSAuthorizationController.h"

class KSFlatButton;
class KSSecureTextField;
class KSTextField;
class QCheckBox;
class QLabel;
class QPushButton;
class QUrl;

class KSRegisterScreen : public KSAuthorizationController
{
    Q_OBJECT
public:
    explicit KSRegisterScreen(QObject *parent = nullptr);

    void backButtonDidPressed();
    // Checks the fields and boxes in order, then signs up through the user session.
    void signUpButtonDidPressed();

    // Rich text of `text` (HTML-escaped) with the first `linked` words made a link to `url`; no
    // link when the text lacks the words or the URL is not valid.
    static QString linkedText(const QString &text, const QString &linked, const QUrl &url);

protected:
    QWidget *loadView() override;
    bool controlTextDidEndEditing(KSTextField *field, TextMovement movement) override;

private:
    void configureTermOfUse();
    void configurePrivacyPolicy();
    void signUpAnswered(bool success, const KSError &error);

    // The screen's outlets, owned by its view.
    KSTextField *m_emailField = nullptr;
    KSSecureTextField *m_passwordField = nullptr;
    KSSecureTextField *m_confirmPasField = nullptr;
    KSTextField *m_userNameField = nullptr;
    QPushButton *m_backButton = nullptr;
    KSFlatButton *m_signUpButton = nullptr;
    QCheckBox *m_subscriptionCheckBox = nullptr;
    QCheckBox *m_termsOfUseCheckBox = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_subscribeLabel = nullptr;
    QLabel *m_termOfUseTextView = nullptr;
    QLabel *m_privacyPolicyTextView = nullptr;
};
