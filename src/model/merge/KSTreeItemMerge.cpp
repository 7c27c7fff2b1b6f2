#include "KSTreeItemMerge.h"

#include "ArrayMerge.h"
#include "model/xml/KSTreeItemDictionaryForm.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "foundation/core/KSTypes.h"

#include <unordered_map>
#include <vector>

namespace {

// Item IDs as dense numbers, so that the merge of a large tree works on arrays rather than on
// hashes of texts. A standard unordered map, because QHash of Qt 6.4 inserts several times slower.
class IDNumbers
{
public:
    // expected: about how many IDs there will be; growing the map on the way costs more.
    explicit IDNumbers(qsizetype expected)
    {
        m_numbers.reserve(size_t(expected));
        m_ids.reserve(expected);
    }

    int numberOf(const QString &id)
    {
        const auto [entry, added] = m_numbers.try_emplace(id, int(m_ids.size()));
        if (added)
            m_ids.append(id);
        return entry->second;
    }
    const QString &id(int number) const { return m_ids.at(number); }
    int count() const { return int(m_ids.size()); }
    qsizetype capacity() const { return m_ids.capacity(); }

private:
    struct Hash
    {
        size_t operator()(const QString &id) const { return qHash(id); }
    };
    std::unordered_map<QString, int, Hash> m_numbers;
    QStringList m_ids;
};

// One side of the merge: its items in pre-order, and by ID number each item, its parent and its
// children. The root counts under the local root's number, so the three roots always match.
template<typename Item>  // KSTreeItem for the local side, const KSTreeItem for the others
struct Side
{
    QList<int> order;
    std::vector<Item *> items;            // by number; null when the side lacks the ID
    std::vector<int> parents;             // by number; -1 for none
    std::vector<QList<int>> children;     // by number
    QList<std::pair<std::shared_ptr<Item>, int>> all;  // local side: every item with its number,
                                                       // repeated IDs included, kept alive
    bool repeatsAnID = false;

    Item *item(int number) const { return number < int(items.size()) ? items[size_t(number)] : nullptr; }
    const QList<int> &childrenOf(int number) const
    {
        static const QList<int> none;
        return number < int(children.size()) ? children[size_t(number)] : none;
    }
    int parentOf(int number) const { return number < int(parents.size()) ? parents[size_t(number)] : -1; }
};

qsizetype subtreeSize(const KSTreeItem &root)
{
    qsizetype size = 0;
    QList<const KSTreeItem *> stack{&root};
    while (!stack.isEmpty()) {
        const KSTreeItem *item = stack.takeLast();
        ++size;
        for (const KSTreeItemPtr &child : item->fastEnumerator())
            stack.append(child.get());
    }
    return size;
}

// The local side, collected first, serves the others as a guess: where a child sits at the
// same place as in the local tree, its number is known without a look-up.
template<typename Item>
Side<Item> collect(Item *root, int rootNumber, IDNumbers &numbers, const Side<KSTreeItem> *guide = nullptr)
{
    Side<Item> side;
    if (!root)
        return side;
    side.items.resize(size_t(numbers.capacity()), nullptr);
    side.parents.resize(size_t(numbers.capacity()), -1);
    side.children.resize(size_t(numbers.capacity()));
    struct Entry
    {
        Item *item;
        int number;
        int parent;
    };
    QList<Entry> stack{{root, rootNumber, -1}};
    while (!stack.isEmpty()) {
        const Entry entry = stack.takeLast();
        if constexpr (!std::is_const_v<Item>)
            side.all.append({entry.item->shared_from_this(), entry.number});
        const size_t number = size_t(entry.number);
        if (number >= side.items.size()) {
            const size_t size = std::max(number + 1, side.items.size() * 2);
            side.items.resize(size, nullptr);
            side.parents.resize(size, -1);
            side.children.resize(size);
        }
        const KSTreeItemList &children = entry.item->fastEnumerator().toArrayUnsafe();
        const QList<int> &guess = guide ? guide->childrenOf(entry.number) : QList<int>();
        QList<int> childNumbers;
        childNumbers.reserve(children.size());
        for (qsizetype i = 0; i < children.size(); ++i) {
            const QString &id = children.at(i)->ID();
            const int guessed = i < guess.size() ? guess.at(i) : -1;
            childNumbers.append(guessed >= 0 && numbers.id(guessed) == id ? guessed : numbers.numberOf(id));
        }
        for (qsizetype i = children.size() - 1; i >= 0; --i)
            stack.append({children.at(i).get(), childNumbers.at(i), entry.number});
        // A repeated ID (a damaged tree) counts for its first holder; the children of the others
        // are still collected, so none of them is lost.
        if (!side.items[number]) {
            side.items[number] = entry.item;
            side.parents[number] = entry.parent;
            side.children[number] = std::move(childNumbers);
            side.order.append(entry.number);
        } else {
            side.repeatsAnID = true;
        }
    }
    return side;
}

QStringList childIDs(const KSTreeItem &item)
{
    QStringList ids;
    ids.reserve(item.totalChildCount());
    for (const KSTreeItemPtr &child : item.fastEnumerator())
        ids.append(child->ID());
    return ids;
}

enum class Kind { Absent, Text, Number, Data, TreeItem, Other };

Kind kindOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return Kind::Absent;
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::QByteArray:
        return Kind::Data;
    default:
        if (isNumberMetaType(value.metaType()))
            return Kind::Number;
        if (value.metaType() == QMetaType::fromType<KSTreeItemPtr>())
            return value.value<KSTreeItemPtr>() ? Kind::TreeItem : Kind::Absent;
        return Kind::Other;
    }
}

