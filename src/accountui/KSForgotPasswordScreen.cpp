/*
 * The screen that asks for a password reset by email. The button, or Return in the field, starts a
 * request once the address, the connection and the server have been checked in that order; the
 * first check that fails ends the attempt. The answer reaches restoreAnswered through
 * answerHandler, which shows the result in an alert and, after a success, pops to the root.
 */
#include "KSForgotPasswordScreen.h"

#include "KSAccountBackground.h"

#include "foundation/controls/KSFlatButton.h"
#include "foundation/controls/KSTextField.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/design/FontMostUsed.h"
#include "foundation/system/AlertBlocks.h"
#include "foundation/system/Reachability.h"
#include "foundation/text/StringPlus.h"
#include "services/KSModalPresenter.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

KSForgotPasswordScreen::KSForgotPasswordScreen(QObject *parent)
    : KSAuthorizationController(parent)
{
}

QWidget *KSForgotPasswordScreen::loadView()
{
    QVBoxLayout *form = nullptr;
    KSAccountBackground *view = makeScreenView(tr("Restore Password"), &m_titleLabel, &form);
    m_helpLabel = new QLabel(tr("Enter your email address below and further instructions will be sent"), view);
    m_helpLabel->setObjectName(QStringLiteral("helpLabel"));
    m_helpLabel->setWordWrap(true);
    m_helpLabel->setFont(FontMostUsed::helveticaNeueOfSize(14));
    m_emailField = setUpField(new KSTextField(view), "emailField", tr("E-mail"));
    m_rememberMeButton = makeActionButton(view, "rememberMeButton", tr("Restore Password"), 15);
    m_backButton = makeBackButton(view);

    form->addSpacing(12);
    form->addWidget(m_helpLabel);
    form->addWidget(m_emailField);
    form->addSpacing(6);
    form->addWidget(m_rememberMeButton);
    form->addStretch(1);
    form->addWidget(m_backButton, 0, Qt::AlignLeft);

    // Without this the field's keys would not reach controlTextDidEndEditing.
    watchReturnAndTab(m_emailField);
    connect(m_rememberMeButton, &QAbstractButton::clicked, this, &KSForgotPasswordScreen::forgotPasswordButtonDidPressed);
    connect(m_backButton, &QAbstractButton::clicked, this, &KSForgotPasswordScreen::backButtonDidPressed);
    return view;
}

void KSForgotPasswordScreen::backButtonDidPressed()
{
    popScreen();
}

void KSForgotPasswordScreen::forgotPasswordButtonDidPressed()
{
    const QString email = m_emailField->text();
    if (!StringPlus::isValidEmail(email)) {
        showAlertWithTitle(tr("Invalid email address"));
        return;
    }
    if (!Reachability::checkReachability(true))
        return;  // the user has been told that there is no connection
    KSNetworkUserSessionProtocol *session = sessionWithServer();
    if (!session)
        return;
    // Started only after the last check, since nothing but an answer stops it, and before the
    // request, so that an answer given at once would still find it counted.
    startSpinner();
    session->resetPassword(
        email, answerHandler([this](bool success, const KSError &error) { restoreAnswered(success, error); }));
}

void KSForgotPasswordScreen::restoreAnswered(bool success, const KSError &error)
{
    // A failure with an empty error domain ends without an alert; the spinner has already stopped.
    if (!success && error.domain.isEmpty())
        return;
    QMessageBox alert;
    alert.setText(success ? tr("Please check your email.") : tr("Unable to restore your password."));
    alert.setInformativeText(success ? tr("Your password and further instructions have been sent to your email address.")
                                     : error.localizedDescription);
    alert.setObjectName(QStringLiteral("restoreResultAlert"));
    alert.setWindowModality(Qt::ApplicationModal);
    alert.addButton(tr("OK"), QMessageBox::AcceptRole);
    AlertBlocks::showTextsPlain(&alert);  // the server's text is shown as it stands
    // The alert runs a loop of its own; the sheet may be gone when it returns.
    QPointer<KSForgotPasswordScreen> screen(this);
    KSModalPresenter::runModal(alert);
    // The order matters: `screen` must be known to be alive before isOnStack is called on it.
    // After a failure the screen stays, with the address still in its field for another try.
    if (success && screen && screen->isOnStack())
        popToRoot();  // ends the sheet; the user is not signed in
}

bool KSForgotPasswordScreen::controlTextDidEndEditing(KSTextField *field, TextMovement movement)
{
    // Tab is left unused, so it moves the focus as usual.
    if (field != m_emailField || movement != TextMovement::Return)
        return false;
    forgotPasswordButtonDidPressed();
    // The focus leaves the field for the screen's own view, whether or not a request went out.
    view()->setFocus(Qt::OtherFocusReason);
    return true;
}
