/*
 * Reads map values by their stored type and answers a mismatch with a fallback value; the URL read
 * builds on the string read.
 */
#include "DictionaryValidation.h"

#include "foundation/core/KSTypes.h"
#include "foundation/text/StringPlus.h"

QString DictionaryValidation::validStringForKey(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // The stored type must be a string: the number 5 gives "", where toString alone would give
    // "5".
    return value.metaType().id() == QMetaType::QString ? value.toString() : QStringLiteral("");
}

qsizetype DictionaryValidation::validIntegerForKey(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.metaType().id() == QMetaType::QString)
        return qsizetype(StringPlus::integerValue(value.toString()));
    if (isNumberMetaType(value.metaType()))
        return qsizetype(integerValueOfNumber(value));
    return KSNotFound;
}

QUrl DictionaryValidation::validURLForKey(const QVariantMap &map, const QString &key)
{
    const QString text = validStringForKey(map, key);
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://")))
        return {};
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}
