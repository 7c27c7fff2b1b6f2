// The dictionary form of a tree (nested maps of property-list values: "id", "className", the
// persistent values and "children"), the data form built on it for the clipboard, and the
// property-list file form; and configuring existing items in place from a map or another item,
// children reconciled by ID so that the children that stay keep their objects.
//
// The data form is the UTF-8 XML property list (KSPropertyList) of the dictionary form: stable,
// readable, and decoded strictly, because the clipboard is written by any program. Only
// property-list kinds pass, within a bounded depth and size; a "className" can only pick a class
// of KSTreeItemClassRegistry; every value goes through its key's typed setter, which refuses a
// value of the wrong kind.
#pragma once

#include "model/tree/KSTreeItem.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

struct KSTreeItemDictionaryOption
{
    QString optionName = standardName();
    bool shouldUseStandardPropertiesConfiguration = true;  // take the persistent values from the map
    bool shouldUseStandardChildrenConfiguration = true;    // carried; nothing reads it
    bool shouldRemoveChildrenBeforeConfiguring = true;     // carried; nothing reads it
    bool shouldUseDefaultValues = true;                    // no map: back to the class defaults
    bool shouldUpdateID = true;                            // take the "id" entry

    static QString standardName() { return QStringLiteral("standard"); }
    static KSTreeItemDictionaryOption standard() { return {}; }
};

// Implemented by tree-item classes that prepare for, or finish after, a configuration from a map,
// a file or another item, or that keep entries beyond their persistent values in the dictionary
// form (a document node's file facts).
class KSTreeItemConfigurationHooks
{
public:
    virtual ~KSTreeItemConfigurationHooks() = default;
    virtual void treeItemWillConfigure() {}
    virtual void treeItemDidConfigure() {}
    virtual void addDictionaryEntries(QVariantMap &dictionary) const { Q_UNUSED(dictionary) }
    // Called while the item is loading, after its values and children were configured.
    virtual void configureFromEntries(const QVariantMap &dictionary) { Q_UNUSED(dictionary) }
};

namespace KSTreeItemDictionaryForm {

using Options = KSTreeItemDictionaryOption;

QVariantMap toDictionary(const KSTreeItem &item);
// Configures the item in place, silently (the item is loading meanwhile). Without a map, the item
// goes back to its class defaults and loses its children (with the standard options).
void configureWithDictionary(KSTreeItem &item, const std::optional<QVariantMap> &dictionary,
                             const Options &options = Options::standard());
// A new tree from the map: the class named by "className" when the registry knows it, else
// fallback; nested values and children fall back to KSTreeItem. Null without a map.
KSTreeItemPtr itemWithDictionary(const std::optional<QVariantMap> &dictionary,
                                 const KSTreeItemClassInfo &fallback = KSTreeItem::staticClassInfo(),
                                 const Options &options = Options::standard());
// Takes the source's values, ID and children in place; the source's objects are never taken over
// (new children are copies). Without a source: a warning, then configureWithDictionary(none).
void configureWithItem(KSTreeItem &item, const KSTreeItem *source);

// Empty, with a log line, when the tree holds something a property list cannot.
QByteArray toData(const KSTreeItem &item);
// Null for empty data and for anything that is not the data form of a tree.
KSTreeItemPtr itemWithData(const QByteArray &data, const KSTreeItemClassInfo &fallback = KSTreeItem::staticClassInfo());
// Decodes first; only then are the item's children deleted (with their events) and the item
// configured. Data that does not decode leaves the item untouched and answers false.
bool configureWithData(KSTreeItem &item, const QByteArray &data);
// The "versionNumber" entry, or KSNotFound for empty data, foreign data or no such entry.
qint64 dataVersionNumber(const QByteArray &data);

// The kinds of folder a class keeps its property-list files in (the numbers other installations
// use); every class keeps them in the documents folder unless it was given another kind, and
// subclasses take their superclass's kind.
enum KSSaveSearchPathDirectory { KSSaveSearchPathDocuments = 9, KSSaveSearchPathCaches = 13 };
int saveSearchPathDirectory(const KSTreeItemClassInfo &info);
// For the classes of the libraries above the model, once at start-up.
void setSaveSearchPathDirectory(const KSTreeItemClassInfo &info, int directory);
// The folder of the class's kind; null for a kind without one.
QString savePathForClass(const KSTreeItemClassInfo &info);
// The folder of the root item's class.
QString savePath(const KSTreeItem &item);

// "<name>.plist" in the folder.
bool saveToFilePath(const KSTreeItem &item, const QString &name, const QString &folder);
// Configures from the file's map, or from none when it is missing or unreadable.
void configureWithFilePath(KSTreeItem &item, const QString &name, const QString &folder);
KSTreeItemPtr itemWithFileNamePath(const QString &name, const QString &folder,
                                   const KSTreeItemClassInfo &fallback = KSTreeItem::staticClassInfo());
bool plistExistsInFolder(const QString &name, const QString &folder);
// The same in the folder of the item's, or the given, class.
bool saveToFile(const KSTreeItem &item, const QString &name);
void configureWithFile(KSTreeItem &item, const QString &name);
KSTreeItemPtr itemWithFileName(const QString &name, const KSTreeItemClassInfo &fallback = KSTreeItem::staticClassInfo());
bool plistExists(const QString &name, const KSTreeItemClassInfo &info = KSTreeItem::staticClassInfo());
// A tree from "<name>.plist" of the program's own resources, or of a bundle (a folder that holds
// its resources directly); null when there is no such file or it is no dictionary form.
KSTreeItemPtr bundledItem(const QString &name,
                          const KSTreeItemClassInfo &fallback = KSTreeItem::staticClassInfo());
KSTreeItemPtr itemWithBundleFileName(const QString &bundle, const QString &name,
                                     const KSTreeItemClassInfo &fallback = KSTreeItem::staticClassInfo());

// Versioned file names: type 0 "SANDBOX_ITEM", 1 "LAST_LOADED_ITEM", others empty; above the first
// version the name goes on with "_v_", the version and the suffix. The files lie in the documents
// folder.
inline constexpr qint64 firstVersionIndex = 1;
inline constexpr qint64 currentVersion = 4;
QString formFileName(int type, const QString &suffix, qint64 version);
QString formFilePath(int type, const QString &suffix, qint64 version);
bool fileExists(int type, const QString &suffix, qint64 version);

}  // namespace KSTreeItemDictionaryForm
