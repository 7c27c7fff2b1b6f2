/*
 * Converts tree items to nested dictionaries and back, and carries those dictionaries to and from
 * property-list bytes and files. An item becomes one map with its properties, its ID, its class
 * name and a list of its children in the same form. The way back either makes an item of the named
 * class or configures an existing one in place, keeping the children whose IDs match. Configuring
 * from a dictionary and configuring from another item share the step that handles children, and
 * both recurse through it. The file functions add only a choice of folder and name, for which a
 * table guarded by a mutex maps classes to save directories.
 */
#include "KSTreeItemDictionaryForm.h"

#include "DictionaryPLIST.h"
#include "model/files/KSFileManager.h"
#include "KSPropertyList.h"
#include "model/tree/KSTreeItemClassRegistry.h"
#include "KSTreeItemXML.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/KSPaths.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <variant>

namespace {

using Options = KSTreeItemDictionaryOption;

// These stand in the same map as the properties, which are stored under their own names.
const QString kChildren = QStringLiteral("children");
const QString kIDKey = QStringLiteral("id");
const QString kClassNameKey = QStringLiteral("className");

// Either the dictionary form of a child or a child item to take the content of.
using ConfigurationEntry = std::variant<QVariantMap, KSTreeItemPtr>;

// Null for an item whose class has no hooks, so each caller tests the result.
KSTreeItemConfigurationHooks *hooksOf(KSTreeItem &item)
{
    return dynamic_cast<KSTreeItemConfigurationHooks *>(&item);
}

// A map without an "id" gives an empty text, and so normally matches no present child and leads to
// a new one.
QString entryID(const ConfigurationEntry &entry)
{
    if (const auto *map = std::get_if<QVariantMap>(&entry))
        return map->value(kIDKey).toString();
    return std::get<KSTreeItemPtr>(entry)->ID();
}

// A map names its own class, with KSTreeItem as the fallback. An item is copied, so that the
// source tree and this one do not share a child.
KSTreeItemPtr itemWithEntry(const ConfigurationEntry &entry, const Options &options)
{
    if (const auto *map = std::get_if<QVariantMap>(&entry))
        return KSTreeItemDictionaryForm::itemWithDictionary(*map, KSTreeItem::staticClassInfo(), options);
    return std::get<KSTreeItemPtr>(entry)->copy();
}

// The options count for dictionaries only; configureWithItem takes none.
void configureWithEntry(KSTreeItem &item, const ConfigurationEntry &entry, const Options &options)
{
    if (const auto *map = std::get_if<QVariantMap>(&entry))
        KSTreeItemDictionaryForm::configureWithDictionary(item, *map, options);
    else
        KSTreeItemDictionaryForm::configureWithItem(item, std::get<KSTreeItemPtr>(entry).get());
}

// The children follow the entries: a child whose ID an entry carries is configured in place and
// kept, the others are made from their entries, and the list takes the entries' order.
void configureChildItems(KSTreeItem &item, const QList<ConfigurationEntry> &entries, const Options &options)
{
    const KSTreeItemList current = item.childItems();
    // No entries means no children, not "leave them alone". A missing dictionary arrives here in
    // the same way.
    if (entries.isEmpty()) {
        if (!current.isEmpty())
            item.setChildItems({});
        return;
    }
    // Same IDs in the same order: the children are configured where they are and the list is not
    // set again. A and B against entries A, B qualify; against B, A they do not.
    bool sameIDs = entries.size() == current.size();
    for (qsizetype i = 0; sameIDs && i < entries.size(); ++i)
        sameIDs = current.at(i)->ID() == entryID(entries.at(i));
    if (sameIDs) {
        for (qsizetype i = 0; i < entries.size(); ++i)
            configureWithEntry(*current.at(i), entries.at(i), options);
        return;
    }
    QHash<QString, KSTreeItemPtr> byID;
    for (const KSTreeItemPtr &child : current)
        byID.insert(child->ID(), child);
    KSTreeItemList children;
    children.reserve(entries.size());
    QSet<QString> ids;
    // With children A, B, C and entries C, A, D, the items C and A are configured and kept, D is
    // made, and the new list is C, A, D. B is left behind in byID and so drops out.
    for (const ConfigurationEntry &entry : entries) {
        // take(): a second entry with the same ID makes a new child rather than listing one twice.
        if (const KSTreeItemPtr kept = byID.take(entryID(entry))) {
            configureWithEntry(*kept, entry, options);
            children.append(kept);
            ids.insert(kept->ID());
        } else if (KSTreeItemPtr made = itemWithEntry(entry, options)) {
            // A class may limit what its children are (rows hold only rows); data from elsewhere
            // is held to that as a file is.
            if (!KSTreeItemXML::canHoldChildOfClass(item.classInfo(), made->classInfo())) {
                KSLog::log(QStringLiteral("WARNING::Skipped a child of class %1 that %2 cannot hold")
                               .arg(made->ksClassName(), item.ksClassName()));
                continue;
            }
            // Damaged or foreign data may repeat an ID among siblings; the child index finds a
            // child by its ID, so the repeat gets a fresh one rather than hiding its sibling.
            if (ids.contains(made->ID())) {
                KSLog::log(QStringLiteral("WARNING::Gave a fresh ID to a child that repeats its sibling's ID %1")
                               .arg(made->ID()));
                // Has to happen before setChildItems(), which gets the finished list with its IDs
                // settled.
                made->setID(newUUIDString());
            }
            children.append(made);
            ids.insert(made->ID());
        }
    }
    item.setChildItems(children);
}

// Only maps and items are entries; anything else in a list of children is skipped.
QList<ConfigurationEntry> entriesOf(const QVariant &children)
{
    QList<ConfigurationEntry> entries;
    // A dictionary whose "children" is absent or of another type yields no entries, and
    // configureChildItems then removes the children the item has.
    if (children.typeId() != QMetaType::QVariantList)
        return entries;
    for (const QVariant &child : children.toList()) {
        if (child.typeId() == QMetaType::QVariantMap)
            entries.append(child.toMap());
    }
    return entries;
}

// The shape of the dictionary form: an "id" and a "className" text and a list of children of
// the same shape.
bool isTreeDictionary(const QVariant &value)
{
    // One malformed descendant refuses the whole tree, unlike entriesOf, which skips it.
    // Properties are not looked at, and a class name only has to be a text. The recursion is
    // bounded because decode passes in only what the property-list reader accepted within its
    // nesting limit.
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = value.toMap();
    const QVariant children = map.value(kChildren);
    if (map.value(kIDKey).typeId() != QMetaType::QString || map.value(kClassNameKey).typeId() != QMetaType::QString
        || children.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = children.toList();
    // An empty list passes, which ends the recursion at the leaves.
    return std::all_of(list.cbegin(), list.cend(), isTreeDictionary);
}

// The common entry for bytes. Empty data is turned down without a word, while data that cannot be
// parsed or has the wrong shape is logged with the reason.
std::optional<QVariantMap> decode(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    QString error;
    const std::optional<QVariant> value = KSPropertyList::propertyListWithData(data, &error);
    if (!value || !isTreeDictionary(*value)) {
        KSLog::log(QStringLiteral("WARNING::Refused data that is not a tree: %1")
                       .arg(value ? QStringLiteral("not a tree dictionary") : error));
        return std::nullopt;
    }
    return value->toMap();
}

// Types other than 0 and 1 have no name and give an empty text.
QString baseNameForType(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral("SANDBOX_ITEM");
    case 1:
        return QStringLiteral("LAST_LOADED_ITEM");
    default:
        return {};
    }
}

}  // namespace

