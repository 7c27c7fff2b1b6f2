// What a tree-item class is made of, computed once per class: its name (as written in files),
// its factory and its ordered persistent keys (the superclass's keys first). The keys drive
// copying, comparing, self-observation, the dictionary and XML forms and the merge.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <type_traits>

class KSTreeItem;
using KSTreeItemPtr = std::shared_ptr<KSTreeItem>;

// The declared kind of a persistent value; readers check a loaded value against it.
enum class KSValueKind { Bool, Integer, Double, String, Date, List, Data, TreeItem };

// One persistent key: its name, its kind and the class's own accessors for it. write is the
// key's one setter (the typed setter of the class, which raises the change reports); it is only
// called with a value that accepts() let through.
struct KSTreeItemPropertyKey
{
    QString name;
    KSValueKind kind;
    QVariant (*read)(const KSTreeItem &item);
    void (*write)(KSTreeItem &item, const QVariant &value);
    bool (*accepts)(const QVariant &value);

    bool isTreeItem() const { return kind == KSValueKind::TreeItem; }

    // A key bound to Class's getter and setter for a value of type T, for example
    //   KSTreeItemPropertyKey::make<KSTreeItemWithTitle, QString,
    //                               &KSTreeItemWithTitle::title, &KSTreeItemWithTitle::setTitle>(u"title"_s)
    template<typename Class, typename T, auto Getter, auto Setter>
    static KSTreeItemPropertyKey make(const QString &name);

    template<typename T> static QVariant toVariant(const T &value);
    template<typename T> static T fromVariant(const QVariant &value);
    template<typename T> static bool variantHolds(const QVariant &value);
    template<typename T> static constexpr KSValueKind kindOf();
};

class KSTreeItemClassInfo
{
public:
    using Factory = KSTreeItemPtr (*)();
    using KeyList = QList<const KSTreeItemPropertyKey *>;

    // superclass is null for KSTreeItem alone.
    KSTreeItemClassInfo(const QString &className, const KSTreeItemClassInfo *superclass, const KeyList &ownKeys,
                        Factory factory);

    // The usual definition inside Class::staticClassInfo():
    //   static const auto info = KSTreeItemClassInfo::forClass<Class, Base>(u"Class"_s, {&key, ...});
    template<typename Class, typename Base>
    static KSTreeItemClassInfo forClass(const QString &className, const KeyList &ownKeys = {});

    const QString &className() const { return m_className; }
    const KSTreeItemClassInfo *superclass() const { return m_superclass; }
    bool inheritsFrom(const KSTreeItemClassInfo &other) const;
    KSTreeItemPtr createObject() const { return m_factory(); }

    const KeyList &keys() const { return m_keys; }
    // The key names in order: the same list object on every call.
    const QStringList &propertyKeysToSyncArray() const { return m_keyNames; }
    qsizetype propertyKeysCount() const { return m_keys.size(); }
    const KeyList &treeItemKeys() const { return m_treeItemKeys; }
    // Null for a name that is not a persistent key of the class.
    const KSTreeItemPropertyKey *keyNamed(const QString &name) const { return m_keysByName.value(name); }
    // Calls back with each persistent key that the class declares itself (its superclass's left
    // out), in order, and the name of its value kind ("String", "TreeItem", ...) as attributes.
    void forInPropertyList(const std::function<void(const QString &name, const QString &attributes)> &callback) const;

private:
    QString m_className;
    const KSTreeItemClassInfo *m_superclass; // Not owned (class infos live for the process).
    Factory m_factory;
    KeyList m_keys;                          // Not owned: static key descriptions.
    QStringList m_keyNames;
    KeyList m_treeItemKeys;
    QHash<QString, const KSTreeItemPropertyKey *> m_keysByName;
};

// ---- templates ---------------------------------------------------------------------------------

template<typename T> struct KSIsSharedPtr : std::false_type {};
template<typename T> struct KSIsSharedPtr<std::shared_ptr<T>> : std::true_type { using element = T; };

