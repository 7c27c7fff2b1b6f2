// Links to the maker's pages on outside services (Facebook, Twitter, YouTube): the service's
// address followed directly by the page's identifier, account name or channel path. The classes
// hold no state; callers make a subclass object where they need one.
#pragma once

#include <QString>
#include <QUrl>

// The URL of the text when it is a valid absolute URL (it has a scheme); an invalid URL
// otherwise, empty text included.
QUrl absoluteURLFromText(const QString &text);

class KSService
{
public:
    virtual ~KSService() = default;

    // The service's site address; empty in the base.
    virtual QString webUrlString() const { return {}; }
    // The link prefix in the service's own URL scheme; empty in the base.
    virtual QString urlSchemeString() const { return {}; }
    // Whether the service's own application is installed. Never detected here.
    virtual bool isAppInstaled() const { return false; }

    // urlSchemeString when the application is installed, else webUrlString.
    QString baseUrlString() const;
    // baseUrlString and the components joined as they stand, with no separator added and nothing
    // encoded; invalid when that is no valid absolute URL.
    QUrl urlWithLastComponents(const QString &components) const;
};

class KSFaceBookService : public KSService
{
public:
    QString webUrlString() const override;
    QString urlSchemeString() const override;
};

class KSTwitterService : public KSService
{
public:
    QString webUrlString() const override;
    QString urlSchemeString() const override;
};

class KSYoutubeService : public KSService
{
public:
    QString webUrlString() const override;
    QString urlSchemeString() const override;
};