// The order of the inserts decides who wins when names coincide: a property may replace "children"
// or "id", the hooks may replace either, and the class name goes in last so that nothing displaces
// it.
QVariantMap KSTreeItemDictionaryForm::toDictionary(const KSTreeItem &item)
{
    QVariantMap map;
    QVariantList children;
    for (const KSTreeItemPtr &child : item.fastEnumerator())
        children.append(toDictionary(*child));
    map.insert(kChildren, children);
    map.insert(kIDKey, item.ID());
    for (const KSTreeItemPropertyKey *key : item.classInfo().keys()) {
        // An invalid value is left out rather than stored, since a property list cannot hold it.
        // On the way back a missing key leaves the property as it is.
        const QVariant value = key->read(item);
        if (!value.isValid())
            continue;
        // A held item is stored as a dictionary of its own, whose class name is how
        // configureWithDictionary recognises it. An empty property is left out.
        if (key->isTreeItem()) {
            if (const KSTreeItemPtr held = value.value<KSTreeItemPtr>())
                map.insert(key->name, toDictionary(*held));
        } else {
            map.insert(key->name, value);
        }
    }
    if (const auto *hooks = dynamic_cast<const KSTreeItemConfigurationHooks *>(&item))
        hooks->addDictionaryEntries(map);
    map.insert(kClassNameKey, item.ksClassName());
    return map;
}

