/*
 * Fills the subject, recipient and body of a support mail, and keeps two link texts for the whole
 * process that are checked when they are read as URLs, not when they are set.
 */
#include "services/contact/KSSupportData.h"

#include "foundation/system/BundleAppParameters.h"
#include "services/KSServiceSettings.h"
#include "services/contact/KSDaltrine.h"
#include "services/contact/KSService.h"

#include <QCoreApplication>

namespace {

struct LinkTexts
{
    QString termsOfUse = KSServiceSettings::value(KSServiceSettings::kTermsOfUseAddressKey);
    QString privacyPolicy = KSServiceSettings::value(KSServiceSettings::kPrivacyPolicyAddressKey);
};

// Read from the settings at the first use, then only replaced by the setters.
LinkTexts &linkTexts()
{
    // Built on the first call, even when that call comes from a setter: both settings are read,
    // then one text is replaced.
    static LinkTexts texts;
    return texts;
}

}  // namespace

KSSupportData::KSSupportData()
{
    createDataWithAppName(QString());
}

KSSupportData::KSSupportData(const QString &appName)
{
    createDataWithAppName(appName);
}

void KSSupportData::createDataWithAppName(const QString &appName)
{
    // A null name stands for the application's own; an empty name that is not null is passed on as
    // it is.
    m_subject = KSDaltrine::supportSubject(appName.isNull() ? BundleAppParameters::appName() : appName);
    m_recipients = {KSDaltrine::supportEmail()};
    m_messageBody = QCoreApplication::translate("KSSupportData", "Please write only in English, thanks!");
}

QUrl KSSupportData::termOfUseURL()
{
    return absoluteURLFromText(linkTexts().termsOfUse);
}

void KSSupportData::setTermOfUseURL(const QString &text)
{
    // A malformed text is stored too; the getter then returns an invalid URL and does not go back
    // to the setting.
    linkTexts().termsOfUse = text;
}

QUrl KSSupportData::privacyPolicyURL()
{
    return absoluteURLFromText(linkTexts().privacyPolicy);
}

void KSSupportData::setPrivacyPolicy(const QString &text)
{
    linkTexts().privacyPolicy = text;
}
