// The item XML: the one XML form of every tree item. One element per persistent key (in the
// class's key order, each with the "className" of its value), then "ID", then "ChildItems" with
// the children's IDs and, when written recursively, one "ChildItem" per child.
//
// Reading trusts nothing in the text: class names resolve only through the closed tables (the
// tree-item class registry and the value class names below), each value must suit its key's
// kind, and each child must suit its parent. Whatever does not fit is skipped, the rest is read.
#pragma once

#include "EZXMLBuilder.h"
#include "KSSerializationProtocol.h"
#include "model/tree/KSTreeItem.h"
#include "model/tree/KSTreeSnapshot.h"

#include <QVariant>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class EZElement;
class EZXMLSink;
class EZXMLStreamWriter;

class KSTreeItemXML : public KSSerializationProtocol
{
public:
    // Serialisation of one item, for code that stores any KSSerializationProtocol.
    explicit KSTreeItemXML(KSTreeItemPtr item);
    bool loadSelf(const EZElement *element) override { return element && loadSelf(*m_item, element); }
    void saveSelfRecursive(EZElement *element, bool recursive) const override
    {
        saveSelfRecursive(*m_item, element, recursive);
    }
    void writeSelf(EZXMLSink &sink, bool recursive) const override { writeSelf(*m_item, sink, recursive); }

    // Writing and reading an item the way its class does it: its own form where it has one
    // (see ClassRules), the item XML otherwise. Values and children use the same dispatch.
    static void saveSelfRecursive(const KSTreeItem &item, EZElement *element, bool recursive);
    static bool loadSelf(KSTreeItem &item, const EZElement *element);

    // The same into the element open in a sink (which may write straight to bytes).
    static void writeSelf(const KSTreeItem &item, EZXMLSink &sink, bool recursive);

    // The item XML itself, for classes whose own form wraps it.
    static void saveItem(const KSTreeItem &item, EZElement &element, bool recursive);
    static void writeItem(const KSTreeItem &item, EZXMLSink &sink, bool recursive);
    static void loadItem(KSTreeItem &item, const EZElement &element);

    // One value element named key, appended to parent; nothing for an absent value, an empty
    // key or no parent.
    static void saveValueForKeyToElement(const QVariant &value, const QString &key, EZElement *parent);
    static void writeValueForKey(const QVariant &value, const QString &key, EZXMLSink &sink);
    // The value a value element holds, or an invalid QVariant. A tree item read here reports its
    // changes to reader.
    static QVariant loadProperty(const EZElement *element, KSTreeItem *reader = nullptr);
    // The values of the "arrayItem" children in order; nothing without an element.
    static std::optional<QVariantList> loadArray(const EZElement *element, KSTreeItem *reader = nullptr);
    // Reads one "ChildItem" and appends it to item when it suits it.
    static void loadChild(KSTreeItem &item, const EZElement *element);

    // For a builder's parse of the item XML: the elements that hold a tree item of a class
    // without a form of its own (values and children) are built straight into items as the text
    // is read, without elements in between, and the reading operations above take those items
    // in their element's place, with the same result.
    static EZXMLBuilder::Claim itemClaim();

    // The class names written for values: "NSNumber", "NSString", "NSDate", "NSArray" (names every
    // installation resolves), a tree item's own class name; "NSData" or "NSObject" otherwise.
    static QString classNameOfValue(const QVariant &value);

    // What a class name in a file stands for. Besides the base names, the concrete class names
    // that other installations write for numbers, strings, dates and lists are known.
    enum class ValueClass { None, TreeItem, List, Number, String, Date };
    static ValueClass valueClassNamed(const QString &className);

    // Follows the item XML of one item as a parse goes through it, and writes into a writer what a
    // save of the item that reading it gives would write, without making that item or any item
    // below it: each value goes through an item of its class kept for that, IDs and children are
    // checked as the reading takes them. It gives up (isSure() false) as soon as telling what the
    // save writes would take more than that: a key the class does not have or out of its order,
    // a value the reading leaves out or a list, a child that the reading would refuse, rename or
    // read by a form of its own, a missing key that a fresh item holds, a second "ID". What it
    // writes is then no longer that save's. Its start and end (and the root element's own) are the
    // caller's to write; the root's class need not write the plain item XML itself.
    class ReadBack
    {
    public:
        ReadBack(const KSTreeItemClassInfo &rootClass, bool recursive, EZXMLStreamWriter &writer);
        ~ReadBack();
        ReadBack(const ReadBack &) = delete;
        ReadBack &operator=(const ReadBack &) = delete;