// Works in a fixed order: defaults if there is no dictionary, then the properties, the ID, the
// children, and last the entries that the hooks read for themselves. Children and held items pass
// through the same function with the same options.
void KSTreeItemDictionaryForm::configureWithDictionary(KSTreeItem &item, const std::optional<QVariantMap> &dictionary,
                                                       const Options &options)
{
    item.beginLoading();
    if (!dictionary && options.shouldUseDefaultValues) {
        // A fresh item of the class holds the class defaults.
        const KSTreeItemPtr defaults = item.createObject();
        for (const KSTreeItemPropertyKey *key : item.classInfo().keys()) {
            const QVariant value = key->read(*defaults);
            const KSTreeItemPtr held = key->isTreeItem() ? value.value<KSTreeItemPtr>() : nullptr;
            // A held item is copied, so the property does not share the one belonging to the
            // temporary default item.
            item.setValueForKey(held ? QVariant::fromValue(held->copy()) : value, key->name);
        }
    }
    KSTreeItemConfigurationHooks *hooks = hooksOf(item);
    if (hooks)
        hooks->treeItemWillConfigure();
    if (dictionary && options.shouldUseStandardPropertiesConfiguration) {
        for (const KSTreeItemPropertyKey *key : item.classInfo().keys()) {
            const QVariant value = dictionary->value(key->name);
            // A dictionary may be partial: a property it does not mention keeps its value.
            if (!value.isValid())
                continue;
            const QVariant current = key->read(item);
            // Only a map with a class name is taken for an item. An item already held is
            // configured in place, so whoever refers to it still refers to the right one;
            // otherwise a new item is made from the map.
            if (key->isTreeItem() && value.typeId() == QMetaType::QVariantMap
                && value.toMap().contains(kClassNameKey)) {
                if (const KSTreeItemPtr held = current.value<KSTreeItemPtr>())
                    configureWithDictionary(*held, value.toMap(), options);
                else
                    item.setValueForKey(QVariant::fromValue(itemWithDictionary(value.toMap(),
                                                                               KSTreeItem::staticClassInfo(), options)),
                                        key->name);
            } else if (value != current) {
                item.setValueForKey(value, key->name);  // the typed setter refuses a wrong kind
            }
        }
    }
    // Without the option, or when the "id" is not a text, the item keeps the ID it has.
    if (dictionary && options.shouldUpdateID && dictionary->value(kIDKey).typeId() == QMetaType::QString)
        item.setID(dictionary->value(kIDKey).toString());
    item.setNeedsReloading(false);
    configureChildItems(item, dictionary ? entriesOf(dictionary->value(kChildren)) : QList<ConfigurationEntry>(),
                        options);
    // The counterpart of addDictionaryEntries. It runs once properties, ID and children are in
    // place, so a class can rely on them, and still before loading ends.
    if (hooks && dictionary)
        hooks->configureFromEntries(*dictionary);
    // Loading ends before the last hook, so treeItemDidConfigure() meets an item that is no longer
    // loading.
    item.endLoading();
    if (hooks)
        hooks->treeItemDidConfigure();
}

// No dictionary gives a null item, which the functions below that read files and bundles pass on
// to their callers. Otherwise the "className" entry chooses the class, and `fallback` goes along
// to the registry.
KSTreeItemPtr KSTreeItemDictionaryForm::itemWithDictionary(const std::optional<QVariantMap> &dictionary,
                                                           const KSTreeItemClassInfo &fallback, const Options &options)
{
    if (!dictionary)
        return {};
    const KSTreeItemPtr item =
        KSTreeItemClassRegistry::instance().createItem(dictionary->value(kClassNameKey).toString(), fallback);
    configureWithDictionary(*item, dictionary, options);
    return item;
}

