/*
 * Copies and compares items by walking the persistent keys of their class, then their children.
 * copy() builds a fresh item from the values that are present, while copyFrom() overwrites an
 * existing item and can leave its children alone; copyDeep() is copyFrom() on a new object. Both
 * ways of copying do their writes between beginLoading() and endLoading(), and copy the trees held
 * as values instead of sharing them.
 */
#include "KSTreeItem.h"

#include "model/xml/KSTreeItemDictionaryForm.h"

// ---- copying and equality ----------------------------------------------------------------------

KSTreeItemPtr KSTreeItem::copy() const
{
    const KSTreeItemPtr item = createObject();
    item->beginLoading();
    for (const KSTreeItemPropertyKey *key : classInfo().keys()) {
        QVariant value = key->read(*this);
        // An absent value is not written, so the new item keeps what createObject() gave it;
        // copyFrom() passes the absence on instead.
        if (!value.isValid())
            continue;
        if (key->isTreeItem())
            value = QVariant::fromValue(value.value<KSTreeItemPtr>()->copy());
        key->write(*item, value);
    }
    item->setID(ID());
    item->setNeedsReloading(false);
    for (const KSTreeItemPtr &child : m_childCollection) {
        // A class may make default children in setDefaultValues; those take the source's content.
        if (const KSTreeItemPtr existing = item->childWithId(child->ID()))
            KSTreeItemDictionaryForm::configureWithItem(*existing, child.get());
        else
            item->addChild(child->copy());
    }
    item->setChildIdsArray(childIdsArray());
    item->endLoading();
    return item;
}

KSTreeItemPtr KSTreeItem::copyDeep(bool deep) const
{
    const KSTreeItemPtr item = createObject();
    item->copyFrom(*this, deep);
    return item;
}

void KSTreeItem::copyFrom(const KSTreeItem &source, bool deep)
{
    beginLoading();
    // Class infos exist once per class, so comparing addresses is enough.
    const bool sameClass = &source.classInfo() == &classInfo();
    for (const KSTreeItemPropertyKey *key : classInfo().keys()) {
        if (!source.shouldCopyProperty(key->name))
            continue;
        // True means that the held tree has been dealt with, so the general path below must not
        // write the key again.
        if (key->isTreeItem() && copyHeldTreeFrom(source, *key))
            continue;
        // The key's read function casts the item to its own class without a check, so a source of
        // another class has to be asked by name.
        QVariant value = sameClass ? key->read(source) : source.valueForKey(key->name);
        if (key->isTreeItem() && value.isValid())
            value = QVariant::fromValue(value.value<KSTreeItemPtr>()->copyDeep(true));
        setValueForKey(value, key->name);
    }
    setID(source.ID());
    setNeedsReloading(source.m_needsReloading);
    m_isHidden = source.m_isHidden;
    // A shallow copy leaves this item's present children untouched.
    if (deep) {
        KSTreeItemList children;
        children.reserve(source.totalChildCount());
        for (const KSTreeItemPtr &child : source.m_childCollection)
            children << child->copyDeep(true);
        setChildItems(children);
    }
    // Comes after the setters and the child list, so the source's flag has the last word over
    // anything they did to it.
    setModified(source.m_modified);
    endLoading();
}

bool KSTreeItem::isEqual(const KSTreeItem &other, bool withTreeItemProperties, bool idsComparison) const
{
    if (this == &other)
        return true;
    if (&classInfo() != &other.classInfo())
        return false;
    if (idsComparison && !isSameId(other))
        return false;
    for (const KSTreeItemPropertyKey *key : classInfo().keys()) {
        if (!isPropertyEqual(*key, withTreeItemProperties, other))
            return false;
    }
    if (childCount() != other.childCount() || totalChildCount() != other.totalChildCount())
        return false;
    // Children are compared by position: the same children in another order make the items
    // unequal.
    for (qsizetype i = 0; i < totalChildCount(); ++i) {
        if (!totalChildAtIndex(i)->isEqual(*other.totalChildAtIndex(i), withTreeItemProperties, idsComparison))
            return false;
    }
    return true;
}

bool KSTreeItem::isPropertyEqual(const KSTreeItemPropertyKey &key, bool withTreeItemProperties,
                                 const KSTreeItem &other) const
{
    // Without tree values, a tree-typed key compares equal whether its trees are there or not:
    // nothing of them needs to be read (or built).
    if (key.isTreeItem() && !withTreeItemProperties)
        return true;
    const QVariant a = key.read(*this);
    const QVariant b = key.read(other);
    if (!a.isValid() && !b.isValid())
        return true;
    // A value on one side only makes the items differ. For example, toVariant() turns a null
    // QString into an invalid variant but an empty one into a valid variant, so the two are
    // unequal.
    if (!a.isValid() || !b.isValid())
        return key.isTreeItem() && !withTreeItemProperties;
    if (key.isTreeItem())
        return !withTreeItemProperties || a.value<KSTreeItemPtr>()->isEqual(*b.value<KSTreeItemPtr>());
    return a == b;
}
