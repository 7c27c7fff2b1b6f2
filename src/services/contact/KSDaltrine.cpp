#include "services/contact/KSDaltrine.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/KSLog.h"
#include "services/KSServiceSettings.h"
#include "services/contact/KSService.h"
#include "services/rate/KSRate.h"
#include "services/subscription/KSSubscription.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KSDaltrine", text);
}

// The year of the build: the last word of the compiler's date ("Mmm dd yyyy").
QString buildYear()
{
    // Fixed when this file is compiled, not read from the clock, so an old build keeps its year.
    return QString::fromLatin1(__DATE__).split(QLatin1Char(' '), Qt::SkipEmptyParts).constLast();
}

// What stays unencoded in each part of a mail link: the characters of a URL fragment except
// those that would end a part or start another ("&", "=", "?", "#") and "+", which some mail
// programs read as a blank. Letters, digits and "-._~" always stay.
const QByteArray kMailPartKeptCharacters = QByteArrayLiteral("!$'()*,;:@/");

QString encodedMailPart(const QString &text)
{
    // "A & B" becomes "A%20%26%20B", so the "&" cannot start a new part of the link. The encoded
    // bytes are plain ASCII, so fromLatin1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kMailPartKeptCharacters));
}

}  // namespace

QString KSDaltrine::supportEmail()
{
    return KSServiceSettings::value(KSServiceSettings::kSupportEmailKey);
}

QString KSDaltrine::subscriptionEmail()
{
    return KSServiceSettings::value(KSServiceSettings::kNewsletterEmailKey);
}

QUrl KSDaltrine::urlWithType(int type)
{
    // Without a page name the result is an invalid QUrl, not the service's bare address.
    const auto pageOn = [](const KSService &service, const char *pageKey) {
        const QString page = KSServiceSettings::value(pageKey);
        return page.isEmpty() ? QUrl() : service.urlWithLastComponents(page);
    };
    switch (type) {
    case 0:
        return pageOn(KSFaceBookService(), KSServiceSettings::kFacebookPageIdentifierKey);
    case 1:
        return pageOn(KSTwitterService(), KSServiceSettings::kTwitterAccountNameKey);
    case 2:
        return pageOn(KSYoutubeService(), KSServiceSettings::kYoutubeChannelPathKey);
    case 3:
        return absoluteURLFromText(KSServiceSettings::value(KSServiceSettings::kWebsiteAddressKey));
    default:
        return {};
    }
}

QUrl KSDaltrine::helpURL()
{
    return absoluteURLFromText(KSServiceSettings::value(KSServiceSettings::kHelpAddressKey));
}

QString KSDaltrine::copyrightString()
{
    return tr("Copyright \u00A9 %1 the makers of Lintavo.\nAll rights reserved.").arg(buildYear());
}

QString KSDaltrine::shortCopyrightString()
{
    return tr("\u00A9 %1 the makers of Lintavo").arg(buildYear());
}

void KSDaltrine::subscribe()
{
    KSSubscription::instance().askWithCheckShowAsSheet(false, false);
}

void KSDaltrine::support()
{
    supportWithCustomAppName(BundleAppParameters::appName());
}

void KSDaltrine::supportWithCustomAppName(const QString &name)
{
    sendEmail({}, supportEmail(), supportSubject(name), QString());
}

void KSDaltrine::support_WhyIDontLikeThisApp()
{
    feedbackMailWithAppName(BundleAppParameters::appName());
}

void KSDaltrine::feedbackMailWithAppName(const QString &nameInBody)
{
    // The subject carries the program's own name, while nameInBody appears only in the text, at
    // both places of %1.
    const QString subject = tr("Feedback: %1 %2 (%3)")
                                .arg(BundleAppParameters::appName(), BundleAppParameters::versionString(),
                                     operatingSystemName());
    const QString body = tr("We'd love to know how we can make \"%1\" better. Please take a moment to contact our "
                            "support team and make your experience with \"%1\" a happy one!")
                             .arg(nameInBody);
    sendEmail({}, supportEmail(), subject, body);
}

void KSDaltrine::sendEmail(const QString &, const QString &address,
                           const QString &subject, const QString &body)
{
    // An empty address comes back as an invalid URL, which is logged and not opened. The first
    // parameter is not used.
    const QUrl url = mailURL(address, subject, body);
    if (!url.isValid()) {
        KSLog::log(QStringLiteral("WARNING::No mail address is set; no message is opened"));
        return;
    }
    openURLInWorkspace(url);
}

void KSDaltrine::optionalRateFromWindow(QWidget *)
{
    KSRate::rateAppButtonHandler();
}

QUrl KSDaltrine::mailURL(const QString &address, const QString &subject, const QString &body)
{
    if (address.isEmpty())
        return {};
    // The parts are encoded before they are joined, since a "?" or "&" in a subject would
    // otherwise end it early. All three go in through one arg call, so that a "%20" in an encoded
    // part is not taken for a place to fill.
    const QString text = QStringLiteral("mailto:%1?Subject=%2&body=%3")
                             .arg(encodedMailPart(address), encodedMailPart(subject), encodedMailPart(body));
    // The text is already encoded and is parsed as such; StrictMode rejects a malformed link
    // instead of repairing it.
    return QUrl::fromEncoded(text.toLatin1(), QUrl::StrictMode);
}

QString KSDaltrine::supportSubject(const QString &name)
{
    // Ends with the locale name, such as "en_US". One arg call takes all six values, so a "%2"
    // inside name stays as written.
    return tr("Question about %1 %2 (%3; %4 %5; %6)")
        .arg(name, BundleAppParameters::versionString(), deviceMachineName(), operatingSystemName(),
             systemVersionString(), QLocale().name());
}