bool isIntegral(const QVariant &value)
{
    const int type = value.typeId();
    return type != QMetaType::Double && type != QMetaType::Float;
}

// The values' own equality: numeric for numbers, the items' deep equality for trees.
bool valuesAreEqual(const QVariant &a, const QVariant &b)
{
    const Kind kind = kindOf(a);
    if (kind != kindOf(b))
        return false;
    switch (kind) {
    case Kind::Absent:
        return true;
    case Kind::Number:
        if (isIntegral(a) && isIntegral(b))
            return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    case Kind::TreeItem:
        return a.value<KSTreeItemPtr>()->isEqual(*b.value<KSTreeItemPtr>());
    default:
        return a == b;
    }
}

// The merge of one key's three values into the local item (see mergeFieldWithKey).
bool mergeValue(const KSTreeItemPropertyKey &localKey, const QVariant &s, const QVariant &v, const QVariant &t,
                KSTreeItem &local, int option)
{
    Kind kind = Kind::Absent;
    for (const QVariant *value : {&s, &v, &t}) {
        const Kind valueKind = kindOf(*value);
        if (valueKind == Kind::Absent)
            continue;
        if (valueKind == Kind::Other || (kind != Kind::Absent && kind != valueKind))
            return false;
        kind = valueKind;
    }
    if (kind == Kind::Absent)
        return true;

    const bool hasS = kindOf(s) != Kind::Absent;
    const bool hasV = kindOf(v) != Kind::Absent;
    const bool hasT = kindOf(t) != Kind::Absent;
    const int rule = option == KSMergeOptionKeepLocal || option == KSMergeOptionTakeVersion ? option
                                                                                            : KSMergeOptionRestoreBase;
    enum Source { Local, Version, Base, None };
    auto byRule = [rule](Source keep, Source take, Source restore) {
        return rule == KSMergeOptionKeepLocal ? keep : rule == KSMergeOptionTakeVersion ? take : restore;
    };
    Source source = Local;
    if (!hasS) {
        if (hasV && !hasT)
            source = Version;
        else if (hasV && !valuesAreEqual(t, v))
            source = byRule(Local, Version, None);
    } else if (!hasV) {
        source = !hasT || valuesAreEqual(t, s) ? None : byRule(Local, None, Base);
    } else if (!hasT) {
        source = valuesAreEqual(v, s) ? None : byRule(None, Version, Base);
    } else if (valuesAreEqual(v, s) || valuesAreEqual(v, t)) {
        source = Local;  // unchanged there, or changed alike: also the common case of no change
    } else if (valuesAreEqual(t, s)) {
        source = Version;
    } else if (kind == Kind::TreeItem) {
        KSTreeItemMerge::mergeItemVersion(*t.value<KSTreeItemPtr>(), *v.value<KSTreeItemPtr>(),
                                          s.value<KSTreeItemPtr>().get(), option);
    } else {
        source = byRule(Local, Version, Base);
    }
    if (source == Local)
        return true;  // setting the local value again would change nothing

    QVariant next;
    if (source != None) {
        const QVariant &taken = source == Version ? v : s;
        if (kind == Kind::TreeItem && hasT) {
            // A tree value takes the new content in place and stays the same object.
            KSTreeItemDictionaryForm::configureWithItem(*t.value<KSTreeItemPtr>(), taken.value<KSTreeItemPtr>().get());
            return true;
        }
        next = kind == Kind::TreeItem ? QVariant::fromValue(taken.value<KSTreeItemPtr>()->copy()) : taken;
    }
    local.setValueForKey(next, localKey.name);
    return true;
}

