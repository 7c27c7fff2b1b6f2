/*
 * Cleans typed account fields before they are stored; the password goes through the same cleaning
 * and leaves only its digest behind.
 */
#include "KSAWSUserInfo.h"

#include "StringMD5.h"

namespace {

constexpr qsizetype kMaximumLength = 254;

bool isLineBreak(QChar character)
{
    const char16_t unit = character.unicode();
    return (unit >= 0x000A && unit <= 0x000D) || unit == 0x0085 || unit == 0x2028 || unit == 0x2029;
}

}  // namespace

KSAWSUserInfo KSAWSUserInfo::uiWithEmail(const QString &email, const QString &password)
{
    KSAWSUserInfo userInfo;
    userInfo.setEmail(email);
    userInfo.setPassword(password);
    return userInfo;
}

QString KSAWSUserInfo::removeNewLinesAndCut(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString result = text;
    result.remove(QLatin1Char('\n'));
    qsizetype begin = 0;
    qsizetype end = result.size();
    while (begin < end && isLineBreak(result.at(begin)))
        ++begin;
    while (end > begin && isLineBreak(result.at(end - 1)))
        --end;
    result = result.mid(begin, end - begin);
    if (result.size() > kMaximumLength) {
        // The cut comes after the trimming, so breaks at the ends use up none of the limit: 2
        // breaks and 254 letters keep all 254.
        result.truncate(kMaximumLength);
        // Half a character is no text: the server would store a broken address or name.
        if (result.back().isHighSurrogate())
            result.chop(1);
    }
    return result;
}

void KSAWSUserInfo::setEmail(const QString &email)
{
    // Lower-casing comes first because it can lengthen a text, and the limit must hold for what is
    // stored.
    m_email = removeNewLinesAndCut(email.toLower());
}

void KSAWSUserInfo::setPassword(const QString &password)
{
    // An empty password that is not null still gets a digest.
    m_pswdHash = password.isNull() ? QString() : StringMD5::MD5Digest(removeNewLinesAndCut(password));
}
