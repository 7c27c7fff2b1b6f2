// Typed reads from a QVariantMap that tolerate missing and mistyped values.
#pragma once

#include <QUrl>
#include <QVariantMap>

namespace DictionaryValidation {

// The value when it is a string; "" otherwise.
QString validStringForKey(const QVariantMap &map, const QString &key);
// The integer value of a number or of a string's leading integer; KSNotFound otherwise.
qsizetype validIntegerForKey(const QVariantMap &map, const QString &key);
// A well-formed "http://" or "https://" address; an empty URL otherwise.
QUrl validURLForKey(const QVariantMap &map, const QString &key);

}  // namespace DictionaryValidation
