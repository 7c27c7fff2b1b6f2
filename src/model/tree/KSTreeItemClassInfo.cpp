/*
 * Flattens a class's keys once, in the constructor, into an ordered list, a name list, a hash by
 * name and the tree-typed subset, so that later lookups need no climb through the superclasses.
 * Only inheritsFrom() still follows those links.
 */
#include "KSTreeItemClassInfo.h"

KSTreeItemClassInfo::KSTreeItemClassInfo(const QString &className, const KSTreeItemClassInfo *superclass,
                                         const KeyList &ownKeys, Factory factory)
    : m_className(className)
    , m_superclass(superclass)
    , m_factory(factory)
{
    // Inherited keys must stay in front: forInPropertyList() skips them by count alone.
    if (superclass)
        m_keys = superclass->keys();
    m_keys += ownKeys;
    for (const KSTreeItemPropertyKey *key : std::as_const(m_keys)) {
        m_keyNames << key->name;
        m_keysByName.insert(key->name, key);
        if (key->isTreeItem())
            m_treeItemKeys << key;
    }
}

bool KSTreeItemClassInfo::inheritsFrom(const KSTreeItemClassInfo &other) const
{
    for (const KSTreeItemClassInfo *info = this; info; info = info->m_superclass) {
        if (info == &other)
            return true;
    }
    return false;
}

void KSTreeItemClassInfo::forInPropertyList(
    const std::function<void(const QString &name, const QString &attributes)> &callback) const
{
    // Indexed by the number of the KSValueKind, so the order must match the enum: TreeItem is 7
    // and picks the eighth name.
    static const QString kindNames[] = {
        QStringLiteral("Bool"), QStringLiteral("Integer"), QStringLiteral("Double"), QStringLiteral("String"),
        QStringLiteral("Date"), QStringLiteral("List"),    QStringLiteral("Data"),   QStringLiteral("TreeItem"),
    };
    // With 3 inherited keys out of 5, the loop reports indexes 3 and 4.
    const qsizetype inherited = m_superclass ? m_superclass->propertyKeysCount() : 0;
    for (qsizetype i = inherited; i < m_keys.size(); ++i)
        callback(m_keys.at(i)->name, kindNames[int(m_keys.at(i)->kind)]);
}