// The persistent values of local merged from the version's against the base's, key by key in
// the base class's order.
void mergeValues(const KSTreeItem &base, const KSTreeItem &version, KSTreeItem &local, int option)
{
    const KSTreeItemClassInfo &classInfo = base.classInfo();
    if (&version.classInfo() != &classInfo || &local.classInfo() != &classInfo) {
        for (const QString &key : base.propertyKeysToSyncArray())
            KSTreeItemMerge::mergeFieldWithKey(key, base, version, local, option);
        return;
    }
    for (const KSTreeItemPropertyKey *key : classInfo.keys()) {
        // A tree the version holds as the very frozen copy the base holds is unchanged there: the
        // local one stays, and none of the three is read (or built).
        if (key->isTreeItem()) {
            const std::shared_ptr<const KSTreeSnapshot> frozen = base.frozenHeldTree(*key);
            if (frozen && frozen == version.frozenHeldTree(*key))
                continue;
        }
        mergeValue(*key, key->read(base), key->read(version), key->read(local), local, option);
    }
}

// A stand-in for the missing common ancestor of an item both sides added: a childless copy whose
// tree values are childless too, so that only the values decide.
KSTreeItemPtr standInBase(const KSTreeItem &from)
{
    const KSTreeItemPtr standIn = from.copyDeep(false);
    standIn->beginLoading();
    for (const KSTreeItemPropertyKey *key : standIn->classInfo().treeItemKeys()) {
        if (const KSTreeItemPtr held = key->read(*standIn).value<KSTreeItemPtr>())
            held->setChildItems({});
    }
    standIn->endLoading();
    return standIn;
}

// The item merge of the base item's class: its own where it has one.
bool mergeItem(const KSTreeItem &base, const KSTreeItem *version, KSTreeItem *local, int option)
{
    if (const auto *hooks = dynamic_cast<const KSTreeItemMergeHooks *>(&base))
        return hooks->mergeWithTo(version, local, option);
    if (!version || !local)
        return false;
    mergeValues(base, *version, *local, option);
    return true;
}

QList<int> mergedChildren(const QList<int> &local, const QList<int> &base, const QList<int> &version)
{
    return ArrayMerge::mergeWithBaseUpdated(local, base, version);
}

struct Merged
{
    std::vector<KSTreeItemPtr> survivors;  // by number; null for an item that is gone
    std::vector<QList<int>> children;      // by number
};

// Rebuilds the local tree from the merged child lists. Each surviving item is placed once: under
// the first parent reached that lists it; survivors that no reachable parent lists go back under
// their local parent, else their version parent, else the root.
void rebuild(KSTreeItem &root, int rootNumber, const QList<int> &order, const Merged &merged,
             const Side<KSTreeItem> &localSide, const Side<const KSTreeItem> &versionSide, const IDNumbers &numbers)
{
    const size_t count = merged.survivors.size();
    std::vector<bool> placed(count, false);
    std::vector<QList<int>> children(count);
    placed[size_t(rootNumber)] = true;

    // Claims the listed children of every item reached from start, depth first.
    auto reach = [&](int start) {
        QList<int> stack{start};
        while (!stack.isEmpty()) {
            const int number = stack.takeLast();
            for (int child : merged.children[size_t(number)]) {
                if (placed[size_t(child)] || !merged.survivors[size_t(child)])
                    continue;
                placed[size_t(child)] = true;
                children[size_t(number)].append(child);
                stack.append(child);
            }
        }
    };
    reach(rootNumber);
    for (int number : order) {
        if (placed[size_t(number)] || !merged.survivors[size_t(number)])
            continue;
        int parent = localSide.parentOf(number);
        if (parent < 0 || !placed[size_t(parent)])
            parent = versionSide.parentOf(number);
        if (parent < 0 || !placed[size_t(parent)])
            parent = rootNumber;
        KSLog::log(QStringLiteral("WARNING::Merge put the item %1, which conflicting moves left unreachable, under %2")
                       .arg(numbers.id(number), parent == rootNumber ? root.ID() : numbers.id(parent)));
        placed[size_t(number)] = true;
        children[size_t(parent)].append(number);
        reach(number);
    }

    // The new child lists, and which items they change.
    std::vector<KSTreeItemList> lists(count);
    std::vector<bool> changes(count, false);
    for (size_t number = 0; number < count; ++number) {
        if (!placed[number])
            continue;
        KSTreeItemList &list = lists[number];
        list.reserve(children[number].size());
        for (int child : children[number])
            list.append(merged.survivors[size_t(child)]);
        changes[number] = list != merged.survivors[number]->fastEnumerator().toArrayUnsafe();
    }
    // Old lists that change go first, and so do those of the dropped items: until every list is
    // new, they could link items in a cycle.
    for (const auto &[item, number] : localSide.all) {
        if (merged.survivors[size_t(number)] != item) {
            item->setChildItems({});
            if (item.get() != &root)
                item->endLoading();  // dropped: leaves the merge's loading state now
        } else if (changes[size_t(number)]) {
            item->setChildItems({});
        }
    }
    // Then parents before children, so that each item is attached while its own list is either
    // final or empty.
    QList<int> queue{rootNumber};
    for (qsizetype next = 0; next < queue.size(); ++next) {
        const int number = queue.at(next);
        KSTreeItem *item = merged.survivors[size_t(number)].get();
        if (changes[size_t(number)])
            item->setChildItems(lists[size_t(number)]);
        queue.append(children[size_t(number)]);
    }
}

}  // namespace

