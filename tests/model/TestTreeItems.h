// Small tree-item classes and builders shared by the model tests.
#pragma once

#include "model/tree/KSTreeItem.h"

#include "foundation/system/KSLog.h"

#include "support/Journal.h"

#include <QStringList>

#include <ostream>

using namespace Qt::StringLiterals;

// A tree item with a plain string key and a tree-typed key, appended to the base keys.
class NoteItem : public KSTreeItem
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItem::KSTreeItem;

    QString note() const { return m_note; }
    void setNote(const QString &note) { changeValue(noteKey(), m_note, note); }
    KSTreeItemPtr held() const { return m_held; }
    void setHeld(const KSTreeItemPtr &held) { changeValue(heldKey(), m_held, held); }

    static const KSTreeItemPropertyKey &noteKey()
    {
        static const auto key = KSTreeItemPropertyKey::make<NoteItem, QString, &NoteItem::note, &NoteItem::setNote>(u"note"_s);
        return key;
    }
    static const KSTreeItemPropertyKey &heldKey()
    {
        static const auto key =
            KSTreeItemPropertyKey::make<NoteItem, KSTreeItemPtr, &NoteItem::held, &NoteItem::setHeld>(u"held"_s);
        return key;
    }

private:
    QString m_note;
    KSTreeItemPtr m_held;
};

inline const KSTreeItemClassInfo &NoteItem::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<NoteItem, KSTreeItem>(u"NoteItem"_s, {&noteKey(), &heldKey()});
    return info;
}

// An item of class T with a readable ID, marked as a group.
template<typename T = KSTreeItem>
std::shared_ptr<T> makeItem(const QString &id)
{
    auto item = KSTreeItem::create<T>();
    item->setID(id);
    item->setIsGroup(true);
    item->setNeedsReloading(false);
    return item;
}

// Builds a tree from "A(B(C) D)": a name, then its children in parentheses.
template<typename T = KSTreeItem>
std::shared_ptr<T> makeTree(const QString &shape)
{
    qsizetype position = 0;
    std::function<std::shared_ptr<T>()> parse = [&]() {
        QString name;
        while (position < shape.size() && shape.at(position).isLetterOrNumber())
            name += shape.at(position++);
        auto item = makeItem<T>(name);
        if (position < shape.size() && shape.at(position) == u'(') {
            ++position;
            while (shape.at(position) != u')') {
                if (shape.at(position) == u' ') {
                    ++position;
                    continue;
                }
                item->addChild(parse());
            }
            ++position;
        }
        return item;
    };
    return parse();
}

// The IDs of a subtree in pre-order, children in parentheses: "A(B(C) D)".
inline QString shapeOf(const KSTreeItemPtr &item)
{
    QString text = item->ID();
    if (item->totalChildCount() == 0)
        return text;
    QStringList children;
    for (const KSTreeItemPtr &child : item->fastEnumerator())
        children << shapeOf(child);
    return text + u'(' + children.join(u' ') + u')';
}

// Collects the log lines written while it lives.
class LogRecorder : public Journal
{
public:
    LogRecorder() { KSLog::setSink([this](const QString &line) { add(line); }); }
    ~LogRecorder() { KSLog::setSink(nullptr); }
};
