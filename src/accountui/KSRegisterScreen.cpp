/*
 * Builds the sign-up form, refuses incomplete entries one at a time, and hands the rest to the
 * user session, whose answer reaches signUpAnswered. The button and Return in the confirmation
 * field both run signUpButtonDidPressed. The terms and privacy texts are HTML made by linkedText,
 * and their links are opened by handlers connected in the two configure methods. A success leaves
 * the whole stack of screens, while a failure keeps the form for another try.
 */
#include "KSRegisterScreen.h"

#include "KSAccountBackground.h"

#include "foundation/controls/KSFlatButton.h"
#include "foundation/controls/KSSecureTextField.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/FontMostUsed.h"
#include "foundation/text/StringPlus.h"
#include "services/contact/KSSupportData.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The object name is plain Latin-1 text. The colour goes into a copy of the palette, under
// WindowText, the role in which a QLabel draws its words.
QLabel *textLabel(QWidget *parent, const char *outlet, double fontSize, const QColor &color)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(outlet));
    label->setWordWrap(true);
    label->setFont(FontMostUsed::helveticaWithSize(fontSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A box whose words are a label of their own, next to it.
QHBoxLayout *boxRow(QCheckBox *box, QLabel *words)
{
    // The words stand apart because a QCheckBox neither wraps its text nor shows links. Top
    // alignment keeps the box beside the first line when they wrap. The row has no parent until
    // loadView adds it to the form.
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(words, 1);
    return row;
}

}  // namespace

KSRegisterScreen::KSRegisterScreen(QObject *parent)
    : KSAuthorizationController(parent)
{
}

QWidget *KSRegisterScreen::loadView()
{
    QVBoxLayout *form = nullptr;
    KSAccountBackground *view = makeScreenView(tr("Sign Up"), &m_titleLabel, &form);
    // The longest form of the sheet: with the other screens' spacing the last line of the privacy
    // text did not fit above the button.
    form->setSpacing(7);
    m_userNameField = setUpField(new KSTextField(view), "userNameField", tr("Name"));
    m_emailField = setUpField(new KSTextField(view), "emailField", tr("E-mail"));
    m_passwordField = setUpField(new KSSecureTextField(view), "passwordField", tr("Password"));
    m_confirmPasField = setUpField(new KSSecureTextField(view), "confirmPasField", tr("Confirm password"));
    m_subscriptionCheckBox = new QCheckBox(view);
    m_subscriptionCheckBox->setObjectName(QStringLiteral("subscriptionCheckBox"));
    m_subscribeLabel = textLabel(view, "subcribeLabel", 13, colours().text);
    m_subscribeLabel->setText(tr("I would like to receive news and special offers"));
    m_termsOfUseCheckBox = new QCheckBox(view);
    m_termsOfUseCheckBox->setObjectName(QStringLiteral("termsOfUseCheckBox"));
    m_termOfUseTextView = textLabel(view, "termOfUseTextView", 14, colours().text);
    m_privacyPolicyTextView = textLabel(view, "privacyPolicyTextView", 13, colours().secondaryText);
    m_signUpButton = makeActionButton(view, "signUpButton", tr("Sign Up"), 14);
    m_backButton = makeBackButton(view);
    // These fill the two labels, so they come after the labels are made.
    configureTermOfUse();
    configurePrivacyPolicy();

    // The casts give the list one element type, as it mixes plain and secure fields. Its order is
    // the order on the form.
    for (KSTextField *field : {static_cast<KSTextField *>(m_userNameField), m_emailField,
                               static_cast<KSTextField *>(m_passwordField), static_cast<KSTextField *>(m_confirmPasField)})
        form->addWidget(field);
    form->addLayout(boxRow(m_subscriptionCheckBox, m_subscribeLabel));
    form->addLayout(boxRow(m_termsOfUseCheckBox, m_termOfUseTextView));
    form->addWidget(m_privacyPolicyTextView);
    form->addSpacing(4);
    form->addWidget(m_signUpButton);
    form->addStretch(1);
    form->addWidget(m_backButton, 0, Qt::AlignLeft);

    // Only the last field is watched, as controlTextDidEndEditing acts on no other.
    watchReturnAndTab(m_confirmPasField);
    connect(m_signUpButton, &QAbstractButton::clicked, this, &KSRegisterScreen::signUpButtonDidPressed);
    connect(m_backButton, &QAbstractButton::clicked, this, &KSRegisterScreen::backButtonDidPressed);
    return view;
}

QString KSRegisterScreen::linkedText(const QString &text, const QString &linked, const QUrl &url)
{
    // An empty string would be found at 0 and make a link without words, so it counts as not
    // found.
    const qsizetype at = linked.isEmpty() ? -1 : text.indexOf(linked);
    if (at < 0 || !url.isValid())
        return text.toHtmlEscaped();
    // Each part is escaped after the search, which therefore compares plain text. The three values
    // go into one arg() call, which does not scan what it inserts: in chained calls a "%2F" in the
    // address would be taken for the place of the colour.
    return text.left(at).toHtmlEscaped()
           + QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: underline;\">%3</a>")
                 .arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped(), colours().link.name(),
                      linked.toHtmlEscaped())
           + text.mid(at + linked.size()).toHtmlEscaped();
}

