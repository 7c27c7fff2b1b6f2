/*
 * Runs the sign-in sheet from first showing to end. setVisible makes its content once, either the
 * navigation stack or the no-server message, and showEvent puts the sign-in screen over the blank
 * root. The stack reports each presented screen to didPresentController, and the root alone means
 * the sheet is finished. Cancel, Close, reject and that report all meet in endModal, which tells
 * the delegate, hides the dialog and empties the stack for the next opening.
 */
#include "LNLoginWindowController.h"

#include "KSAccountBackground.h"
#include "KSLoginScreen.h"

#include "foundation/design/KSImageStore.h"
#include "sync/account/KSAuthorizationControllerDataSource.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LNLoginWindowController::LNLoginWindowController(QWidget *parent)
    : QDialog(parent)
    , m_cancelButton(new QPushButton(tr("Cancel"), this))
{
    setObjectName(QStringLiteral("LNLoginWindowController"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(400, 580);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setFlat(true);
    // A dialog's push buttons are auto-default, so Return in a field could otherwise press Cancel.
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    m_cancelButton->adjustSize();
    // Right-aligned in the top band: a button 60 wide starts at 400 - 60 - 6 = 334 and is 26 - 4 =
    // 22 high.
    m_cancelButton->setGeometry(width() - m_cancelButton->width() - 6, 2, m_cancelButton->width(), kTopBand - 4);
    connect(m_cancelButton, &QPushButton::clicked, this, &LNLoginWindowController::cancelButtonPressed);
}

LNLoginWindowController::~LNLoginWindowController()
{
    // The stack is a child and is deleted after this body has run; it must not report to a dialog
    // already half destroyed.
    if (m_navigationController)
        m_navigationController->setDelegate(nullptr);
}

void LNLoginWindowController::setAuthorizationControllerDataSource(KSAuthorizationControllerDataSource *dataSource)
{
    m_dataSource = dataSource;
    if (!m_navigationController)
        return;
    for (KSViewController *controller : m_navigationController->controllersArray()) {
        // The cast passes over the blank root, which is a plain KSViewController.
        if (auto *screen = qobject_cast<KSAuthorizationController *>(controller))
            screen->setDataSource(dataSource);
    }
}

void LNLoginWindowController::setVisible(bool visible)
{
    // Before the dialog places itself over its opener, which takes its size.
    if (visible && !m_navigationController && !m_noServerLabel) {
        if (hasServer())
            makeScreens();
        else
            makeNoServerMessage();
    }
    QDialog::setVisible(visible);
}

bool LNLoginWindowController::hasServer() const
{
    KSNetworkUserSessionProtocol *session =
        m_dataSource ? m_dataSource->authorisationNetworkUserSession(nullptr) : nullptr;
    // Only a session that says it has no server brings up the message; without a data source or a
    // session the form is shown.
    return !session || session->hasServer();
}

void LNLoginWindowController::makeScreens()
{
    m_navigationController = new KSNavigationController(new KSViewController, this);
    KSNavigationView *screens = m_navigationController->view();
    screens->setParent(this);
    screens->setGeometry(0, kTopBand, width(), height() - kTopBand);
    // Setting a parent hides a widget, so the view has to be shown again.
    screens->show();
}

// A form, a sign-up and a password restore that could only fail would promise what cannot be.
void LNLoginWindowController::makeNoServerMessage()
{
    m_cancelButton->hide();
    auto *page = new KSAccountBackground(this);
    m_noServerLabel = new QLabel(KSAuthorizationController::noServerText(), page);
    m_noServerLabel->setObjectName(QStringLiteral("noServerLabel"));
    m_noServerLabel->setTextFormat(Qt::PlainText);
    m_noServerLabel->setWordWrap(true);
    m_noServerLabel->setAlignment(Qt::AlignCenter);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, page);
    m_closeButton = buttons->button(QDialogButtonBox::Close);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(m_closeButton, &QPushButton::clicked, this, &LNLoginWindowController::endModal);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 28, 24, 16);
    layout->setSpacing(20);
    layout->addWidget(m_noServerLabel);
    layout->addWidget(buttons);
    const int pageWidth = 400;
    // The wrapped message's height depends on the width, so it is asked for once the layout is
    // filled. This replaces the constructor's 400 by 580.
    setFixedSize(pageWidth, page->hasHeightForWidth() ? page->heightForWidth(pageWidth) : page->sizeHint().height());
    page->setGeometry(rect());
}

// A further show event with screens still on the stack adds no second sign-in screen.
void LNLoginWindowController::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each opening starts at the sign-in screen.
    if (m_navigationController && m_navigationController->controllersArray().size() == 1)
        pushLoginScreen();
}

void LNLoginWindowController::pushLoginScreen()
{
    auto *login = new KSLoginScreen;
    login->setDataSource(m_dataSource);
    login->setBackButtonImage(KSImageStore::image(QStringLiteral("back_s")),
                              KSAuthorizationController::ImageLeft);
    m_navigationController->pushController(login, true);
    // Told after the push: the delegate hears the top at once, and the root alone ends the sheet.
    if (!m_navigationController->delegate())
        m_navigationController->setDelegate(this);
}

void LNLoginWindowController::didPresentController(KSViewController *)
{
    if (m_navigationController->controllersArray().size() == 1)
        endModal();
}

void LNLoginWindowController::cancelButtonPressed()
{
    endModal();
}

void LNLoginWindowController::endModal()
{
    // Going back to the root below can report it to didPresentController, which calls this again;
    // the flag keeps the delegate from being told twice.
    if (m_ending || !isVisible())
        return;
    m_ending = true;
    if (m_delegate)
        m_delegate->loginWindowControllerWillDismiss(this);
    // The result is Rejected even after a successful sign-in, so the opener cannot tell the
    // outcome from it.
    QDialog::done(QDialog::Rejected);
    // The screens left on the stack go, so that an answer still on its way finds none of them.
    if (m_navigationController)
        m_navigationController->popToRootViewController();
    // Cleared last, so that the sheet can be opened and ended again.
    m_ending = false;
}

void LNLoginWindowController::reject()
{
    endModal();
}
