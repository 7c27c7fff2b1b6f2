/*
 * Keeps a list of keys for each sync service, each with an optional modification date and ETag,
 * and stores the lists in one XML file. Dates and ETags live in two parallel maps, m_syncedItems
 * and m_etags, so an edit has to change both under m_mutex. Edits change memory and set the
 * modified mark; the file follows when save() runs, which deleteAllItemsForService() calls by
 * itself. save() and load() take m_writeMutex before m_mutex, so neither may be called with
 * m_mutex held.
 */
#include "KSSynchronizedItems.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/KSPaths.h"

#include <QMutexLocker>

#include <cmath>

namespace {

// Seconds since 1970 as written in the file; a value that is not a finite number within the range
// of dates (a damaged or hostile file) gives no date rather than an overflowing conversion.
QDateTime dateFromSecondsText(const QString &text)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    constexpr double kLimit = 8.0e12;  // about 250,000 years either way
    if (!ok || !std::isfinite(seconds) || std::fabs(seconds) > kLimit)
        return {};
    // "1.5" gives 1500 ms. At the limit, 8.0e12 s becomes 8.0e15 ms, which still fits a qint64.
    return QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000.0));
}

const QString kModificationDateKey = QStringLiteral("ModificationDate");
const QString kETagKey = QStringLiteral("ETag");
const QString kService = QStringLiteral("Service");
const QString kID = QStringLiteral("ID");
const QString kItem = QStringLiteral("Item");
const QString kPath = QStringLiteral("Path");

