/*
 * Joins a service's prefix, read from the settings at each call, with the caller's text and
 * returns the result only as a valid absolute URL.
 */
#include "services/contact/KSService.h"

#include "services/KSServiceSettings.h"

QUrl absoluteURLFromText(const QString &text)
{
    // Strict mode refuses malformed text instead of repairing it. Text such as "page" parses as a
    // relative URL, so the second test is what rejects it.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() ? url : QUrl();
}

QString KSService::baseUrlString() const
{
    return isAppInstaled() ? urlSchemeString() : webUrlString();
}

QUrl KSService::urlWithLastComponents(const QString &components) const
{
    // With an empty prefix, "page" stands alone without a scheme and the result is invalid.
    return absoluteURLFromText(baseUrlString() + components);
}

QString KSFaceBookService::webUrlString() const
{
    return KSServiceSettings::value(KSServiceSettings::kFacebookWebAddressKey);
}

QString KSFaceBookService::urlSchemeString() const
{
    return KSServiceSettings::value(KSServiceSettings::kFacebookAppLinkPrefixKey);
}

QString KSTwitterService::webUrlString() const
{
    return KSServiceSettings::value(KSServiceSettings::kTwitterWebAddressKey);
}

QString KSTwitterService::urlSchemeString() const
{
    return KSServiceSettings::value(KSServiceSettings::kTwitterAppLinkPrefixKey);
}

QString KSYoutubeService::webUrlString() const
{
    return KSServiceSettings::value(KSServiceSettings::kYoutubeWebAddressKey);
}

QString KSYoutubeService::urlSchemeString() const
{
    return KSServiceSettings::value(KSServiceSettings::kYoutubeAppLinkPrefixKey);
}
