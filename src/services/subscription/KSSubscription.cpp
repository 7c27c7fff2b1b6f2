/*
 * Decides when the newsletter form shows, creates it, and hands what the user enters to the user
 * tracker. askWithCheckShowAsSheet makes a new form with this object as its delegate; the form
 * calls back through validateEmail, subscribeNameEmail and cancelSubscription, and the last of
 * these closes it. User defaults carry the state between launches, while m_windowController points
 * to the latest form. makeLaunchOffers builds on this and turns to the rating prompt when no form
 * showed.
 */
#include "services/subscription/KSSubscription.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/core/SharedInstance.h"
#include "foundation/system/Reachability.h"
#include "platform/KSUserDefaults.h"
#include "services/KSModalPresenter.h"
#include "services/rate/KSRate.h"
#include "services/subscription/SubscriptionWindowController.h"
#include "services/tracker/KSUserTracker.h"

#include <QCoreApplication>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString kWasShownKey = u"WAS"_s;
const QString kSubscribedKey = u"SS"_s;
const QString kLaunchCounterKey = u"LaunchPromptCounter"_s;

KSUserDefaults &subscriptionDefaults()
{
    return KSUserDefaults::standardUserDefaults();
}

}  // namespace

void KSSubscription::setInstance(KSSubscription *double_)
{
    SharedInstance<KSSubscription>::setDouble(double_);
}

KSSubscription &KSSubscription::instance()
{
    return SharedInstance<KSSubscription>::get();
}

KSSubscription::~KSSubscription()
{
    // The shared offer goes at the end of the process, after the application: its form is then
    // left to the system.
    if (QCoreApplication::instance())
        delete m_windowController.data();
}

bool KSSubscription::needToOfferSubscription() const
{
    return !subscriptionDefaults().boolForKey(kWasShownKey);
}

bool KSSubscription::alreadySubscribed() const
{
    return subscriptionDefaults().boolForKey(kSubscribedKey);
}

bool KSSubscription::askWithCheckShowAsSheet(bool check, bool sheet)
{
    // None of these early returns writes anything, so a launch without internet leaves "WAS" unset
    // and a later launch can try again.
    if (check && !needToOfferSubscription())
        return false;
    // Without the tracker's address a subscription could reach nobody: no offer is made.
    if (!canSubscribe())
        return false;
    if (!Reachability::checkReachability(!check))
        return false;
    // Closing only hides a form, since WA_DeleteOnClose is off; the previous one is released here,
    // before its successor replaces it.
    if (m_windowController)
        m_windowController->deleteLater();
    QWidget *mainWindow = sheet ? applicationDelegateWindow() : nullptr;
    auto *form = new SubscriptionWindowController(alreadySubscribed(), mainWindow);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->setDelegate(this);
    m_windowController = form;
    if (sheet) {
        form->setWindowModality(mainWindow ? Qt::WindowModal : Qt::ApplicationModal);
        form->open();
    } else {
        KSModalPresenter::runModal(*form);
    }
    // Reached at once for a sheet, but only after closing for a modal form. A showing on request
    // sets the key too, and so uses up the launch offer.
    subscriptionDefaults().setBool(true, kWasShownKey);
    subscriptionDefaults().synchronize();
    return true;
}

bool KSSubscription::validateEmail(const QString &email)
{
    // The match is anchored at both ends, so a trailing space fails. The last part takes two to
    // six letters: ".museum" passes, ".example" does not.
    static const QRegularExpression address(
        QRegularExpression::anchoredPattern(u"[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}"_s));
    return address.match(email).hasMatch();
}

void KSSubscription::subscribeNameEmail(const QString &name, const QString &email)
{
    // A field's empty text may be a null string here: an empty name still goes with the address.
    const bool accepted = KSUserTracker::instance().subscribeUser(name, email);
    // The form closes even when the tracker refuses; "SS" is then left as it was.
    cancelSubscription();
    if (!accepted)
        return;
    subscriptionDefaults().setBool(true, kSubscribedKey);
    subscriptionDefaults().synchronize();
}

bool KSSubscription::canSubscribe()
{
    return KSUserTracker::isConfigured();
}

void KSSubscription::cancelSubscription()
{
    if (m_windowController)
        m_windowController->finish();
}

void makeLaunchOffers()
{
    const qint64 counter = KSUserDefaults::standardUserDefaults().integerForKey(kLaunchCounterKey);
    // Zero needs its own test because 0 % 10 is 0 too. A stored 9 makes offers and becomes 10; the
    // next call finds 10, makes none and stores 11.
    if (counter == 0 || counter % 10 != 0) {
        if (!KSSubscription::instance().askWithCheckShowAsSheet(true, true))
            KSRate::instance().offerToRateAtPoint(0);
    }
    KSUserDefaults::standardUserDefaults().setInteger(counter + 1, kLaunchCounterKey);
    KSUserDefaults::standardUserDefaults().synchronize();
}