bool KSTreeItemMerge::mergeItemVersion(KSTreeItem &local, const KSTreeItem &version,
                                       const KSTreeItem *base, int option)
{
    local.beginLoading();
    // Both sides seldom add more than a small share of rows.
    const qsizetype localSize = subtreeSize(local);
    IDNumbers numbers(localSize + localSize / 8 + 16);
    const int rootNumber = numbers.numberOf(local.ID());
    Side<KSTreeItem> localSide = collect(&local, rootNumber, numbers);
    if (localSide.repeatsAnID) {
        // A damaged tree may hold an ID twice, and the merge would keep only its first holder:
        // the later ones take fresh IDs and count as local additions.
        KSLog::log(QStringLiteral("WARNING::Merge gave fresh IDs to items that repeat an ID in %1").arg(local.ID()));
        KSIDSet seen;
        local.fixDuplicatedIDs(seen);
        localSide = collect(&local, rootNumber, numbers);
    }
    const Side<const KSTreeItem> versionSide = collect(&version, rootNumber, numbers, &localSide);
    const Side<const KSTreeItem> baseSide = collect(base, rootNumber, numbers, &localSide);
    // Every item that either side deleted is dropped here, whatever the other side did with it.
    const QList<int> order = ArrayMerge::detail::mergeNumbers(localSide.order, versionSide.order, baseSide.order,
                                                              KSMergeOptionKeepLocal, numbers.count());

    Merged merged;
    merged.survivors.resize(size_t(numbers.count()));
    merged.children.resize(size_t(numbers.count()));
    for (int number : order) {
        const KSTreeItem *b = baseSide.item(number);
        KSTreeItem *l = localSide.item(number);
        const KSTreeItem *v = versionSide.item(number);
        QList<int> &children = merged.children[size_t(number)];
        if (b && l && v) {
            // A class's own merge may stop at a conflict; the children are merged all the same,
            // so that the tree stays whole.
            mergeItem(*b, v, l, option);
            children = mergedChildren(localSide.childrenOf(number), baseSide.childrenOf(number),
                                      versionSide.childrenOf(number));
            merged.survivors[size_t(number)] = l->shared_from_this();
        } else if (!b && l && v) {
            // Added on both sides: keeping the local values compares against the version's, and
            // the other options against the local ones, so they take the version's; the children
            // are the union of both sides'.
            mergeValues(*standInBase(option == KSMergeOptionKeepLocal ? *v : *l), *v, *l, KSMergeOptionTakeVersion);
            children = mergedChildren(localSide.childrenOf(number), {}, versionSide.childrenOf(number));
            merged.survivors[size_t(number)] = l->shared_from_this();
        } else if (!b && v) {
            children = versionSide.childrenOf(number);
            merged.survivors[size_t(number)] = v->copyDeep(false);
        } else if (!b && l) {
            children = localSide.childrenOf(number);
            merged.survivors[size_t(number)] = l->shared_from_this();
        }
    }
    rebuild(local, rootNumber, order, merged, localSide, versionSide, numbers);
    local.endLoading();
    return true;
}

