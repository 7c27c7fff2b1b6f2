#include "LNLoginWindowController.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kTopBand = 26;  // kept free above the screens for the cancel button
}

LNLoginWindowController::LNLoginWindowController(QWidget *parent)
    : QDialog(parent)
    , m_screensView(new QWidget(this))
    , m_cancelButton(new QPushButton(tr("Cancel"), this))
{
    setObjectName(QStringLiteral("LNLoginWindowController"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(400, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 8);
    auto *band = new QHBoxLayout;
    band->addStretch();
    band->addWidget(m_cancelButton);
    m_cancelButton->setFixedHeight(kTopBand - 4);
    m_cancelButton->setAutoDefault(false);
    layout->addLayout(band);
    layout->addWidget(m_screensView, 1);
    connect(m_cancelButton, &QPushButton::clicked, this, &LNLoginWindowController::cancelButtonPressed);
}

LNLoginWindowController::~LNLoginWindowController() = default;

void LNLoginWindowController::setAuthorizationControllerDataSource(KSAuthorizationControllerDataSource *dataSource)
{
    m_dataSource = dataSource;
}

void LNLoginWindowController::cancelButtonPressed()
{
    endModal();
}

void LNLoginWindowController::endModal()
{
    if (m_ending)
        return;
    m_ending = true;
    if (m_delegate)
        m_delegate->loginWindowControllerWillDismiss(this);
    QDialog::done(QDialog::Rejected);
    m_ending = false;
}

void LNLoginWindowController::reject()
{
    endModal();
}
