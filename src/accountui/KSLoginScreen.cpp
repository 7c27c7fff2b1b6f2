/*
 * Builds the sign-in form, checks what was typed and hands it to the user session; the answer
 * reaches loginAnswered, which leaves the screen or shows an alert. The login button and the end
 * of editing in the password field both run loginPressed, so the same checks hold for both. The
 * two links share pushScreen, which passes this screen's data source and back image on. The fields
 * are made in loadView, which has to run before the other methods use them.
 */
#include "KSLoginScreen.h"

#include "KSAccountBackground.h"
#include "KSForgotPasswordScreen.h"
#include "KSRegisterScreen.h"

#include "foundation/controls/KSFlatButton.h"
#include "foundation/controls/KSNavigationController.h"
#include "foundation/controls/KSSecureTextField.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/text/StringPlus.h"
#include "sync/account/KSAWSErrorDomain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KSLoginScreen::KSLoginScreen(QObject *parent)
    : KSAuthorizationController(parent)
{
}

QWidget *KSLoginScreen::loadView()
{
    QVBoxLayout *form = nullptr;
    KSAccountBackground *view = makeScreenView(tr("Login"), &m_titleLabel, &form);
    m_emailField = setUpField(new KSTextField(view), "emailField", tr("E-mail"));
    m_passwordField = setUpField(new KSSecureTextField(view), "passwordField", tr("Password"));
    m_loginButton = makeActionButton(view, "loginButton", tr("Login"), 15);
    // The flag is read once, while the view is built: setting it later leaves the link's text as
    // it is.
    m_signUp = makeLinkButton(m_useRuKastil ? tr("k_Sign Up") : tr("Sign Up"), Qt::AlignLeft, view);
    m_signUp->setObjectName(QStringLiteral("signUp"));
    m_forgotPassword = makeLinkButton(tr("Forgot Password?"), Qt::AlignRight, view);
    m_forgotPassword->setObjectName(QStringLiteral("forgotPassword"));
    m_backButton = makeBackButton(view);

    form->addSpacing(12);
    form->addWidget(m_emailField);
    form->addWidget(m_passwordField);
    form->addSpacing(6);
    form->addWidget(m_loginButton);
    auto *links = new QHBoxLayout;
    links->addWidget(m_signUp);
    links->addStretch();
    links->addWidget(m_forgotPassword);
    form->addLayout(links);
    form->addStretch(1);
    form->addWidget(m_backButton, 0, Qt::AlignLeft);

    watchReturnAndTab(m_emailField);
    watchReturnAndTab(m_passwordField);
    connect(m_loginButton, &QAbstractButton::clicked, this, &KSLoginScreen::loginPressed);
    connect(m_signUp, &QAbstractButton::clicked, this, &KSLoginScreen::signUpPressed);
    connect(m_forgotPassword, &QAbstractButton::clicked, this, &KSLoginScreen::forgotPassword);
    connect(m_backButton, &QAbstractButton::clicked, this, &KSLoginScreen::backPressed);
    return view;
}

void KSLoginScreen::backPressed()
{
    popScreen();
}

void KSLoginScreen::loginPressed()
{
    const QString email = m_emailField->text();
    const QString password = m_passwordField->text();
    if (!StringPlus::isValidEmail(email)) {
        showAlertWithTitle(tr("Invalid email address"));
        return;
    }
    // Only an empty password is refused here; one of blanks goes to the server.
    if (password.isEmpty()) {
        showAlertWithTitle(tr("Please enter a password"));
        return;
    }
    // Without a session the attempt ends before the spinner starts, so none is left turning.
    KSNetworkUserSessionProtocol *session = sessionWithServer();
    if (!session)
        return;
    startSpinner();
    session->logIn(
        email, password, answerHandler([this](bool success, const KSError &error) { loginAnswered(success, error); }));
}

void KSLoginScreen::loginAnswered(bool success, const KSError &error)
{
    if (success) {
        popScreen();  // back to the blank root, which ends the sheet
        return;
    }
    // An error without a domain ends quietly: no alert, and the form stays as it was.
    if (error.domain.isEmpty())
        return;
    // Both codes get one text, which does not tell the user which of the two entries was wrong.
    if (isKSAWSError(error, KSAWSErrorInvalidEmail) || isKSAWSError(error, KSAWSErrorInvalidPassword)) {
        showPlainAlert(tr("Unable to Login."), tr("The email address or password you entered is incorrect"));
        return;
    }
    showAlertWithTitle(errorTitle(error));
}

void KSLoginScreen::signUpPressed()
{
    pushScreen(new KSRegisterScreen);
}

void KSLoginScreen::forgotPassword()
{
    pushScreen(new KSForgotPasswordScreen);
}

// Takes over the screen, which is made without a parent: it goes to the navigation stack or, when
// there is none, is deleted here. A null back image is not passed on, so the new screen keeps its
// own.
void KSLoginScreen::pushScreen(KSAuthorizationController *screen)
{
    screen->setDataSource(dataSource());
    if (!backImage().isNull())
        screen->setBackButtonImage(backImage(), imagePosition());
    if (KSNavigationController *navigation = navigationController())
        navigation->pushController(screen, true);
    else
        delete screen;
}

// The movement is ignored, so Return and Tab act alike in both fields.
bool KSLoginScreen::controlTextDidEndEditing(KSTextField *field, TextMovement)
{
    if (field == m_emailField) {
        m_passwordField->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (field == m_passwordField) {
        view()->setFocus(Qt::OtherFocusReason);
        loginPressed();
        return true;
    }
    return false;
}
