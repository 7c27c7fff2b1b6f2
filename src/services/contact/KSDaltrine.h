// What the program knows of its maker and how it reaches the maker: the support and newsletter
// addresses, the links to the website and to the maker's pages on outside services, the
// copyright notice, and support mails written through the user's mail program. Every address is
// a setting (KSServiceSettings); one that is not set opens nothing. Class operations only, main
// thread only.
#pragma once

#include <QString>
#include <QUrl>

class QWidget;

class KSDaltrine
{
public:
    KSDaltrine() = delete;

    static QString supportEmail();
    static QString subscriptionEmail();

    // 0 the Facebook page, 1 the Twitter account, 2 the YouTube channel, 3 the website; invalid
    // for any other type and for a link whose settings are missing.
    static QUrl urlWithType(int type);
    // The program's help page; invalid while its setting is missing.
    static QUrl helpURL();

    // The maker's notice with the year of the build: two lines, and a one-line form.
    static QString copyrightString();
    static QString shortCopyrightString();

    // The newsletter form at once, application-modal, whether or not it was offered before (the
    // thank-you form for a subscriber); without internet the user is told so instead.
    static void subscribe();
    // The support mail for the application's name, and for another name.
    static void support();
    static void supportWithCustomAppName(const QString &name);
    static void support_WhyIDontLikeThisApp();
    // The feedback mail: "Feedback: <application> <version> (<system>)", with the name given here
    // in its body.
    static void feedbackMailWithAppName(const QString &nameInBody);
    // Opens a new message with the address, subject and body in the user's mail program (through
    // the program's URL opener). The first text is not used. Nothing happens without an address.
    static void sendEmail(const QString &unused, const QString &address,
                          const QString &subject, const QString &body);
    // The rating question of the rating prompt (the window is not used).
    static void optionalRateFromWindow(QWidget *window);

    // The "mailto:" link of a message: address, subject and body percent-encoded one by one, so
    // that none of them can end its own part or add another ("&", "=", "?", "#" and "+" are
    // encoded along with blanks, quotes, line breaks and letters outside ASCII). Invalid without
    // an address.
    static QUrl mailURL(const QString &address, const QString &subject, const QString &body);
    // "Question about <name> <version> (<machine>; <system> <system version>; <locale>)", the
    // subject of support mails.
    static QString supportSubject(const QString &name);
};
