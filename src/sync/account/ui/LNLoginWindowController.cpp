/*
 * Hosts the account screens in a fixed-size dialog, below a band that holds the Cancel button. The
 * first showEvent() builds a navigation stack on a plain root controller, and the sign-in screen
 * is pushed above it. Coming back to the root alone therefore means that the user has left, and
 * ends the sheet through endModal(), as Cancel and reject() do.
 */
#include "LNLoginWindowController.h"

#include "GVLoginViewController.h"

#include "foundation/design/KSImageStore.h"

#include <QPushButton>

LNLoginWindowController::LNLoginWindowController(QWidget *parent)
    : QDialog(parent)
    , m_cancelButton(new QPushButton(tr("Cancel"), this))
{
    setObjectName(QStringLiteral("LNLoginWindowController"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(400, 580);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setFlat(true);
    // Otherwise Return in one of the screens could press Cancel.
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    m_cancelButton->adjustSize();
    // Needs the width from adjustSize(): a button 60 wide starts at 400 - 60 - 6 = 334.
    m_cancelButton->setGeometry(width() - m_cancelButton->width() - 6, 2, m_cancelButton->width(), kTopBand - 4);
    connect(m_cancelButton, &QPushButton::clicked, this, &LNLoginWindowController::cancelButtonPressed);
}

LNLoginWindowController::~LNLoginWindowController()
{
    // The navigation controller can outlive this body, so it must not keep a pointer to this
    // object.
    if (m_navigationController)
        m_navigationController->setDelegate(nullptr);
}

void LNLoginWindowController::setAuthorizationControllerDataSource(KSAuthorizationControllerDataSource *dataSource)
{
    m_dataSource = dataSource;
    if (!m_navigationController)
        return;
    // Screens already on the stack get the new source too; the cast passes over the plain root.
    for (KSViewController *controller : m_navigationController->controllersArray()) {
        if (auto *screen = qobject_cast<KSAuthorizationController *>(controller))
            screen->setDataSource(dataSource);
    }
}

// Built when first shown, so that the opener has set data source and delegate.
void LNLoginWindowController::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_navigationController) {
        m_navigationController = new KSNavigationController(new KSViewController, this);
        KSNavigationView *screens = m_navigationController->view();
        screens->setParent(this);
        screens->setGeometry(0, kTopBand, width(), height() - kTopBand);
        screens->show();
    }
    // Each opening starts at the sign-in screen.
    if (m_navigationController->controllersArray().size() == 1)
        pushLoginScreen();
}

void LNLoginWindowController::pushLoginScreen()
{
    auto *login = new GVLoginViewController;
    login->setDataSource(m_dataSource);
    login->setBackButtonImageWithPosition(KSImageStore::image(QStringLiteral("back_s")),
                                          KSAuthorizationController::ImageLeft);
    m_navigationController->pushViewControllerAnimated(login, true);
    // Told after the push: the delegate hears the top at once, and the root alone ends the sheet.
    if (!m_navigationController->delegate())
        m_navigationController->setDelegate(this);
}

void LNLoginWindowController::navigationControllerDidPresentController(KSViewController *)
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
    // The pop below presents the root, which leads back here; m_ending stops that second round. A
    // sheet that is not visible has nothing to end.
    if (m_ending || !isVisible())
        return;
    m_ending = true;
    if (m_delegate)
        m_delegate->loginWindowControllerWillDismiss(this);
    // Not reject(), which is overridden to call endModal().
    QDialog::done(QDialog::Rejected);
    // The screens left on the stack go, so that an answer still on its way finds none of them.
    if (m_navigationController)
        m_navigationController->popToRootViewController();
    m_ending = false;
}

void LNLoginWindowController::reject()
{
    endModal();
}
