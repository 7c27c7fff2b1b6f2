// The newsletter offer: a form asks for a name and an e-mail address and subscribes them to the
// maker's news and special offers through the user tracker. Offered once per installation after
// launch, as a sheet on the main window ("WAS" remembers the showing), and on request from the news
// window, application-modal, as often as asked; a subscriber ("SS") then sees a thank-you form.
// Neither name nor address is logged. Main thread only.
#pragma once

#include <QPointer>
#include <QString>

#include "services/subscription/SubscriptionWindowController.h"

// What the form asks of its owner.
class SubscriptionWindowDelegate
{
public:
    virtual ~SubscriptionWindowDelegate() = default;
    virtual void subscribeNameEmail(const QString &name, const QString &email) = 0;
    virtual void cancelSubscription() = 0;
    virtual bool validateEmail(const QString &email) = 0;
};

class KSSubscription : public SubscriptionWindowDelegate
{
public:
    static KSSubscription &instance();
    // Tests put a double in place of the shared one; nullptr brings the shared one back.
    static void setInstance(KSSubscription *double_);
    KSSubscription() = default;
    ~KSSubscription() override;

    // Shows the form, or the thank-you form to a subscriber; true when one showed. With check set
    // (the launch offer) nothing shows once it was shown before, and a missing internet connection
    // is passed over in silence; otherwise the user is told. As a sheet the call returns at once;
    // otherwise when the form has closed. No form shows while a subscription could not be sent.
    virtual bool askWithCheckShowAsSheet(bool check, bool sheet);
    // Whether the tracker can send a subscription (its address and token are set).
    static bool canSubscribe();
    bool needToOfferSubscription() const;
    bool alreadySubscribed() const;

    // The whole text is the address "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,6}", untrimmed.
    bool validateEmail(const QString &email) override;
    // Queues the subscription with the tracker and closes the form; the subscription is remembered
    // only when the tracker took it.
    void subscribeNameEmail(const QString &name, const QString &email) override;
    // Ends the form's modal run or sheet and hides it.
    void cancelSubscription() override;

    // The form of the last showing; null once it is gone.
    SubscriptionWindowController *windowController() const { return m_windowController; }

private:
    QPointer<SubscriptionWindowController> m_windowController;
};

// The newsletter offers after launch: the once-only newsletter sheet, and when it showed nothing
// the rating prompt at point 0; every tenth launch ("LaunchPromptCounter" 10, 20, ...) makes no
// offer. The counter goes up by one at each call.
void makeLaunchOffers();
