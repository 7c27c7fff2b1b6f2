/*
 * Stateless helpers that settle how absent strings, paths and dates compare, and make new IDs;
 * path equality rests on the leading-slash rule.
 */
#include "KSFunctions.h"

#include <QUuid>

QString newUUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool stringsAreEqual(const QString &a, const QString &b, bool caseSensitive)
{
    if (a.isNull() && b.isNull())
        return true;
    if (a.isEmpty() && b.isEmpty())
        return true;
    if (a.isNull() || b.isNull())
        return false;
    if (a == b)
        return true;
    // Form C composes first, so "e" followed by U+0301 equals U+00E9; identical strings have
    // already returned above without this work.
    const QString normalA = a.normalized(QString::NormalizationForm_C);
    const QString normalB = b.normalized(QString::NormalizationForm_C);
    return QString::compare(normalA, normalB, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

QString stringOrEmpty(const QString &string)
{
    return string.isNull() ? QStringLiteral("") : string;
}

QString pathWithLeadingSlash(const QString &path)
{
    if (path.isNull())
        return {};
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return QLatin1Char('/') + path;
}

bool pathsAreEqual(const QString &a, const QString &b)
{
    if (a.isNull() || b.isNull())
        return false;
    // "a/b" matches "/a/b", and "" matches "/"; case and a trailing slash still make a difference.
    return pathWithLeadingSlash(a) == pathWithLeadingSlash(b);
}

bool datesAreEqual(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid() && !b.isValid())
        return true;
    if (!a.isValid() || !b.isValid())
        return false;
    // Instants are compared, not clock readings: 12:00 UTC equals 14:00 at UTC+2.
    return a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch();
}
