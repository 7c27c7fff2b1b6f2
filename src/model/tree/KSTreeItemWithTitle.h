// A tree item with a title: kept trimmed and without tabs, answered with the class's default title
// when empty, turned into a file-safe name, graded against a search text, and renamed so that no
// sibling of the same class carries the same title. Its one persistent key is "title".
#pragma once

#include "KSTreeItem.h"

class KSTreeItemWithTitle : public KSTreeItem
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItem::KSTreeItem;

    template<typename T = KSTreeItemWithTitle>
    static std::shared_ptr<T> itemWithTitle(const QString &title)
    {
        std::shared_ptr<T> item = create<T>();
        item->setTitle(title);
        return item;
    }

    // The stored title; when empty, the default title unless loading or the class allows empty.
    QString title() const;
    virtual void setTitle(const QString &title);
    virtual QString defaultTitle() const;
    void fillTitleIfItIsEmpty();
    QString shortDescription() const override { return title(); }

    // Usable as a file or folder name, never empty.
    QString safeTitle() const;
    virtual QString relativePath() const;

    struct SearchResult
    {
        KSTreeItemPtr item;
        int weight; // 0 best
    };
    // -1 no match; 0 the whole title; 1 at its start; 2 at the start of a later word; 3 inside.
    int meetsSearch(const QString &text) const;
    // The matching items of the subtree (never a root), best first.
    QList<SearchResult> searchChildren(const QString &text) const;
    bool hasChildWithTitle(const QString &title) const;
    KSTreeItemPtr childWithTitle(const QString &title) const;
    KSTreeItemPtr childGroupWithTitle(const QString &title) const;

    void fixNameIfNeeded() { fixNameIfNeededForParent(parent()); }
    // Adds " 1", " 2", ... until no other child of parent of this very class has the title.
    void fixNameIfNeededForParent(const KSTreeItemPtr &parent);

    bool addChildAtIndex(const KSTreeItemPtr &child, qsizetype index) override;
    bool containString(const QString &text) const override;
    bool isTitledItem() const override { return true; }

    static const KSTreeItemPropertyKey &titleKey();

protected:
    virtual bool neverReturnEmptyString() const { return true; }
    virtual bool shouldFixNamesDuplicationAfterAdd() const { return false; }
    virtual bool shouldFixNamesDuplicationAfterRename() const { return false; }
    // Trimmed of spaces at both ends, then every tab made a space.
    static QString validatedTitle(const QString &title);
    bool hasStoredTitle() const { return !m_title.isEmpty(); }
    // What setTitle does with a title it found to differ from the stored one.
    void changeTitle(const QString &title);

private:
    KSTreeItemPtr firstChildWithTitle(const QString &title, bool groupsOnly) const;

    QString m_title;
};
