// The ID by which a dictionary stands for an item when a tree item configures its children.
#pragma once

#include <QVariantMap>

namespace DictionaryConfigurationItemID {

inline QVariant configurationItemID(const QVariantMap &map)
{
    return map.value(QStringLiteral("id"));
}

}  // namespace DictionaryConfigurationItemID