// The links open through the program's one URL opener, never by the label itself.
void KSRegisterScreen::configureTermOfUse()
{
    // Without a link linkedText still returns escaped HTML, so the format is fixed and not left to
    // the label's guess.
    m_termOfUseTextView->setTextFormat(Qt::RichText);
    // A translation must contain the translated link words letter for letter, or the text shows
    // without its link.
    m_termOfUseTextView->setText(
        linkedText(tr("I read and accepted the Terms of Use"), tr("Terms of Use"), KSSupportData::termOfUseURL()));
    connect(m_termOfUseTextView, &QLabel::linkActivated, this, [] { openURLInWorkspace(KSSupportData::termOfUseURL()); });
}

void KSRegisterScreen::configurePrivacyPolicy()
{
    m_privacyPolicyTextView->setTextFormat(Qt::RichText);
    m_privacyPolicyTextView->setText(
        linkedText(tr("This form collects your name and email to create and manage your account. If you agreed, this "
                      "data will also be used to send news and offers to you. Please have a look at our Privacy "
                      "Policy for more information."),
                   tr("Privacy Policy"), KSSupportData::privacyPolicyURL()));
    connect(m_privacyPolicyTextView, &QLabel::linkActivated, this,
            [] { openURLInWorkspace(KSSupportData::privacyPolicyURL()); });
}

void KSRegisterScreen::backButtonDidPressed()
{
    popScreen();
}

void KSRegisterScreen::signUpButtonDidPressed()
{
    // A name of blanks passes: only an empty one is refused.
    const char *refusal = nullptr;
    // The checks run down the form and the first failure wins, so the user sees one alert at a
    // time. The empty password comes before the comparison, since two empty fields would match.
    // The news box is not checked: its state is only passed on.
    if (m_userNameField->text().isEmpty())
        refusal = QT_TR_NOOP("Please enter your name");
    else if (!StringPlus::isValidEmail(m_emailField->text()))
        refusal = QT_TR_NOOP("Invalid email address");
    else if (m_passwordField->text().isEmpty())
        refusal = QT_TR_NOOP("Please enter a password");
    else if (m_passwordField->text() != m_confirmPasField->text())
        refusal = QT_TR_NOOP("Password does not match the confirm password");
    else if (!m_termsOfUseCheckBox->isChecked())
        refusal = QT_TR_NOOP("Please indicate that you have read and accepted the Terms of Use.");
    if (refusal) {
        // QT_TR_NOOP only marks the texts for translation; they are translated here.
        showAlertWithTitle(tr(refusal));
        return;
    }
    KSNetworkUserSessionProtocol *session = sessionWithServer();
    if (!session)
        return;
    startSpinner();
    session->signUp(
        m_emailField->text(), m_userNameField->text(), m_passwordField->text(), m_subscriptionCheckBox->isChecked(),
        answerHandler([this](bool success, const KSError &error) { signUpAnswered(success, error); }));
}

void KSRegisterScreen::signUpAnswered(bool success, const KSError &error)
{
    // The sign-in screen lies below this one, so going back a single screen would not end the
    // sheet.
    if (success) {
        popToRoot();  // ends the sheet; the user is signed in
        return;
    }
    // This comes before the test for code 7, so an error without a domain stays silent whatever
    // its code.
    if (error.domain.isEmpty())
        return;
    // The server answers a sign-up of a registered address with a sign-in, which refuses another
    // password with code 7, whatever the domain.
    if (error.code == 7) {
        showAlertWithTitle(tr("Account with such email address already exists"));
        return;
    }
    showAlertWithTitle(errorTitle(error));
}

bool KSRegisterScreen::controlTextDidEndEditing(KSTextField *field, TextMovement movement)
{
    // Tab out of the confirmation field does not sign up, unlike Tab in the sign-in screen's
    // password field.
    if (field != m_confirmPasField || movement != TextMovement::Return)
        return false;
    signUpButtonDidPressed();
    view()->setFocus(Qt::OtherFocusReason);
    return true;
}
