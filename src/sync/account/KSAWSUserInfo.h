// What a sign-in, sign-up, password restore or password change is made from: the account's
// e-mail and the digest of its password (the password itself is never kept), with the sign-up's
// name and newsletter choice. The setters normalise what the user typed.
#pragma once

#include <QString>

class KSAWSUserInfo
{
public:
    // The e-mail and the password as typed; a null password leaves the digest empty.
    static KSAWSUserInfo uiWithEmail(const QString &email, const QString &password);

    // Line feeds removed everywhere, line breaks trimmed from both ends (blanks stay), and the
    // result cut to 254 UTF-16 units without splitting a surrogate pair.
    static QString removeNewLinesAndCut(const QString &text);

    QString email() const { return m_email; }
    // Lower-cased, then normalised.
    void setEmail(const QString &email);

    QString pswdHash() const { return m_pswdHash; }
    // Keeps only the digest of the normalised password; a null password clears it.
    void setPassword(const QString &password);
    // A digest, kept as it is.
    void setPswdHash(const QString &pswdHash) { m_pswdHash = pswdHash; }

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = removeNewLinesAndCut(name); }

    quint64 age() const { return m_age; }
    void setAge(quint64 age) { m_age = age; }
    quint64 gender() const { return m_gender; }
    void setGender(quint64 gender) { m_gender = gender; }

    QString country() const { return m_country; }
    void setCountry(const QString &country) { m_country = removeNewLinesAndCut(country); }

    // Whether the user takes the newsletter; the sign-up sends the name only then.
    bool subscribe() const { return m_subscribe; }
    void setSubscribe(bool subscribe) { m_subscribe = subscribe; }
    bool proVersion() const { return m_proVersion; }
    void setProVersion(bool proVersion) { m_proVersion = proVersion; }

private:
    QString m_email;
    QString m_pswdHash;
    QString m_name;
    quint64 m_age = 0;
    quint64 m_gender = 0;
    QString m_country;
    bool m_subscribe = true;
    bool m_proVersion = false;
};