bool KSTreeItemMerge::mergeWithTo(const KSTreeItem &base, const KSTreeItem *version, KSTreeItem *local, int option)
{
    if (!version || !local)
        return false;
    mergeValues(base, *version, *local, option);
    local->setChildIdsArray(ArrayMerge::mergeWithBaseUpdated(childIDs(*local), childIDs(base), childIDs(*version)));
    return true;
}

bool KSTreeItemMerge::mergeFieldWithKey(const QString &key, const KSTreeItem &base, const KSTreeItem &version,
                                        KSTreeItem &local, int option)
{
    const KSTreeItemPropertyKey *localKey = local.classInfo().keyNamed(key);
    if (!localKey)
        return false;
    auto read = [&key](const KSTreeItem &item) {
        const KSTreeItemPropertyKey *property = item.classInfo().keyNamed(key);
        return property ? property->read(item) : QVariant();
    };
    return mergeValue(*localKey, read(base), read(version), localKey->read(local), local, option);
}

bool KSTreeItemMerge::mergeIntField(qint32 base, qint32 other, qint32 *local)
{
    return mergeComparableField(base, other, local);
}

bool KSTreeItemMerge::mergeLongField(qint64 base, qint64 other, qint64 *local)
{
    return mergeComparableField(base, other, local);
}

bool KSTreeItemMerge::mergeFloatField(float base, float other, float *local)
{
    return mergeComparableField(base, other, local);  // NaN compares unequal to everything
}

bool KSTreeItemMerge::mergeDateField(const QDateTime &base, const QDateTime &other, QDateTime *local)
{
    if (!local)
        return false;
    if (datesAreEqual(base, other))
        return true;
    if (datesAreEqual(*local, base) || datesAreEqual(*local, other)) {
        *local = other;
        return true;
    }
    return false;
}

void KSTreeItemMerge::mergeCharField(char base, char other, char *local)
{
    if (local && other != base)
        *local = other;
}

// ---- the older two-way operations -----------------------------------------------------------------

bool KSTreeItemMerge::removeItemsRemovedInFrom(const KSTreeItem &base, const KSTreeItem *version, KSTreeItem *target)
{
    if (!version || !target)
        return false;
    for (const KSTreeItemPtr &child : base.childItems()) {
        if (!version->childWithId(child->ID()) && target->childWithId(child->ID()))
            target->deleteItemWithID(child->ID());
    }
    return true;
}

bool KSTreeItemMerge::mergeChildren(const KSTreeItem &base, const KSTreeItem *version, KSTreeItem *target)
{
    if (!version || !target)
        return false;
    for (const KSTreeItemPtr &child : base.childItems()) {
        const KSTreeItemPtr versionChild = version->childWithId(child->ID());
        const KSTreeItemPtr targetChild = target->childWithId(child->ID());
        if (versionChild && targetChild && !mergeItem(*child, versionChild.get(), targetChild.get(), mergeOption))
            return false;
    }
    return true;
}

bool KSTreeItemMerge::mergeChildrenOrder(const KSTreeItem &, const KSTreeItem *version, KSTreeItem *target)
{
    if (!version || !target)
        return false;
    for (qsizetype index = 0; index < version->totalChildCount(); ++index)
        target->moveChildToIndex(version->totalChildAtIndex(index)->ID(), index);
    return true;
}

bool KSTreeItemMerge::copyNewChildren(const KSTreeItem &base, const KSTreeItem *version, KSTreeItem *target)
{
    if (!version || !target)
        return false;
    for (const KSTreeItemPtr &child : version->childItems()) {
        if (base.itemByID(child->ID()) || target->itemByID(child->ID()))
            continue;
        const KSTreeItemPtr copy = child->copyDeep(true);
        target->addChild(copy);
        copy->setModified(child->modified());
        KSLog::log(QStringLiteral("MERGING::New item \"%1\" added").arg(copy->ID()));
    }
    return true;
}

QStringList KSTreeItemMerge::itemsArrayToIDsArray(const KSTreeItemList &items)
{
    QStringList ids;
    for (const KSTreeItemPtr &item : items) {
        if (item && !item->ID().isEmpty())
            ids << item->ID();
    }
    return ids;
}