// Makes the item like the source without going through a dictionary. Without a source it takes the
// path of a missing dictionary, which among other things removes the children.
void KSTreeItemDictionaryForm::configureWithItem(KSTreeItem &item, const KSTreeItem *source)
{
    if (!source) {
        KSLog::log(QStringLiteral("WARNING::TODO %1").arg(QStringLiteral("-[KSTreeItem configureWithItem:]")));
        configureWithDictionary(item, std::nullopt);
        return;
    }
    KSTreeItemConfigurationHooks *hooks = hooksOf(item);
    if (hooks)
        hooks->treeItemWillConfigure();
    item.beginLoading();
    for (const KSTreeItemPropertyKey *key : item.classInfo().keys()) {
        // The two items may be of different classes; only properties that both know are carried
        // over.
        if (!source->classInfo().keyNamed(key->name))
            continue;
        const QVariant value = source->valueForKey(key->name);
        if (!value.isValid())
            continue;
        // An item already held is configured in place, even from an empty source value, which then
        // takes the branch without a source above. If nothing is held, the source's item is copied
        // so that each tree has its own.
        if (key->isTreeItem()) {
            const KSTreeItemPtr sourceValue = value.value<KSTreeItemPtr>();
            if (const KSTreeItemPtr held = key->read(item).value<KSTreeItemPtr>())
                configureWithItem(*held, sourceValue.get());
            else if (sourceValue)
                item.setValueForKey(QVariant::fromValue(sourceValue->copy()), key->name);
        } else if (value != key->read(item)) {
            item.setValueForKey(value, key->name);
        }
    }
    // The ID is taken unconditionally here, whereas configureWithDictionary leaves that to an
    // option.
    item.setID(source->ID());
    // The entries are the source's own children. configureChildItems only reads them: a child with
    // the same ID is configured from its entry, and the rest are added as copies.
    QList<ConfigurationEntry> entries;
    for (const KSTreeItemPtr &child : source->fastEnumerator())
        entries.append(child);
    configureChildItems(item, entries, Options::standard());
    item.setChildIdsArray(source->childIdsArray());
    item.endLoading();
    if (hooks)
        hooks->treeItemDidConfigure();
}

// Empty data means failure, with the reason in the log only; callers have to test for it.
QByteArray KSTreeItemDictionaryForm::toData(const KSTreeItem &item)
{
    QString error;
    const QByteArray data = KSPropertyList::dataWithPropertyList(toDictionary(item), &error);
    if (data.isEmpty())
        KSLog::log(QStringLiteral("ERROR::Cannot write the tree %1 as data: %2").arg(item.ID(), error));
    return data;
}

// Null when the data is refused. `fallback` concerns the root alone, as children made from maps
// fall back to KSTreeItem.
KSTreeItemPtr KSTreeItemDictionaryForm::itemWithData(const QByteArray &data, const KSTreeItemClassInfo &fallback)
{
    const std::optional<QVariantMap> dictionary = decode(data);
    return dictionary ? itemWithDictionary(dictionary, fallback) : nullptr;
}

bool KSTreeItemDictionaryForm::configureWithData(KSTreeItem &item, const QByteArray &data)
{
    // Decoded before anything is changed, so refused data leaves the item as it was.
    const std::optional<QVariantMap> dictionary = decode(data);
    if (!dictionary)
        return false;
    // With the old children gone there is nothing to match by ID, so every child is made anew from
    // the data, unlike in a plain configureWithDictionary.
    item.deleteAllChildren();
    configureWithDictionary(item, dictionary);
    return true;
}

// Decodes the entire tree to read one entry, so it costs about as much as loading the dictionary.
// KSNotFound stands for refused data, a missing entry and one that is not a number; a text such as
// "12" still counts as a number.
qint64 KSTreeItemDictionaryForm::dataVersionNumber(const QByteArray &data)
{
    const std::optional<QVariantMap> dictionary = decode(data);
    bool isNumber = false;
    const qint64 version = dictionary ? dictionary->value(QStringLiteral("versionNumber")).toLongLong(&isNumber) : 0;
    return isNumber ? version : KSNotFound;
}

namespace {

// The mutex guards byClass and must be held for every access to it.
struct SaveDirectories
{
    QMutex mutex;
    QHash<const KSTreeItemClassInfo *, int> byClass;  // Not owned: class infos live for the process.
};

// Created on first use, so a class may register its directory during static initialisation,
// whatever order the files are initialised in.
SaveDirectories &saveDirectories()
{
    static SaveDirectories directories;
    return directories;
}

}  // namespace

// The nearest class with an entry decides: a directory set for a class also holds for its
// subclasses until one of them has its own. If nothing is set up to the root, it is the documents
// folder.
int KSTreeItemDictionaryForm::saveSearchPathDirectory(const KSTreeItemClassInfo &info)
{
    SaveDirectories &directories = saveDirectories();
    // Held over the whole walk, so the answer comes from a single state of the table.
    QMutexLocker locker(&directories.mutex);
    for (const KSTreeItemClassInfo *klass = &info; klass; klass = klass->superclass()) {
        const auto found = directories.byClass.constFind(klass);
        if (found != directories.byClass.cend())
            return *found;
    }
    return KSSaveSearchPathDocuments;
}

// Replaces an earlier entry for the same class. Files already saved are not moved, so a later
// change makes the functions below look for them in the new folder.
void KSTreeItemDictionaryForm::setSaveSearchPathDirectory(const KSTreeItemClassInfo &info, int directory)
{
    SaveDirectories &directories = saveDirectories();
    QMutexLocker locker(&directories.mutex);
    directories.byClass.insert(&info, directory);
}

