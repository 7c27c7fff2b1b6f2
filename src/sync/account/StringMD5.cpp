/*
 * Hashes UTF-8 bytes, cut at the first zero: "ab", a zero, "c" hashes as "ab".
 */
#include "StringMD5.h"

#include <QCryptographicHash>

QString StringMD5::MD5Digest(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