const EZElement *firstChildNamedInAnyCase(const EZElement *element, const QString &name)
{
    for (const EZElement *child : element->childElements()) {
        if (child->name().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

// The key without its last path component, as path-shaped keys are nested: "A/b/c" -> "A/b",
// "A" -> "", "/A" -> "/".
QString parentPath(QString key)
{
    // "A/b/" is treated as "A/b", so its parent is "A". A lone "/" is kept and comes out below as
    // its own parent.
    while (key.size() > 1 && key.endsWith(QLatin1Char('/')))
        key.chop(1);
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral("");
    if (slash == 0)
        return QStringLiteral("/");
    QString parent = key.left(slash);
    // Doubled slashes leave one behind: "A//b" is cut to "A/" and then to "A".
    while (parent.size() > 1 && parent.endsWith(QLatin1Char('/')))
        parent.chop(1);
    return parent;
}

}  // namespace

KSSynchronizedItems &KSSynchronizedItems::instance()
{
    static KSSynchronizedItems registry(KSPaths::libraryPath() + QStringLiteral("/.synchronized"));
    // The initializer runs once, on the first call, and loads the lists before it installs the
    // registry as the shared one, so nobody reaches it through shared() while it is still empty.
    static const bool installed = [] {
        registry.load();
        KSSyncedItemsRegistry::setShared(&registry);
        return true;
    }();
    Q_UNUSED(installed)
    return registry;
}

KSSynchronizedItems::KSSynchronizedItems(const QString &filePath)
    : m_filePath(filePath)
{
}

KSSynchronizedItems::~KSSynchronizedItems()
{
    // Only the installed registry withdraws itself; destroying another instance leaves the shared
    // one in place.
    if (KSSyncedItemsRegistry::shared() == this)
        KSSyncedItemsRegistry::setShared(nullptr);
}

void KSSynchronizedItems::addItemForService(const QString &key, const QString &service)
{
    // The invalid date means "listed without a date", so a key that already had a date loses it
    // here.
    addModificationDate(key, QDateTime(), service);
}

void KSSynchronizedItems::addModificationDate(const QString &key, const QDateTime &date,
                                                             const QString &service, const QByteArray &etag)
{
    if (key.isEmpty() || service.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    // Makes the service's list when this is its first key.
    ItemList &list = m_syncedItems[service];
    const auto existing = list.constFind(key);
    const bool listed = existing != list.cend();
    // An entry that would stay the same returns early, so it neither sets the modified mark nor
    // causes another write of the file.
    if (listed && datesAreEqual(*existing, date) && m_etags.value(service).value(key) == etag)
        return;
    list.insert(key, date);
    // An empty ETag drops the stored one, since the old tag would otherwise be paired with the new
    // date.
    if (etag.isEmpty())
        m_etags[service].remove(key);
    else
        m_etags[service].insert(key, etag);
    markModifiedLocked();
    KSLog::log(QStringLiteral("SYNC_LIST::%1 list of synced items: %2 for service: %3")
                   .arg(listed ? QStringLiteral("Updated in") : QStringLiteral("Added to"), key, service));
}

void KSSynchronizedItems::deleteItemForService(const QString &key, const QString &service)
{
    if (key.isEmpty() || service.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    deleteItemLocked(key, service);
}

// Called with m_mutex held. synchronizedItemsInFolder() locks the same mutex again on this thread,
// so m_mutex has to be recursive. With "A", "A/b" and "A/b/c" listed, deleting "A" finds "A/b" as
// its child, and the call for that one finds "A/b/c". A key that is not listed itself still takes
// its listed children with it.
void KSSynchronizedItems::deleteItemLocked(const QString &key, const QString &service)
{
    auto list = m_syncedItems.find(service);
    if (list == m_syncedItems.end() || list->isEmpty())
        return;
    list->remove(key);
    m_etags[service].remove(key);
    // A folder's whole subtree leaves the list with it. Each key is gone before we recurse, so
    // this ends.
    for (const QString &child : synchronizedItemsInFolder(key, service))
        deleteItemLocked(child, service);
    markModifiedLocked();
    KSLog::log(QStringLiteral("SYNC_LIST::Deleted from list of synced items: %1 for service: %2").arg(key, service));
}

void KSSynchronizedItems::deleteAllItemsForService(const QString &service)
{
    if (service.isEmpty())
        return;
    {
        QMutexLocker locker(&m_mutex);
        auto list = m_syncedItems.find(service);
        if (list == m_syncedItems.end() || list->isEmpty())
            return;
        // The list is emptied but its entry stays, so synchronizedItems() answers an empty list
        // for this service afterwards, not nullopt.
        list->clear();
        m_etags.remove(service);
        markModifiedLocked();
    }
    KSLog::log(QStringLiteral("SYNC_LIST::Deleted all items from list of synced items for service: %1").arg(service));
    // Outside the lock: a save takes the write's lock before it (see save()).
    save();
}

bool KSSynchronizedItems::hasItemForService(const QString &key, const QString &service)
{
    if (key.isEmpty() || service.isEmpty())
        return false;
    QMutexLocker locker(&m_mutex);
    return m_syncedItems.value(service).contains(key);
}

// nullopt means that the key is not listed; an empty map means that it is listed with neither date
// nor ETag.
std::optional<QVariantMap> KSSynchronizedItems::itemInfoForService(const QString &key, const QString &service) const
{
    if (key.isEmpty() || service.isEmpty())
        return std::nullopt;
    QMutexLocker locker(&m_mutex);
    const ItemList list = m_syncedItems.value(service);
    const auto item = list.constFind(key);
    if (item == list.cend())
        return std::nullopt;
    QVariantMap info;
    if (item->isValid())
        info.insert(kModificationDateKey, *item);
    const QByteArray etag = m_etags.value(service).value(key);
    if (!etag.isEmpty())
        info.insert(kETagKey, etag);
    return info;
}

// An invalid date stands both for a key that is not listed and for one listed without a date;
// hasItemForService() tells them apart.
QDateTime KSSynchronizedItems::modificationDate(const QString &key, const QString &service) const
{
    if (key.isEmpty() || service.isEmpty())
        return {};
    QMutexLocker locker(&m_mutex);
    return m_syncedItems.value(service).value(key);
}

QByteArray KSSynchronizedItems::eTagOfItemForService(const QString &key, const QString &service) const
{
    if (key.isEmpty() || service.isEmpty())
        return {};
    QMutexLocker locker(&m_mutex);
    return m_etags.value(service).value(key);
}

std::optional<KSSynchronizedItems::ItemList>
KSSynchronizedItems::synchronizedItems(const QString &service) const
{
    if (service.isEmpty())
        return std::nullopt;
    QMutexLocker locker(&m_mutex);
    // Looked up with constFind() so that a service without a list gives nullopt, distinct from a
    // service whose list is empty.
    const auto list = m_syncedItems.constFind(service);
    if (list == m_syncedItems.cend())
        return std::nullopt;
    return *list;
}

QStringList KSSynchronizedItems::synchronizedItemsInFolder(const QString &folderPath,
                                                           const QString &service) const
{
    // Only a null path is refused: an empty one asks for the top-level keys, whose parentPath() is
    // "".
    if (folderPath.isNull() || service.isEmpty())
        return {};
    QMutexLocker locker(&m_mutex);
    QStringList keys;
    const ItemList list = m_syncedItems.value(service);
    for (auto item = list.cbegin(); item != list.cend(); ++item) {
        // Direct children only. The folder path is compared as given, so it must carry no trailing
        // slash: "A" matches "A/b", while "A/" matches nothing.
        if (parentPath(item.key()) == folderPath)
            keys.append(item.key());
    }
    return keys;
}

QMap<QString, KSSynchronizedItems::ItemList> KSSynchronizedItems::syncedItems() const
{
    QMutexLocker locker(&m_mutex);
    return m_syncedItems;
}

bool KSSynchronizedItems::modified() const
{
    QMutexLocker locker(&m_mutex);
    return m_modified;
}

void KSSynchronizedItems::setModified(bool modified)
{
    QMutexLocker locker(&m_mutex);
    // Marking goes through the same helper as the edits, while clearing touches the flag alone and
    // leaves the lists as they are.
    if (modified)
        markModifiedLocked();
    else
        m_modified = false;
}

bool KSSynchronizedItems::save()
{
    // The lists are written from a copy taken under the lock, and the file is written without
    // it: the write waits for the disk (an fsync behind a document's save of hundreds of
    // megabytes can take a second), while the main thread asks the lists as a document changes.
    // One write at a time, so that an older copy never lands over a newer one.
    std::lock_guard writing(m_writeMutex);
    // A detached copy is handed to the writer instead of this object, whose own
    // saveSelfRecursive() would take m_mutex while the XML is built.
    Lists lists;
    quint64 generation = 0;
    {
        QMutexLocker locker(&m_mutex);
        // Nothing to write counts as success, and the file is not touched.
        if (!m_modified)
            return true;
        lists = {m_syncedItems, m_etags};
        generation = m_generation;
    }
    // On failure the modified mark stays set, so the next save() tries again.
    if (!m_arch.saveToXMLFile(&lists, nullptr, m_filePath, QStringLiteral("SyncedItems"))) {
        KSLog::log(QStringLiteral("ERROR::!!!Unable to save list of synced items"));
        return false;
    }
    {
        // A change made during the write is not in the file: it stays marked for the next save.
        QMutexLocker locker(&m_mutex);
        // If the copy was taken at generation 7 and an edit has since made it 8, the numbers
        // differ and the mark stays.
        if (m_generation == generation)
            m_modified = false;
    }
    KSLog::log(QStringLiteral("SYNC_LIST::Updated and saved list of synced items"));
    return true;
}

bool KSSynchronizedItems::load()
{
    std::lock_guard writing(m_writeMutex);
    // Held through the whole read, so other threads see the lists either before the load or after
    // it. loadList() locks it again on this thread, which also needs the mutex to be recursive.
    QMutexLocker locker(&m_mutex);
    // Entries are added to what memory already holds; nothing is cleared first, and a key already
    // listed keeps its entry. Reading does not set the modified mark.
    const bool loaded = m_arch.loadObjectFromXMLFile(this, m_filePath);
    KSLog::log(QStringLiteral("SYNC_EXT::%1 synchronized items list")
                   .arg(loaded ? QStringLiteral("Loaded") : QStringLiteral("!!!Unable to load")));
    return loaded;
}

void KSSynchronizedItems::saveSelfRecursive(EZElement *element, bool) const
{
    QMutexLocker locker(&m_mutex);
    Lists{m_syncedItems, m_etags}.saveSelfRecursive(element, false);
}

void KSSynchronizedItems::Lists::saveSelfRecursive(EZElement *element, bool) const
{
    if (!element)
        return;
    for (auto list = items.cbegin(); list != items.cend(); ++list) {
        // Written even when the list has no items, so an emptied list is still there, empty, after
        // the next load.
        EZElement *service = element->addChild(EZElement::elementWithName(kService));
        service->addChild(EZElement::elementWithNameAndValue(kID, list.key()));
        const QHash<QString, QByteArray> listETags = etags.value(list.key());
        for (auto item = list->cbegin(); item != list->cend(); ++item) {
            EZElement *itemElement = service->addChild(EZElement::elementWithName(kItem));
            itemElement->addChild(EZElement::elementWithNameAndValue(kPath, item.key()));
            if (item->isValid()) {
                // Whole milliseconds survive the trip: 1500 ms is written as "1.500000" and
                // dateFromSecondsText() rounds it back to 1500.
                const double seconds = double(item->toMSecsSinceEpoch()) / 1000.0;
                itemElement->addChild(EZElement::elementWithNameAndValue(kModificationDateKey,
                                                                         QString::asprintf("%f", seconds)));
            }
            // Latin-1 gives one character for each byte of the tag, and loadItem() reverses it
            // with toLatin1().
            const QByteArray etag = listETags.value(item.key());
            if (!etag.isEmpty())
                itemElement->addChild(EZElement::elementWithNameAndValue(kETagKey, QString::fromLatin1(etag)));
        }
    }
}

bool KSSynchronizedItems::loadSelf(const EZElement *element)
{
    if (!element || element->name() != QLatin1String("SyncedItems"))
        return false;
    bool allRead = true;
    // loadList() stands before && so that it still runs after an earlier failure: one damaged list
    // makes the result false but does not keep the others from loading.
    for (const EZElement *child : element->childElements())
        allRead = loadList(child) && allRead;
    return allRead;
}

bool KSSynchronizedItems::loadList(const EZElement *element)
{
    if (element->name() != kService)
        return false;
    const EZElement *id = firstChildNamedInAnyCase(element, kID);
    const QString name = id ? id->value() : QString();
    if (name.isEmpty())
        return false;
    QMutexLocker locker(&m_mutex);
    // Two elements with the same ID fill one list. The list is made even when no item follows.
    ItemList &list = m_syncedItems[name];
    QHash<QString, QByteArray> &etags = m_etags[name];
    bool allRead = true;
    // Children that are not items, such as the ID, are passed over without affecting the result.
    for (const EZElement *child : element->childElements()) {
        if (child->name().compare(kItem, Qt::CaseInsensitive) == 0)
            allRead = loadItem(child, list, etags) && allRead;
    }
    return allRead;
}

bool KSSynchronizedItems::loadItem(const EZElement *element, ItemList &list, QHash<QString, QByteArray> &etags)
{
    if (element->name() != kItem)
        return false;
    const EZElement *path = firstChildNamedInAnyCase(element, kPath);
    const QString key = path ? path->value() : QString();
    if (key.isEmpty() || list.contains(key))
        return false;  // the first entry of a key counts
    QDateTime date;
    QByteArray etag;
    // Empty values are skipped, and if a name occurs twice the last non-empty value wins.
    for (const EZElement *child : element->childElements()) {
        if (child->value().isEmpty())
            continue;
        if (child->name().compare(kModificationDateKey, Qt::CaseInsensitive) == 0)
            date = dateFromSecondsText(child->value());
        else if (child->name().compare(kETagKey, Qt::CaseInsensitive) == 0)
            etag = child->value().toLatin1();
    }
    // An unreadable date does not reject the item: the key is listed with an invalid date, as if
    // none had been stored.
    list.insert(key, date);
    if (!etag.isEmpty())
        etags.insert(key, etag);
    return true;
}
