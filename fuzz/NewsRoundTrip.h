// The news round trip that the fuzz target `news` drives and the services tests replay over its
// corpus: reply bytes are parsed, merged into a list, written in the stored form as a property
// list, read back and merged as the stored list; the stored form must be writable and come back
// unchanged. Answers the first thing that went wrong, or nothing.
#pragma once

#include "model/xml/KSPropertyList.h"
#include "services/news/KSNewsCenterData.h"
#include "services/news/KSNewsCenterNetworkManager.h"

#include <QDateTime>

#include <optional>

inline std::optional<QString> newsRoundTripFailure(const QByteArray &replyBytes)
{
    const std::optional<QVariantMap> reply = KSNewsCenterNetworkManager::replyFromData(replyBytes);
    if (!reply)
        return std::nullopt;
    const auto clock = [] { return QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::LocalTime); };
    KSNewsCenterData fetched(std::nullopt, true, clock);
    fetched.addNewsData(*reply);
    fetched.addNewsData(*reply);  // a second reply merges into a list that is not empty
    const QVariantMap stored = fetched.toDictionary();

    QString error;
    const QByteArray list = KSPropertyList::dataWithPropertyList(stored, &error);
    if (list.isEmpty())
        return QStringLiteral("the stored form cannot be written: ") + error;
    const std::optional<QVariant> read = KSPropertyList::propertyListWithData(list, &error);
    if (!read || read->toMap() != stored)
        return QStringLiteral("the stored form does not read back: ") + error;
    const KSNewsCenterData loaded(read->toMap(), true, clock);
    if (loaded.toDictionary() != stored)
        return QStringLiteral("the stored list does not load as it was stored");
    return std::nullopt;
}
