// The data of a support mail (subject, recipients, body) and, for the whole process, the links
// to the maker's terms of use and privacy policy. The links start as their settings and are not
// kept between runs. Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class KSSupportData
{
public:
    // The data for the application's name.
    KSSupportData();
    explicit KSSupportData(const QString &appName);

    // Subject as in the support mail (for the application's name when the name is null), the
    // support address as the one recipient, and a request to write in English.
    void createDataWithAppName(const QString &appName);

    QString subject() const { return m_subject; }
    void setSubject(const QString &subject) { m_subject = subject; }
    QStringList recipients() const { return m_recipients; }
    void setRecipients(const QStringList &recipients) { m_recipients = recipients; }
    QString messageBody() const { return m_messageBody; }
    void setMessageBody(const QString &body) { m_messageBody = body; }

    // Invalid when the link text is empty or no valid absolute URL.
    static QUrl termOfUseURL();
    static void setTermOfUseURL(const QString &text);
    static QUrl privacyPolicyURL();
    static void setPrivacyPolicy(const QString &text);

private:
    QString m_subject;
    QStringList m_recipients;
    QString m_messageBody;
};