        // The parse's events inside the root element; false once it has given up.
        // Names and attributes as expat gives them (UTF-8).
        bool startElement(const char *name, const char *const *attributes);
        void characters(std::string_view text);
        bool endElement();
        // The root element has ended (its end is not given here).
        bool isDone() const { return m_done; }
        bool isSure() const { return m_sure; }

    private:
        struct Frame;
        struct ClassFacts;
        bool giveUp() { return m_sure = false; }
        // The few names a file holds, made into strings once.
        const QString &text(const char *utf8);
        ClassFacts *factsOf(const KSTreeItemClassInfo &itemClass);
        bool startItem(const KSTreeItemClassInfo &itemClass, bool recursive, const QString &elementName);
        bool startChild(Frame &parent, const char *const *attributes);
        bool startValue(Frame &parent, const QString &name, const char *const *attributes);
        bool missingKeysAreAbsent(const Frame &item, qsizetype upTo) const;
        bool endText(const Frame &frame);
        bool endPlainString(ClassFacts &facts, const KSTreeItemPropertyKey &key, qsizetype keyIndex);
        static QByteArray writtenElement(const QString &name, const QString &className, const QString &text);
        bool endFrame(Frame &frame);
        bool endItem(const Frame &frame);

        EZXMLStreamWriter &m_writer;
        std::vector<Frame> m_frames;
        std::vector<std::unique_ptr<ClassFacts>> m_classes;
        std::string m_text;  // of the open text
        struct Name
        {
            std::string utf8;  // empty: a free slot
            QString text;
        };
        static constexpr size_t kNameSlots = 128;
        std::vector<Name> m_names;
        size_t m_nameCount = 0;
        QString m_otherName;
        bool m_sure = true;
        bool m_done = false;
    };

    // Per-class rules, inherited by subclasses unless they set their own. A class with a form of
    // its own gives a writing function (write, or save for an element tree) and load;
    // childClass limits the classes its children may be of.
    using SaveForm = void (*)(const KSTreeItem &item, EZElement &element, bool recursive);
    using LoadForm = void (*)(KSTreeItem &item, const EZElement &element);
    using WriteForm = void (*)(const KSTreeItem &item, EZXMLSink &sink, bool recursive);
    struct ClassRules
    {
        SaveForm save = nullptr;
        LoadForm load = nullptr;
        const KSTreeItemClassInfo *childClass = nullptr;  // null: any tree-item class
        WriteForm write = nullptr;  // wins over save
    };
    // Set once per class at start-up, before any reading or writing.
    static void setRulesForClass(const KSTreeItemClassInfo &info, const ClassRules &rules);
    // The rules of the class or of its nearest superclass that has some.
    static ClassRules rulesOf(const KSTreeItemClassInfo &info);
    // Whether an item of the parent class may hold a child of the other class (its childClass).
    static bool canHoldChildOfClass(const KSTreeItemClassInfo &parent, const KSTreeItemClassInfo &child);

private:
    class ItemReader;

    // A held tree kept frozen, written as its tree would be.
    static void writeFrozenValue(const KSTreeSnapshot &tree, const QString &key, EZXMLSink &sink);
    static void writeFrozenItem(const KSTreeSnapshot::Item &item, EZXMLSink &sink);

    // The body of loadItem() for an item that is loading already; readID false leaves its ID as
    // it is.
    static void loadContents(KSTreeItem &item, const EZElement &element, bool readID);
    // Reads a key's value element and stores the value when it suits the key.
    static void loadValue(KSTreeItem &item, const KSTreeItemPropertyKey &key, const EZElement &element);

    KSTreeItemPtr m_item;  // Owned (shared).
};