// A directory value other than these two gives an empty path.
QString KSTreeItemDictionaryForm::savePathForClass(const KSTreeItemClassInfo &info)
{
    switch (saveSearchPathDirectory(info)) {
    case KSSaveSearchPathDocuments:
        return KSFileManager::documentsFolder();
    case KSSaveSearchPathCaches:
        return KSPaths::cachesPath();
    default:
        return {};
    }
}

// The class of the root decides, so an item deep in a tree gets the folder of the tree it belongs
// to. saveToFile, by contrast, goes by the item's own class.
QString KSTreeItemDictionaryForm::savePath(const KSTreeItem &item)
{
    return savePathForClass(item.rootItem()->classInfo());
}

bool KSTreeItemDictionaryForm::saveToFilePath(const KSTreeItem &item, const QString &name, const QString &folder)
{
    return DictionaryPLIST::saveToPLISTFileSavePath(toDictionary(item), name, folder);
}

// If no dictionary comes back, the item is not left untouched: configureWithDictionary then
// removes its children.
void KSTreeItemDictionaryForm::configureWithFilePath(KSTreeItem &item, const QString &name, const QString &folder)
{
    configureWithDictionary(item, DictionaryPLIST::dictionaryWithPLISTFileSavePath(name, folder));
}

KSTreeItemPtr KSTreeItemDictionaryForm::itemWithFileNamePath(const QString &name, const QString &folder,
                                                             const KSTreeItemClassInfo &fallback)
{
    return itemWithDictionary(DictionaryPLIST::dictionaryWithPLISTFileSavePath(name, folder), fallback);
}

bool KSTreeItemDictionaryForm::plistExistsInFolder(const QString &name, const QString &folder)
{
    return QFile::exists(DictionaryPLIST::plistPath(folder, name));
}

// Finds the folder by the item's own class, as configureWithFile does, so the two meet at the same
// file for items of one class.
bool KSTreeItemDictionaryForm::saveToFile(const KSTreeItem &item, const QString &name)
{
    return saveToFilePath(item, name, savePathForClass(item.classInfo()));
}

void KSTreeItemDictionaryForm::configureWithFile(KSTreeItem &item, const QString &name)
{
    configureWithFilePath(item, name, savePathForClass(item.classInfo()));
}

// The class of the stored item is unknown until its file is read, so the folder comes from
// `fallback`. It has to be a class with the same save directory as the item that was saved.
KSTreeItemPtr KSTreeItemDictionaryForm::itemWithFileName(const QString &name, const KSTreeItemClassInfo &fallback)
{
    return itemWithFileNamePath(name, savePathForClass(fallback), fallback);
}

// `info` has to lead to the folder the file was saved in, so pass the class of the saved item or
// one that shares its directory.
bool KSTreeItemDictionaryForm::plistExists(const QString &name, const KSTreeItemClassInfo &info)
{
    return plistExistsInFolder(name, savePathForClass(info));
}

// Bundled lists are found by name alone; the save directories play no part.
KSTreeItemPtr KSTreeItemDictionaryForm::bundledItem(const QString &name,
                                                    const KSTreeItemClassInfo &fallback)
{
    return itemWithDictionary(DictionaryPLIST::bundlePlistDictionary(name), fallback);
}

KSTreeItemPtr KSTreeItemDictionaryForm::itemWithBundleFileName(const QString &bundle, const QString &name,
                                                               const KSTreeItemClassInfo &fallback)
{
    return itemWithDictionary(DictionaryPLIST::bundleDictionary(bundle, name), fallback);
}

// Up to firstVersionIndex the name stands bare and the suffix is dropped as well. Above it, type 0
// with version 7 and the suffix "_a" gives "SANDBOX_ITEM_v_7_a".
QString KSTreeItemDictionaryForm::formFileName(int type, const QString &suffix, qint64 version)
{
    const QString name = baseNameForType(type);
    if (version <= firstVersionIndex)
        return name;
    return name + QStringLiteral("_v_") + QString::number(version) + suffix;
}

// These files lie in the documents folder whatever directory is set for the item's class.
QString KSTreeItemDictionaryForm::formFilePath(int type, const QString &suffix, qint64 version)
{
    return DictionaryPLIST::plistPath(KSFileManager::documentsFolder(),
                                      formFileName(type, suffix, version));
}

// Builds the path through formFilePath, so the check and the callers of that function agree on the
// file.
bool KSTreeItemDictionaryForm::fileExists(int type, const QString &suffix, qint64 version)
{
    return QFile::exists(formFilePath(type, suffix, version));
}
