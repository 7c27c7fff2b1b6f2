// The synced-items registry: named lists (a service's list, or a tag list of the store such as
// "UPDATE_BASE_VERSION") mapping an item key (a file name, a path, a note's or a document's ID) to
// an optional modification date. It remembers across launches which items each service has in
// step, in ".synchronized" in the library folder, written through the file envelope with the
// root "SyncedItems" and a layout of its own:
//
//   <SyncedItems version="2.0">
//       <Service>                  one per list
//           <ID>list name</ID>
//           <Item>                 one per item
//               <Path>key</Path>
//               <ModificationDate>1.500000</ModificationDate>   seconds since 1970, when dated
//               <ETag>"9b2cf5..."</ETag>   the server's version of the item, when one is known
//
// (indented with tabs in the file). Readers that do not know "ETag" pass it by.
//
// Any thread may use it; one re-entrant lock guards the lists.
#pragma once

#include "model/archive/KSArch.h"
#include "model/xml/KSSerializationProtocol.h"
#include "model/archive/KSSyncedItemsRegistry.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <mutex>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class KSSynchronizedItems : public KSSyncedItemsRegistry, public KSSerializationProtocol
{
public:
    // Key -> modification date (invalid when the item has none).
    using ItemList = QMap<QString, QDateTime>;

    // The process-wide registry, loaded from the library folder and installed as the model's
    // shared registry on first use.
    static KSSynchronizedItems &instance();

    // A registry kept in the file at filePath.
    explicit KSSynchronizedItems(const QString &filePath);
    ~KSSynchronizedItems() override;

    QString filePath() const { return m_filePath; }

    void addItemForService(const QString &key, const QString &service) override;
    // Replaces the key's entry unless it holds the same date and ETag already (dates both none or
    // one instant). The ETag names the version of the item on a server (empty: none known).
    void addModificationDate(const QString &key, const QDateTime &date, const QString &service,
                             const QByteArray &etag = {});
    void deleteItemForService(const QString &key, const QString &service) override;
    // Empties the list (which stays, empty) and saves at once.
    void deleteAllItemsForService(const QString &service);

    bool hasItemForService(const QString &key, const QString &service) override;
    // A copy of the item's information: "ModificationDate" and "ETag" when it has them.
    std::optional<QVariantMap> itemInfoForService(const QString &key, const QString &service) const;
    QDateTime modificationDate(const QString &key, const QString &service) const;
    // Empty when the item has none.
    QByteArray eTagOfItemForService(const QString &key, const QString &service) const;
    // A copy of the list; nothing when there is no such list.
    std::optional<ItemList> synchronizedItems(const QString &service) const;
    // The keys whose parent path is exactly folderPath ("" gives the keys without a folder).
    QStringList synchronizedItemsInFolder(const QString &folderPath, const QString &service) const;

    // A copy of every list (list name -> list).
    QMap<QString, ItemList> syncedItems() const;

    bool modified() const;
    void setModified(bool modified);

    // Writes the file when there are unsaved changes; true when nothing failed. A failed write
    // keeps the changes marked for the next save.
    bool save() override;
    // Reads the file into the lists (what was read stays, also after a failure).
    bool load();

    // The registry's own XML layout, through which the envelope reads and writes it.
    bool loadSelf(const EZElement *element) override;
    void saveSelfRecursive(EZElement *element, bool recursive) const override;

private:
    bool loadList(const EZElement *element);
    bool loadItem(const EZElement *element, ItemList &list, QHash<QString, QByteArray> &etags);

    void deleteItemLocked(const QString &key, const QString &service);
    void markModifiedLocked()
    {
        m_modified = true;
        ++m_generation;
    }

    // The lists as the file holds them; a save writes a copy of them.
    struct Lists : KSSerializationProtocol
    {
        QMap<QString, ItemList> items;
        QHash<QString, QHash<QString, QByteArray>> etags;

        Lists() = default;
        Lists(QMap<QString, ItemList> items, QHash<QString, QHash<QString, QByteArray>> etags)
            : items(std::move(items))
            , etags(std::move(etags))
        {
        }
        bool loadSelf(const EZElement *) override { return false; }
        void saveSelfRecursive(EZElement *element, bool recursive) const override;
    };

    // Held by a write of the file (and the load), taken before m_mutex, never while holding it.
    std::mutex m_writeMutex;
    // A standard mutex: ThreadSanitizer sees its order, which QRecursiveMutex hides in Qt's library.
    mutable std::recursive_mutex m_mutex;
    const QString m_filePath;
    bool m_modified = false;
    quint64 m_generation = 0;  // counts the changes, so that a save knows whether it wrote the last
    QMap<QString, ItemList> m_syncedItems;  // list name -> list; an emptied list stays
    // List name -> key -> ETag, for the items of m_syncedItems that have one.
    QHash<QString, QHash<QString, QByteArray>> m_etags;
    KSArch m_arch;
};