template<typename T>
constexpr KSValueKind KSTreeItemPropertyKey::kindOf()
{
    if constexpr (std::is_same_v<T, bool>)
        return KSValueKind::Bool;
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return KSValueKind::Integer;
    else if constexpr (std::is_floating_point_v<T>)
        return KSValueKind::Double;
    else if constexpr (std::is_same_v<T, QString>)
        return KSValueKind::String;
    else if constexpr (std::is_same_v<T, QDateTime>)
        return KSValueKind::Date;
    else if constexpr (std::is_same_v<T, QVariantList> || std::is_same_v<T, QStringList>)
        return KSValueKind::List;
    else if constexpr (std::is_same_v<T, QByteArray>)
        return KSValueKind::Data;
    else {
        static_assert(KSIsSharedPtr<T>::value, "unsupported persistent value type");
        return KSValueKind::TreeItem;
    }
}

template<typename T>
QVariant KSTreeItemPropertyKey::toVariant(const T &value)
{
    if constexpr (KSIsSharedPtr<T>::value)
        return value ? QVariant::fromValue(KSTreeItemPtr(value)) : QVariant();
    else if constexpr (std::is_enum_v<T>)
        return QVariant::fromValue(qint64(value));
    else if constexpr (std::is_same_v<T, QString>)
        return value.isNull() ? QVariant() : QVariant(value);
    else if constexpr (std::is_same_v<T, QDateTime>)
        return value.isValid() ? QVariant(value) : QVariant();
    else
        return QVariant::fromValue(value);
}

template<typename T>
T KSTreeItemPropertyKey::fromVariant(const QVariant &value)
{
    if constexpr (KSIsSharedPtr<T>::value)
        return std::dynamic_pointer_cast<typename KSIsSharedPtr<T>::element>(value.value<KSTreeItemPtr>());
    else if constexpr (std::is_enum_v<T>)
        return T(value.toLongLong());
    else
        return value.value<T>();
}

// Scalars take any number (stored forms keep flags and integers as numbers); everything else
// must hold its own type. An absent value is accepted only where the type can be absent.
template<typename T>
bool KSTreeItemPropertyKey::variantHolds(const QVariant &value)
{
    const int type = value.metaType().id();
    const bool isNumber = type == QMetaType::Bool || type == QMetaType::Int || type == QMetaType::UInt
        || type == QMetaType::LongLong || type == QMetaType::ULongLong || type == QMetaType::Double
        || type == QMetaType::Long || type == QMetaType::ULong || type == QMetaType::Float
        || type == QMetaType::Short || type == QMetaType::UShort;
    if constexpr (kindOf<T>() == KSValueKind::Bool || kindOf<T>() == KSValueKind::Integer
                  || kindOf<T>() == KSValueKind::Double) {
        return isNumber;
    } else if constexpr (KSIsSharedPtr<T>::value) {
        if (!value.isValid())
            return true;
        if (type != qMetaTypeId<KSTreeItemPtr>())
            return false;
        const KSTreeItemPtr item = value.value<KSTreeItemPtr>();
        return !item || std::dynamic_pointer_cast<typename KSIsSharedPtr<T>::element>(item);
    } else {
        if (!value.isValid())
            return true;
        if constexpr (std::is_same_v<T, QStringList> || std::is_same_v<T, QVariantList>)
            return type == QMetaType::QStringList || type == QMetaType::QVariantList;
        else
            return type == QMetaType::fromType<T>().id();
    }
}

template<typename Class, typename T, auto Getter, auto Setter>
KSTreeItemPropertyKey KSTreeItemPropertyKey::make(const QString &name)
{
    return KSTreeItemPropertyKey{
        name,
        kindOf<T>(),
        [](const KSTreeItem &item) { return toVariant<T>((static_cast<const Class &>(item).*Getter)()); },
        [](KSTreeItem &item, const QVariant &value) { (static_cast<Class &>(item).*Setter)(fromVariant<T>(value)); },
        &variantHolds<T>,
    };
}

template<typename Class, typename Base>
KSTreeItemClassInfo KSTreeItemClassInfo::forClass(const QString &className, const KeyList &ownKeys)
{
    return KSTreeItemClassInfo(className, &Base::staticClassInfo(), ownKeys,
                               []() -> KSTreeItemPtr { return Class::template create<Class>(); });
}
