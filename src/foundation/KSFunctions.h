// The kit's free functions: nil-safe comparisons of strings, paths and dates, new IDs, file-name
// cleaning, the text form of property values and dates, and small environment conveniences.
// A null QString stands for the absent string ("nil"); an invalid QDateTime for the absent date.
#pragma once

#include <QDateTime>
#include <QString>

// A new random UUID, upper-case, 36 characters in groups 8-4-4-4-12.
QString newUUIDString();

// Equality in which a null and an empty string are the same. Case-sensitive comparison treats
// canonically equivalent composed and decomposed forms as equal.
bool stringsAreEqual(const QString &a, const QString &b, bool caseSensitive = true);

QString stringOrEmpty(const QString &string);

// Null stays null; otherwise a "/" in front unless there is one ("" gives "/").
QString pathWithLeadingSlash(const QString &path);

// False when either is null; otherwise exact equality after pathWithLeadingSlash.
bool pathsAreEqual(const QString &a, const QString &b);

// True for two absent dates or the same instant (milliseconds count).
bool datesAreEqual(const QDateTime &a, const QDateTime &b);
