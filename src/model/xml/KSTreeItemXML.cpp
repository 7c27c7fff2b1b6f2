#include "KSTreeItemXML.h"

#include "EZElement.h"
#include "EZXMLOutput.h"
#include "EZXMLWriter.h"
#include "model/tree/KSTreeItemClassRegistry.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"

#include <QHash>
#include <QReadWriteLock>

#include <algorithm>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kClassName = u"className"_s;
const QString kID = u"ID"_s;
const QString kChildItems = u"ChildItems"_s;
const QString kChildItem = u"ChildItem"_s;
const QString kArrayItem = u"arrayItem"_s;

// The closed table of value class names: the base names and the concrete class names that other
// installations' platforms report for their values.
const QHash<QString, KSTreeItemXML::ValueClass> &valueClasses()
{
    using V = KSTreeItemXML::ValueClass;
    // Never destroyed: the worker threads read files with it, also while the process ends.
    static const auto *classes = new QHash<QString, V>{
        {u"NSArray"_s, V::List},          {u"NSMutableArray"_s, V::List},   {u"__NSArrayI"_s, V::List},
        {u"__NSArrayM"_s, V::List},       {u"__NSArray0"_s, V::List},       {u"__NSSingleObjectArrayI"_s, V::List},
        {u"__NSCFArray"_s, V::List},      {u"__NSFrozenArrayM"_s, V::List}, {u"NSCFArray"_s, V::List},
        {u"NSNumber"_s, V::Number},       {u"__NSCFNumber"_s, V::Number},   {u"__NSCFBoolean"_s, V::Number},
        {u"NSCFNumber"_s, V::Number},     {u"NSCFBoolean"_s, V::Number},    {u"NSDecimalNumber"_s, V::Number},
        {u"NSString"_s, V::String},       {u"NSMutableString"_s, V::String}, {u"__NSCFString"_s, V::String},
        {u"__NSCFConstantString"_s, V::String}, {u"NSTaggedPointerString"_s, V::String},
        {u"NSCFString"_s, V::String},     {u"NSConstantString"_s, V::String}, {u"NSPathStore2"_s, V::String},
        {u"__NSLocalizedString"_s, V::String}, {u"NSLocalizableString"_s, V::String},
        {u"NSDate"_s, V::Date},           {u"__NSDate"_s, V::Date},         {u"__NSTaggedDate"_s, V::Date},
        {u"NSCalendarDate"_s, V::Date},   {u"__NSCFDate"_s, V::Date},
    };
    return *classes;
}

struct RulesTable
{
    QReadWriteLock lock;
    QHash<const KSTreeItemClassInfo *, KSTreeItemXML::ClassRules> rules;
};

RulesTable &rulesTable()
{
    // Never destroyed: the worker threads write files with it, also while the process ends.
    static auto *table = new RulesTable;
    return *table;
}

// The rules of the class or of its nearest superclass that has some.
KSTreeItemXML::ClassRules rulesFor(const KSTreeItemClassInfo &info)
{
    RulesTable &table = rulesTable();
    QReadLocker locker(&table.lock);
    if (table.rules.isEmpty())
        return {};
    for (const KSTreeItemClassInfo *c = &info; c; c = c->superclass()) {
        const auto found = table.rules.constFind(c);
        if (found != table.rules.constEnd())
            return *found;
    }
    return {};
}

// Element names of the item XML are matched without regard to case; most names differ in length,
// which settles it without the slower comparison.
bool isNamed(const QString &name, const QString &expected)
{
    return name.size() == expected.size() && name.compare(expected, Qt::CaseInsensitive) == 0;
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// The same for a name as the parse gives it, in UTF-8, and one of the item XML's names (which are
// ASCII): each element's name is matched against several. As far as the name is ASCII its bytes
// stand where the expected name's characters do, and a name that differs there, or that has more
// or fewer ASCII characters, is no match; only a name with another character in that stretch,
// which may fold to an ASCII one, is compared as text.
bool isNamed(std::string_view name, const QString &expected)
{
    const QChar *units = expected.constData();
    const size_t common = std::min(name.size(), size_t(expected.size()));
    for (size_t i = 0; i < common; ++i) {
        const uchar c = uchar(name[i]);
        if (c >= 0x80)
            return isNamed(QString::fromUtf8(name), expected);
        if (asciiLower(c) != asciiLower(units[i].unicode()))
            return false;
    }
    return name.size() == size_t(expected.size());
}

// Whether a key's name is that UTF-8 name, exactly, by the same look along its ASCII start.
bool isKeyNamed(const QString &key, std::string_view name)
{
    const QChar *units = key.constData();
    const size_t common = std::min(name.size(), size_t(key.size()));
    for (size_t i = 0; i < common; ++i) {
        const uchar c = uchar(name[i]);
        if (c >= 0x80)
            return key == QString::fromUtf8(name);
        if (c != units[i].unicode())
            return false;
    }
    return name.size() == size_t(key.size());
}

// The last child element of that name; the item XML's reading lets a later element win.
const EZElement *lastChildNamed(const EZElement &element, const QString &name)
{
    const EZElement *found = nullptr;
    for (qsizetype i = 0; i < element.childCount(); ++i) {
        if (isNamed(element.childAt(i)->name(), name))
            found = element.childAt(i);
    }
    return found;
}

bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short:
    case QMetaType::UShort: case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isList(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList;
}

bool isTreeItem(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<KSTreeItemPtr>() && value.value<KSTreeItemPtr>();
}

// An element whose item was built while the text was read (see itemClaim()): it keeps the
// element's name and attributes, and the item stands for its contents.
class PrebuiltItemElement final : public EZElement
{
public:
    PrebuiltItemElement(const QString &name, const QList<EZAttribute> &attributes, KSTreeItemPtr item)
        : EZElement(name)
        , item(std::move(item))
    {
        addAttributes(attributes);
    }

    const KSTreeItemPtr item;
};

// The item of an element built while the text was read, its tree given the loading counter of
// the reading that takes it in: the reader leaves every item of it loading once, which is what a
// value taken in by its holder's loadItem() needs, so that only the end of that loading walks it.
KSTreeItemPtr prebuiltItem(const EZElement *element, int loading)
{
    const auto *prebuilt = dynamic_cast<const PrebuiltItemElement *>(element);
    if (!prebuilt)
        return nullptr;
    if (prebuilt->item->loadingCounter() != loading)
        prebuilt->item->setIsLoading(loading);
    return prebuilt->item;
}

// The value of a text of one to eighteen ASCII digits (which no integer overflows), as a number;
// none for any other text.
std::optional<qlonglong> plainInteger(std::string_view text)
{
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    qlonglong value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The text an element of that text gives (EZElement::value()).
QString elementValue(const QString &text)
{
    return text.isEmpty() || text == QLatin1String("(null)") ? QLatin1String("") : text;
}

}  // namespace

// Builds the item of a claimed element while the text is read, in the order and with the
// outcome of loadProperty() and loadChild() reading its element: every element inside it is
// taken as that reading would take it (values, the ID, children and their items), and only what
// has a form of its own (lists, classes with their own reading) is built as an element and read
// as one when it ends.
class KSTreeItemXML::ItemReader : public EZXMLBuilder::SubtreeReader
{
public:
    ItemReader(QString name, QList<EZAttribute> attributes, const KSTreeItemClassInfo &itemClass,
               EZXMLBuilder::Strings &strings)
        : m_name(std::move(name))
        , m_attributes(std::move(attributes))
        , m_strings(strings)
    {
        // As loadSelf() reads an item of a class without a form of its own: loadItem().
        Frame root;
        root.kind = Kind::Item;
        root.role = Role::Root;
        root.item = KSTreeItem::createWithoutID(itemClass);  // on the parse's own thread
        root.item->beginLoading();
        m_frames.push_back(std::move(root));
        m_classes.reserve(kClassesKept);
    }

    bool startElement(std::string_view name, const EZXMLBuilder::Attributes &attributes) override
    {
        Frame &top = m_frames.back();
        switch (top.kind) {
        case Kind::Skip:
            if (top.countsChildren && top.skipDepth == 1)
                ++top.childCount;
            ++top.skipDepth;
            return true;
        case Kind::Text:
            // Elements inside a value's text give nothing (its text is its own pieces only).
            pushSkip();
            return true;
        case Kind::Item:
            break;
        }
        if (name.empty()) {
            pushSkip();
        } else if (isNamed(name, kID)) {
            pushText(Kind::Text, nullptr, ValueClass::None, {});
            m_frames.back().isID = true;
        } else if (isNamed(name, kChildItems)) {
            // The children's IDs are known from the children themselves; how many there are
            // gives their list its size.
            pushSkip();
            m_frames.back().countsChildren = true;
        } else if (isNamed(name, kChildItem)) {
            return startChild(top, attributes);
        } else {
            return startValue(top, name, attributes);
        }
        return true;
    }

    void characters(std::string_view text) override
    {
        Frame &top = m_frames.back();
        if (top.kind == Kind::Text)
            m_text.append(text);
    }

    void endElement() override
    {
        if (Frame &top = m_frames.back(); top.kind == Kind::Skip && top.skipDepth > 1) {
            --top.skipDepth;
            return;
        }
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        switch (frame.kind) {
        case Kind::Skip:
            if (frame.countsChildren)
                reserveChildren(*m_frames.back().item, frame.childCount);
            break;
        case Kind::Text:
            endText(frame);
            break;
        case Kind::Item:
            endItem(frame);
            break;
        }
    }

    void element(std::unique_ptr<EZElement> element) override
    {
        Frame &top = m_frames.back();
        KSTreeItem &item = *top.item;
        if (top.pendingKey)
            loadValue(item, *top.pendingKey, *element);
        else
            loadChild(item, element.get());
        top.pendingKey = nullptr;
    }

    // Items and their lists of children read no text of their own: what stands between their
    // elements is indentation.
    bool ignoresTextOf(std::string_view name) const override
    {
        return isNamed(name, kChildItem) || isNamed(name, kChildItems);
    }

    std::unique_ptr<EZElement> finish() override
    {
        // Still loading: whoever takes the tree in gives it its own counter (prebuiltItem()).
        Frame &root = m_frames.front();
        giveIDIfNone(root);
        root.item->setNeedsReloading(false);
        KSTreeItem::countItemsMadeForThisThread(m_madeAside);
        return std::make_unique<PrebuiltItemElement>(m_name, m_attributes, root.item);
    }

private:
    enum class Kind { Item, Text, Skip };
    enum class Role {
        Root,        // the claimed element's item
        Value,       // a tree item held as the value of the enclosing item's key
        AttachedChild,  // a child attached empty and filled in place
        Child,       // a child read whole, then attached
    };

    // A class name as the file writes it, with what it stands for (the tables it is looked up in
    // are set at start-up): a file names a few classes, on every row.
    struct NamedClass
    {
        std::string utf8;
        QString name;
        ValueClass valueClass = ValueClass::None;
        const KSTreeItemClassInfo *itemClass = nullptr;  // the tree-item class of that name
        bool hasOwnForm = false;                         // which reads itself in a form of its own
        // Whether an item of that class may be a child of one of the parent's class, kept for the
        // last parent's class asked about.
        bool canBeChildOf(const KSTreeItemClassInfo &parentClass)
        {
            if (parentAsked != &parentClass) {
                parentAsked = &parentClass;
                canBeChild = canHoldChildOfClass(parentClass, *itemClass);
            }
            return canBeChild;
        }
        const KSTreeItemClassInfo *parentAsked = nullptr;
        bool canBeChild = false;
    };
    static constexpr size_t kClassesKept = 16;

    struct Frame
    {
        Kind kind = Kind::Skip;
        int skipDepth = 1;  // the elements it stands for: the skipped one and those open inside it
        // A list of children's IDs, and how many elements it has held.
        bool countsChildren = false;
        qsizetype childCount = 0;
        // Items:
        Role role = Role::Root;
        KSTreeItemPtr item;
        qsizetype nextKey = 0;  // files list the keys in the class's order: that one is tried first
        const KSTreeItemPropertyKey *pendingKey = nullptr;  // of an element being built for this item
        // Texts, and values held by the enclosing item:
        const KSTreeItemPropertyKey *key = nullptr;
        QString className;
        bool isID = false;
        bool hasID = false;  // an item's: its "ID" has ended
        ValueClass valueClass = ValueClass::None;
    };

    // The builder may feed this reader on a helper thread: the items it makes there count as the
    // parse's thread's, whose reading they are.
    KSTreeItemPtr make(const KSTreeItemClassInfo &itemClass)
    {
        if (std::this_thread::get_id() != m_parseThread)
            ++m_madeAside;
        return KSTreeItem::createWithoutID(itemClass);
    }

    void pushSkip()
    {
        Frame frame;
        frame.kind = Kind::Skip;
        m_frames.push_back(std::move(frame));
    }

    void pushText(Kind kind, const KSTreeItemPropertyKey *key, ValueClass valueClass, const QString &className)
    {
        Frame frame;
        frame.kind = kind;
        frame.key = key;
        frame.valueClass = valueClass;
        frame.className = className;
        m_frames.push_back(std::move(frame));
        m_text.clear();
    }

    // loadChild(): the same refusals, then the child filled in place when it can be attached
    // empty (it takes its ID when its "ID" ends), else read whole and attached when it ends.
    bool startChild(Frame &parent, const EZXMLBuilder::Attributes &attributes)
    {
        KSTreeItem &item = *parent.item;
        NamedClass *named = classOf(attributes);
        if (!named) {
            pushSkip();
            return true;
        }
        const KSTreeItemClassInfo *childClass = named->itemClass;
        if (!childClass || named->hasOwnForm || !named->canBeChildOf(item.classInfo())) {
            parent.pendingKey = nullptr;
            return false;  // loadChild() reads the element, warnings and all
        }
        Frame frame;
        frame.kind = Kind::Item;
        frame.item = make(*childClass);
        frame.className = named->name;
        if (item.isLoading() && item.isGroup() && item.addChild(frame.item)) {
            frame.role = Role::AttachedChild;
        } else {
            frame.role = Role::Child;
            frame.item->beginLoading();
        }
        m_frames.push_back(std::move(frame));
        return true;
    }

    // loadContents() on a key's element: loadValue() with what loadProperty() gives.
    bool startValue(Frame &parent, std::string_view name, const EZXMLBuilder::Attributes &attributes)
    {
        const KSTreeItemClassInfo::KeyList &keys = parent.item->classInfo().keys();
        const bool inOrder = parent.nextKey < keys.size() && isKeyNamed(keys[parent.nextKey]->name, name);
        const KSTreeItemPropertyKey *key =
            inOrder ? keys[parent.nextKey] : parent.item->classInfo().keyNamed(QString::fromUtf8(name));
        if (!key) {
            pushSkip();  // a key of a newer version
            return true;
        }
        parent.nextKey = inOrder ? parent.nextKey + 1 : keys.indexOf(key) + 1;
        const NamedClass *named = classOf(attributes);
        const ValueClass valueClass = named ? named->valueClass : ValueClass::None;
        switch (valueClass) {
        case ValueClass::None:
            pushSkip();
            return true;
        case ValueClass::List:
            parent.pendingKey = key;
            return false;
        case ValueClass::TreeItem: {
            if (named->hasOwnForm) {
                parent.pendingKey = key;
                return false;
            }
            Frame frame;
            frame.kind = Kind::Item;
            frame.role = Role::Value;
            frame.key = key;
            frame.className = named->name;
            frame.item = make(*named->itemClass);
            frame.item->beginLoading();
            m_frames.push_back(std::move(frame));
            return true;
        }
        case ValueClass::Number:
        case ValueClass::String:
        case ValueClass::Date:
            pushText(Kind::Text, key, valueClass, named->name);
            return true;
        }
        return true;
    }

    // What the element's "className" names; null when it has none or an empty one.
    NamedClass *classOf(const EZXMLBuilder::Attributes &attributes)
    {
        const std::optional<std::string_view> utf8 = attributes.utf8Value("className");
        if (!utf8 || utf8->empty())
            return nullptr;
        for (NamedClass &named : m_classes) {
            if (named.utf8 == *utf8)
                return &named;
        }
        // A hostile file may name classes without end: those past the first few are looked up
        // each time they come.
        NamedClass &named = m_classes.size() < kClassesKept ? m_classes.emplace_back() : m_otherClass;
        named = NamedClass();
        named.utf8 = *utf8;
        named.name = m_strings.text(*utf8);
        named.valueClass = valueClassNamed(named.name);
        named.itemClass = KSTreeItemClassRegistry::instance().classNamed(named.name);
        named.hasOwnForm = named.itemClass && rulesFor(*named.itemClass).load;
        return &named;
    }

    void endText(Frame &frame)
    {
        Frame &owner = m_frames.back();
        KSTreeItem &item = *owner.item;
        // Most numbers of a file are small counts and flags ("0", "1"), read as
        // propertyValueFromString() reads them, without a string.
        if (frame.valueClass == ValueClass::Number) {
            if (const std::optional<qlonglong> number = plainInteger(m_text)) {
                setValue(item, *frame.key, QVariant(*number), frame.className);
                return;
            }
        }
        // Other short numbers and dates repeat all over a file too and come from the shared
        // strings; texts of rows (titles, notes, IDs) seldom do, and a table of them grown to its
        // limit only costs each lookup its misses.
        const bool shared = m_text.size() <= 16 && !frame.isID && frame.valueClass != ValueClass::String;
        const QString text = elementValue(shared ? m_strings.text(m_text) : EZXML::textFromUtf8(m_text));
        if (frame.isID) {
            owner.hasID = true;
            if (owner.role == Role::AttachedChild) {
                // loadChild() gives a child that repeats a sibling's ID a fresh one.
                const KSTreeItemPtr parent = item.parent();
                const KSTreeItemPtr sibling = parent ? parent->fastEnumerator().objectByID(text) : nullptr;
                if (sibling && sibling.get() != &item) {
                    KSLog::log(u"WARNING::Gave a fresh ID to a child that repeats its sibling's ID %1"_s.arg(text));
                    item.setID(newUUIDString());
                    return;
                }
            }
            item.setID(text);
            return;
        }
        static const QMetaType types[] = {QMetaType(), QMetaType(), QMetaType(), QMetaType::fromType<double>(),
                                          QMetaType::fromType<QString>(), QMetaType::fromType<QDateTime>()};
        setValue(item, *frame.key, propertyValueFromString(text, types[int(frame.valueClass)]), frame.className);
    }

    // A group about to take its children in makes room for as many as its list of IDs names, up to
    // a bound (a damaged file may name many more than it holds): a list grown one child at a time
    // would copy itself over and over, and hold more than it needs until the item ends.
    static void reserveChildren(KSTreeItem &item, qsizetype count)
    {
        constexpr qsizetype kMostReserved = 4096;
        if (item.isLoading() && item.isGroup())
            item.reserveChildren(std::min(count, kMostReserved));
    }

    // An item made without an ID whose text gave it none gets a fresh one, as it would have had.
    static void giveIDIfNone(const Frame &frame)
    {
        if (!frame.hasID)
            frame.item->setID(newUUIDString());
    }

    void endItem(Frame &frame)
    {
        KSTreeItem &item = *frame.item;
        // Its children are all in: a list grown one child at a time holds room for up to twice as
        // many, which a million rows would keep for as long as they are open.
        item.squeezeChildren();
        giveIDIfNone(frame);
        item.setNeedsReloading(false);
        switch (frame.role) {
        case Role::Root:
            break;
        case Role::AttachedChild:
            break;
        case Role::Child: {
            item.endLoading();
            KSTreeItem &parent = *m_frames.back().item;
            // A damaged file may repeat an ID among siblings; the child index would refuse the
            // later one, so it gets a fresh ID instead of being lost.
            if (parent.fastEnumerator().containsObject(item)) {
                KSLog::log(u"WARNING::Gave a fresh ID to a child that repeats its sibling's ID %1"_s.arg(item.ID()));
                item.setID(newUUIDString());
            }
            parent.addChild(frame.item);  // refuses, with its own warning, when the parent is not a group
            break;
        }
        case Role::Value: {
            item.endLoading();
            KSTreeItem &holder = *m_frames.back().item;
            item.setEventsNotifier(&holder);
            setValue(holder, *frame.key, QVariant::fromValue(frame.item), frame.className);
            break;
        }
        }
    }

    // loadValue() with a value read.
    static void setValue(KSTreeItem &item, const KSTreeItemPropertyKey &key, const QVariant &value,
                         const QString &className)
    {
        if (!value.isValid())
            return;
        if (!key.accepts(value)) {
            KSLog::log(u"WARNING::Skipped a value of class %1 for the key %2 of %3"_s.arg(className, key.name,
                                                                                         item.ksClassName()));
            return;
        }
        key.write(item, value);
    }

    QString m_name;
    QList<EZAttribute> m_attributes;
    EZXMLBuilder::Strings &m_strings;
    const std::thread::id m_parseThread = std::this_thread::get_id();
    quint64 m_madeAside = 0;
    std::vector<Frame> m_frames;  // the root's item first
    std::vector<NamedClass> m_classes;  // never more than kClassesKept, so never moved
    NamedClass m_otherClass;
    // The text of the open text frame: only one is ever open (elements inside one are skipped),
    // and one buffer for all of them spares an allocation per long value.
    std::string m_text;
};

EZXMLBuilder::Claim KSTreeItemXML::itemClaim()
{
    return [](const QString &name, const EZXMLBuilder::Attributes &attributes,
              EZXMLBuilder::Strings &strings) -> std::unique_ptr<EZXMLBuilder::SubtreeReader> {
        const QString className = attributes.value("className");
        if (className.isEmpty() || valueClassNamed(className) != ValueClass::TreeItem)
            return nullptr;
        const KSTreeItemClassInfo *itemClass = KSTreeItemClassRegistry::instance().classNamed(className);
        if (!itemClass || rulesFor(*itemClass).load)
            return nullptr;
        return std::make_unique<ItemReader>(name, attributes.all(), *itemClass, strings);
    };
}

KSTreeItemXML::KSTreeItemXML(KSTreeItemPtr item)
    : m_item(std::move(item))
{
    Q_ASSERT(m_item);
}

void KSTreeItemXML::setRulesForClass(const KSTreeItemClassInfo &info, const ClassRules &rules)
{
    RulesTable &table = rulesTable();
    QWriteLocker locker(&table.lock);
    table.rules.insert(&info, rules);
}

KSTreeItemXML::ClassRules KSTreeItemXML::rulesOf(const KSTreeItemClassInfo &info)
{
    return rulesFor(info);
}

bool KSTreeItemXML::canHoldChildOfClass(const KSTreeItemClassInfo &parent, const KSTreeItemClassInfo &child)
{
    const KSTreeItemClassInfo *allowed = rulesFor(parent).childClass;
    return !allowed || child.inheritsFrom(*allowed);
}

// ---- writing -----------------------------------------------------------------------------------

void KSTreeItemXML::saveSelfRecursive(const KSTreeItem &item, EZElement *element, bool recursive)
{
    if (!element)
        return;
    EZElementSink sink(*element);
    writeSelf(item, sink, recursive);
}

void KSTreeItemXML::writeSelf(const KSTreeItem &item, EZXMLSink &sink, bool recursive)
{
    const ClassRules rules = rulesFor(item.classInfo());
    if (rules.write) {
        rules.write(item, sink, recursive);
    } else if (rules.save) {
        EZElement element(kChildItem);
        rules.save(item, element, recursive);
        sink.writeContentsOf(element);
    } else {
        writeItem(item, sink, recursive);
    }
}

void KSTreeItemXML::saveItem(const KSTreeItem &item, EZElement &element, bool recursive)
{
    EZElementSink sink(element);
    writeItem(item, sink, recursive);
}

void KSTreeItemXML::writeItem(const KSTreeItem &item, EZXMLSink &sink, bool recursive)
{
    // The class name is the element's one attribute: set first, it stands where setting it last
    // would put it.
    sink.setAttribute(kClassName, item.ksClassName());
    for (const KSTreeItemPropertyKey *key : item.classInfo().keys()) {
        if (key->name.isEmpty())
            continue;
        if (const auto frozen = key->isTreeItem() ? item.frozenHeldTree(*key) : nullptr)
            writeFrozenValue(*frozen, key->name, sink);
        else
            writeValueForKey(key->read(item), key->name, sink);
    }
    sink.writeTextElement(kID, item.ID());

    sink.startElement(kChildItems);
    for (const KSTreeItemPtr &child : item.fastEnumerator())
        sink.writeTextElement(kID, child->ID());
    sink.endElement();
    if (!recursive)
        return;
    for (const KSTreeItemPtr &child : item.fastEnumerator()) {
        sink.startElement(kChildItem);
        sink.setAttribute(kClassName, child->ksClassName());
        writeSelf(*child, sink, true);
        sink.endElement();
    }
}

void KSTreeItemXML::saveValueForKeyToElement(const QVariant &value, const QString &key, EZElement *parent)
{
    if (!parent)
        return;
    EZElementSink sink(*parent);
    writeValueForKey(value, key, sink);
}

void KSTreeItemXML::writeValueForKey(const QVariant &value, const QString &key, EZXMLSink &sink)
{
    if (!value.isValid() || key.isEmpty())
        return;
    sink.startElement(key);
    sink.setAttribute(kClassName, classNameOfValue(value));
    if (isTreeItem(value)) {
        // A held tree is written whole, whether or not its holder is written recursively.
        writeSelf(*value.value<KSTreeItemPtr>(), sink, true);
    } else if (isList(value)) {
        for (const QVariant &member : value.toList())
            writeValueForKey(member, kArrayItem, sink);
    } else {
        sink.setText(stringOrEmpty(stringFromPropertyValue(value)));
    }
    sink.endElement();
}

void KSTreeItemXML::writeFrozenValue(const KSTreeSnapshot &tree, const QString &key, EZXMLSink &sink)
{
    // Written from the snapshot itself when its items write the plain item XML and copy all
    // their values (what a thawed tree would write is then exactly what the snapshot holds).
    const bool plain = tree.hasEveryValue()
        && std::all_of(tree.classes().cbegin(), tree.classes().cend(), [](const KSTreeItemClassInfo *itemClass) {
               const ClassRules rules = rulesFor(*itemClass);
               return !rules.write && !rules.save;
           });
    if (!plain) {
        writeValueForKey(QVariant::fromValue(tree.thaw()), key, sink);
        return;
    }
    sink.startElement(key);
    sink.setAttribute(kClassName, tree.root().classInfo().className());
    writeFrozenItem(tree.root(), sink);
    sink.endElement();
}

void KSTreeItemXML::writeFrozenItem(const KSTreeSnapshot::Item &item, EZXMLSink &sink)
{
    // writeItem() of the thawed item, written recursively.
    sink.setAttribute(kClassName, item.classInfo().className());
    item.forEachValue([&sink](const KSTreeItemPropertyKey &key, const KSTreeSnapshot::Value &value) {
        if (key.name.isEmpty())
            return;
        if (value.tree)
            writeFrozenValue(*value.tree, key.name, sink);
        else
            writeValueForKey(value.value, key.name, sink);
    });
    sink.writeTextElement(kID, item.ID());

    sink.startElement(kChildItems);
    KSTreeSnapshot::Item child = item.firstChild();
    for (qsizetype i = 0; i < item.childCount(); ++i, child = child.nextSibling())
        sink.writeTextElement(kID, child.ID());
    sink.endElement();
    child = item.firstChild();
    for (qsizetype i = 0; i < item.childCount(); ++i, child = child.nextSibling()) {
        sink.startElement(kChildItem);
        sink.setAttribute(kClassName, child.classInfo().className());
        writeFrozenItem(child, sink);
        sink.endElement();
    }
}

QString KSTreeItemXML::classNameOfValue(const QVariant &value)
{
    if (isTreeItem(value))
        return value.value<KSTreeItemPtr>()->ksClassName();
    if (isList(value))
        return u"NSArray"_s;
    if (isNumber(value))
        return u"NSNumber"_s;
    switch (value.metaType().id()) {
    case QMetaType::QString: return u"NSString"_s;
    case QMetaType::QDateTime: return u"NSDate"_s;
    case QMetaType::QByteArray: return u"NSData"_s;
    default: return u"NSObject"_s;
    }
}

// ---- reading -----------------------------------------------------------------------------------

KSTreeItemXML::ValueClass KSTreeItemXML::valueClassNamed(const QString &className)
{
    if (className.isEmpty())
        return ValueClass::None;
    // A file names few value classes, mostly one after another the same: the last one found is
    // checked before the table.
    thread_local QString lastName;  // a key of the table, which lives as long as the program
    thread_local ValueClass lastClass = ValueClass::None;
    if (className == lastName)
        return lastClass;
    // The two tables share no name, so the cheaper one goes first.
    if (const auto found = valueClasses().constFind(className); found != valueClasses().constEnd()) {
        lastName = found.key();
        lastClass = *found;
        return lastClass;
    }
    return KSTreeItemClassRegistry::instance().classNamed(className) ? ValueClass::TreeItem : ValueClass::None;
}

bool KSTreeItemXML::loadSelf(KSTreeItem &item, const EZElement *element)
{
    if (!element)
        return false;
    const ClassRules rules = rulesFor(item.classInfo());
    if (rules.load)
        rules.load(item, *element);
    else
        loadItem(item, *element);
    return true;
}

void KSTreeItemXML::loadItem(KSTreeItem &item, const EZElement &element)
{
    item.beginLoading();
    loadContents(item, element, true);
    item.endLoading();
}

void KSTreeItemXML::loadContents(KSTreeItem &item, const EZElement &element, bool readID)
{
    const KSTreeItemClassInfo::KeyList &keys = item.classInfo().keys();
    qsizetype nextKey = 0;  // files list the keys in the class's order: try that one first
    for (qsizetype i = 0; i < element.childCount(); ++i) {
        const EZElement *child = element.childAt(i);
        const QString &name = child->name();
        if (name.isEmpty())
            continue;
        if (isNamed(name, kID)) {
            if (readID)
                item.setID(child->value());
        } else if (isNamed(name, kChildItems)) {
            continue;  // the children's IDs are known from the children themselves
        } else if (isNamed(name, kChildItem)) {
            loadChild(item, child);
        } else {
            const KSTreeItemPropertyKey *key = nextKey < keys.size() && keys[nextKey]->name == name
                ? keys[nextKey]
                : item.classInfo().keyNamed(name);
            if (!key)
                continue;  // a key of a newer version
            nextKey = keys.indexOf(key) + 1;
            loadValue(item, *key, *child);
        }
    }
    item.setNeedsReloading(false);
}

void KSTreeItemXML::loadValue(KSTreeItem &item, const KSTreeItemPropertyKey &key, const EZElement &element)
{
    // A tree read already takes the item's counter before the item holds it, which then walks
    // nothing more of it; loadProperty() gives one out of any loading, as a list holds it.
    QVariant value;
    if (const KSTreeItemPtr tree = prebuiltItem(&element, item.loadingCounter())) {
        tree->setEventsNotifier(&item);
        value = QVariant::fromValue(tree);
    } else {
        value = loadProperty(&element, &item);
    }
    if (!value.isValid())
        return;
    if (!key.accepts(value)) {
        KSLog::log(u"WARNING::Skipped a value of class %1 for the key %2 of %3"_s.arg(
            element.valueForAttributeNamed(kClassName), key.name, item.ksClassName()));
        return;
    }
    key.write(item, value);
}

QVariant KSTreeItemXML::loadProperty(const EZElement *element, KSTreeItem *reader)
{
    if (!element)
        return {};
    const QString className = element->valueForAttributeNamed(kClassName);
    switch (valueClassNamed(className)) {
    case ValueClass::None:
        return {};
    case ValueClass::TreeItem: {
        KSTreeItemPtr value = prebuiltItem(element, 0);
        if (!value) {
            value = KSTreeItemClassRegistry::instance().classNamed(className)->createObject();
            loadSelf(*value, element);
        }
        if (reader)
            value->setEventsNotifier(reader);
        return QVariant::fromValue(value);
    }
    case ValueClass::List: {
        const std::optional<QVariantList> list = loadArray(element, reader);
        return list ? QVariant(*list) : QVariant();
    }
    case ValueClass::Number:
        return propertyValueFromString(element->value(), QMetaType::fromType<double>());
    case ValueClass::String:
        return propertyValueFromString(element->value(), QMetaType::fromType<QString>());
    case ValueClass::Date:
        return propertyValueFromString(element->value(), QMetaType::fromType<QDateTime>());
    }
    return {};
}

std::optional<QVariantList> KSTreeItemXML::loadArray(const EZElement *element, KSTreeItem *reader)
{
    if (!element)
        return std::nullopt;
    QVariantList list;
    for (qsizetype i = 0; i < element->childCount(); ++i) {
        const EZElement *member = element->childAt(i);
        if (member->name() != kArrayItem)
            continue;
        const QVariant value = loadProperty(member, reader);
        if (value.isValid())
            list.append(value);
    }
    return list;
}

void KSTreeItemXML::loadChild(KSTreeItem &item, const EZElement *element)
{
    const QString className = element ? element->valueForAttributeNamed(kClassName) : QString();
    if (className.isEmpty())
        return;
    const KSTreeItemClassInfo *childClass = KSTreeItemClassRegistry::instance().classNamed(className);
    if (!childClass) {
        KSLog::log(u"WARNING::Skipped a child of unknown class %1 in %2"_s.arg(className, item.ksClassName()));
        return;
    }
    if (!canHoldChildOfClass(item.classInfo(), *childClass)) {
        KSLog::log(u"WARNING::Skipped a child of class %1 that %2 cannot hold"_s.arg(className, item.ksClassName()));
        return;
    }
    if (const KSTreeItemPtr child = prebuiltItem(element, 0)) {
        // Read already, with the ID its element ends with: attached as below.
        if (item.isLoading() && item.isGroup() && !item.fastEnumerator().containsObject(*child) && item.addChild(child))
            return;
        if (item.fastEnumerator().containsObject(*child)) {
            KSLog::log(u"WARNING::Gave a fresh ID to a child that repeats its sibling's ID %1"_s.arg(child->ID()));
            child->setID(newUUIDString());
        }
        item.addChild(child);
        return;
    }
    const KSTreeItemPtr child = childClass->createObject();
    // A child in the item XML is attached while still empty and then filled in place: attaching
    // walks nothing, and the parent's loading covers the child's whole subtree, so reading a tree
    // visits each item a fixed number of times instead of once per level above it. It takes the
    // ID its element ends with first (the last "ID" wins), so that the parent indexes it right.
    if (!rulesFor(*childClass).load && item.isLoading() && item.isGroup()) {
        if (const EZElement *id = lastChildNamed(*element, kID))
            child->setID(id->value());
        if (!item.fastEnumerator().containsObject(*child) && item.addChild(child)) {
            loadContents(*child, *element, false);
            return;
        }
    }
    // Otherwise the child is read whole before it is attached, so that the warnings of a refused
    // or renamed child come in the same order whichever form it has.
    loadSelf(*child, element);
    // A damaged file may repeat an ID among siblings; the child index would refuse the later
    // one, so it gets a fresh ID instead of being lost.
    if (item.fastEnumerator().containsObject(*child)) {
        KSLog::log(u"WARNING::Gave a fresh ID to a child that repeats its sibling's ID %1"_s.arg(child->ID()));
        child->setID(newUUIDString());
    }
    item.addChild(child);  // refuses, with its own warning, when the item is not a group
}

// ---- what a save writes of what a reading gives ------------------------------------------------

// What the check needs of a class, worked out when it first meets the class.
struct KSTreeItemXML::ReadBack::ClassFacts
{
    // The last short texts of a key's values and what a save writes for them: numbers, flags and
    // dates repeat all over an outline.
    struct Written
    {
        std::string raw;
        ValueClass valueClass = ValueClass::None;  // the class the file names with it
        QString className;
        QString text;
        QByteArray element;  // as the writer writes it, without the line's indentation and break
        bool group = false;
    };
    static constexpr size_t kRemembered = 8;

    const KSTreeItemClassInfo *itemClass = nullptr;
    KSTreeItemPtr scratch;  // takes each value read, and gives back what it keeps of it
    std::vector<bool> heldByDefault;  // per key: a fresh item holds a value, which a save writes
    bool groupByDefault = false;
    bool plain = false;  // reads and writes the plain item XML
    std::vector<std::vector<Written>> written;  // per key
    std::vector<std::pair<QByteArray, QByteArray>> stringTags;  // per key: a string value's tags
};

struct KSTreeItemXML::ReadBack::Frame
{
    enum class Kind { Item, Text, ItemID, ChildIDs, ChildID };
    enum class Stage { Keys, AfterID, AfterChildItems };
    Kind kind = Kind::Item;
    // Items:
    ClassFacts *facts = nullptr;
    bool recursive = true;
    bool isRoot = false;
    bool isChild = false;  // a "ChildItem", whose ID its parent's "ChildItems" gave first
    Stage stage = Stage::Keys;
    qsizetype nextKey = 0;
    bool group = false;  // declared a group: takes children
    std::string id;  // in UTF-8
    std::vector<std::string> childIDs;  // as "ChildItems" lists them
    size_t childrenSeen = 0;
    // Texts of values:
    const KSTreeItemPropertyKey *key = nullptr;
    qsizetype keyIndex = 0;
    ValueClass valueClass = ValueClass::None;
};

namespace {

// The value of the attribute of that name among expat's pairs; null when there is none.
const char *attributeNamed(const char *const *attributes, std::string_view name)
{
    for (const char *const *pair = attributes; pair && pair[0]; pair += 2) {
        if (name == pair[0])
            return pair[1];
    }
    return nullptr;
}

const KSTreeItemPropertyKey *isGroupKey()
{
    static const KSTreeItemPropertyKey *key = KSTreeItem::staticClassInfo().keyNamed(u"isGroup"_s);
    return key;
}

}  // namespace

KSTreeItemXML::ReadBack::ReadBack(const KSTreeItemClassInfo &rootClass, bool recursive, EZXMLStreamWriter &writer)
    : m_writer(writer)
{
    m_names.resize(kNameSlots);  // text() hands out references into it: never resized
    Frame root;
    root.facts = factsOf(rootClass);
    root.recursive = recursive;
    root.isRoot = true;
    root.group = root.facts->groupByDefault;
    m_frames.push_back(std::move(root));
    m_writer.setAttribute(kClassName, rootClass.className());
}

KSTreeItemXML::ReadBack::~ReadBack() = default;

KSTreeItemXML::ReadBack::ClassFacts *KSTreeItemXML::ReadBack::factsOf(const KSTreeItemClassInfo &itemClass)
{
    for (const std::unique_ptr<ClassFacts> &facts : m_classes) {
        if (facts->itemClass == &itemClass)
            return facts.get();
    }
    auto facts = std::make_unique<ClassFacts>();
    facts->itemClass = &itemClass;
    facts->scratch = KSTreeItem::createWithoutID(itemClass);
    facts->scratch->beginLoading();
    for (const KSTreeItemPropertyKey *key : itemClass.keys())
        facts->heldByDefault.push_back(!key->name.isEmpty() && key->read(*facts->scratch).isValid());
    facts->groupByDefault = facts->scratch->isGroup();
    const ClassRules rules = rulesFor(itemClass);
    facts->plain = !rules.load && !rules.save && !rules.write;
    facts->written.resize(itemClass.keys().size());
    facts->stringTags.resize(itemClass.keys().size());
    m_classes.push_back(std::move(facts));
    return m_classes.back().get();
}

const QString &KSTreeItemXML::ReadBack::text(const char *utf8)
{
    // Found by a hash of its bytes in a small open table: a file holds a few dozen names.
    quint32 hash = 2166136261u;
    size_t length = 0;
    for (; utf8[length]; ++length)
        hash = (hash ^ quint8(utf8[length])) * 16777619u;
    const std::string_view name(utf8, length);
    for (size_t probe = 0; probe < kNameSlots; ++probe) {
        Name &slot = m_names[(hash + probe) % kNameSlots];
        if (slot.utf8 == name)
            return slot.text;
        if (slot.utf8.empty()) {
            if (m_nameCount == kNameSlots / 2)
                break;
            ++m_nameCount;
            slot.utf8 = name;
            slot.text = QString::fromUtf8(name.data(), qsizetype(length));
            return slot.text;
        }
    }
    return m_otherName = QString::fromUtf8(name.data(), qsizetype(length));
}

bool KSTreeItemXML::ReadBack::startElement(const char *utf8Name, const char *const *attributes)
{
    const QString &name = text(utf8Name);
    if (!m_sure || m_done)
        return false;
    if (m_frames.size() >= size_t(EZXMLBuilder::kMaxDepth))
        return giveUp();
    Frame &top = m_frames.back();
    switch (top.kind) {
    case Frame::Kind::Text:
    case Frame::Kind::ItemID:
    case Frame::Kind::ChildID:
        return giveUp();  // the reading skips elements inside a text
    case Frame::Kind::ChildIDs: {
        if (name != kID)
            return giveUp();
        Frame id;
        id.kind = Frame::Kind::ChildID;
        m_frames.push_back(std::move(id));
        m_text.clear();
        return true;
    }
    case Frame::Kind::Item:
        break;
    }
    if (name == kID) {
        if (top.stage != Frame::Stage::Keys || !missingKeysAreAbsent(top, top.facts->itemClass->keys().size()))
            return giveUp();
        top.stage = Frame::Stage::AfterID;
        Frame id;
        id.kind = Frame::Kind::ItemID;
        m_frames.push_back(std::move(id));
        m_text.clear();
        return true;
    }
    if (name == kChildItems) {
        if (top.stage != Frame::Stage::AfterID)
            return giveUp();
        top.stage = Frame::Stage::AfterChildItems;
        m_writer.startElement(kChildItems);
        Frame ids;
        ids.kind = Frame::Kind::ChildIDs;
        m_frames.push_back(std::move(ids));
        return true;
    }
    if (name == kChildItem)
        return startChild(top, attributes);
    if (top.stage != Frame::Stage::Keys || isNamed(name, kID) || isNamed(name, kChildItems) || isNamed(name, kChildItem))
        return giveUp();
    return startValue(top, name, attributes);
}

bool KSTreeItemXML::ReadBack::missingKeysAreAbsent(const Frame &item, qsizetype upTo) const
{
    for (qsizetype i = item.nextKey; i < upTo; ++i) {
        if (item.facts->heldByDefault[size_t(i)])
            return false;
    }
    return true;
}

bool KSTreeItemXML::ReadBack::startItem(const KSTreeItemClassInfo &itemClass, bool recursive,
                                        const QString &elementName)
{
    Frame frame;
    frame.facts = factsOf(itemClass);
    if (!frame.facts->plain)
        return giveUp();
    frame.recursive = recursive;
    frame.group = frame.facts->groupByDefault;
    m_writer.startElement(elementName);
    // The holder's or parent's class name, then the item's own (the same): one attribute.
    m_writer.setAttribute(kClassName, itemClass.className());
    m_frames.push_back(std::move(frame));
    return true;
}

bool KSTreeItemXML::ReadBack::startChild(Frame &parent, const char *const *attributes)
{
    if (parent.stage != Frame::Stage::AfterChildItems || !parent.recursive || !parent.group
        || parent.childrenSeen >= parent.childIDs.size())
        return giveUp();
    const char *className = attributeNamed(attributes, "className");
    const KSTreeItemClassInfo *childClass =
        className ? KSTreeItemClassRegistry::instance().classNamed(text(className)) : nullptr;
    if (!childClass || !canHoldChildOfClass(*parent.facts->itemClass, *childClass))
        return giveUp();
    if (!startItem(*childClass, true, kChildItem))
        return false;
    m_frames.back().isChild = true;
    return true;
}

bool KSTreeItemXML::ReadBack::startValue(Frame &parent, const QString &name, const char *const *attributes)
{
    // A save writes each key once, in the class's order: a key of another class, or one out of
    // that order (which a reading takes, the last one winning), is not written where it stands.
    const KSTreeItemClassInfo::KeyList &keys = parent.facts->itemClass->keys();
    qsizetype index = parent.nextKey;
    while (index < keys.size() && keys[index]->name != name)
        ++index;
    if (index == keys.size() || !missingKeysAreAbsent(parent, index))
        return giveUp();
    parent.nextKey = index + 1;
    const KSTreeItemPropertyKey *key = keys[index];
    const char *rawClassName = attributeNamed(attributes, "className");
    const QString className = rawClassName ? text(rawClassName) : QString();
    const ValueClass valueClass = valueClassNamed(className);
    switch (valueClass) {
    case ValueClass::Number:
    case ValueClass::String:
    case ValueClass::Date: {
        Frame text;
        text.kind = Frame::Kind::Text;
        text.key = key;
        text.keyIndex = index;
        text.valueClass = valueClass;
        m_frames.push_back(std::move(text));
        m_text.clear();
        return true;
    }
    case ValueClass::TreeItem: {
        const KSTreeItemClassInfo *itemClass = KSTreeItemClassRegistry::instance().classNamed(className);
        ClassFacts *facts = factsOf(*itemClass);
        if (!key->accepts(QVariant::fromValue(facts->scratch)))
            return giveUp();
        return startItem(*itemClass, true, key->name);
    }
    case ValueClass::None:
    case ValueClass::List:
        break;
    }
    return giveUp();
}

void KSTreeItemXML::ReadBack::characters(std::string_view text)
{
    const Frame::Kind kind = m_frames.back().kind;
    if (kind == Frame::Kind::Text || kind == Frame::Kind::ItemID || kind == Frame::Kind::ChildID)
        m_text.append(text);
}

bool KSTreeItemXML::ReadBack::endElement()
{
    if (!m_sure || m_done)
        return false;
    // Each end is taken with its frame still in place, which is dropped after it.
    const bool ended = endFrame(m_frames.back());
    m_frames.pop_back();
    return ended;
}

bool KSTreeItemXML::ReadBack::endFrame(Frame &frame)
{
    switch (frame.kind) {
    case Frame::Kind::Text:
        return endText(frame);
    case Frame::Kind::ItemID:
    case Frame::Kind::ChildID: {
        // An item without an ID would get a fresh one. An ID of letters, digits and hyphens (every
        // ID this program makes) is written as it stands, without a string made of it.
        const bool plain = !m_text.empty() && std::all_of(m_text.cbegin(), m_text.cend(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        });
        std::string id;
        if (plain) {
            id = m_text;
            m_writer.beginRawElement();
            m_writer.appendRaw("<ID>");
            m_writer.appendRaw(QByteArrayView(id.data(), qsizetype(id.size())));
            m_writer.appendRaw("</ID>");
            m_writer.endRawElement();
        } else {
            const QString text = elementValue(EZXML::textFromUtf8(m_text));
            if (text.isEmpty())
                return giveUp();
            id = text.toStdString();
            m_writer.writeTextElement(kID, text);
        }
        Frame &item = m_frames.at(m_frames.size() - (frame.kind == Frame::Kind::ItemID ? 2 : 3));
        if (frame.kind == Frame::Kind::ItemID)
            item.id = std::move(id);
        else
            item.childIDs.push_back(std::move(id));
        return true;
    }
    case Frame::Kind::ChildIDs: {
        // A child that repeats a sibling's ID would get a fresh one.
        const std::vector<std::string> &ids = m_frames.at(m_frames.size() - 2).childIDs;
        if (ids.size() <= 16) {
            for (size_t i = 1; i < ids.size(); ++i) {
                if (std::find(ids.begin(), ids.begin() + qsizetype(i), ids[i]) != ids.begin() + qsizetype(i))
                    return giveUp();
            }
        } else {
            std::unordered_set<std::string_view> seen;
            seen.reserve(ids.size());
            for (const std::string &id : ids) {
                if (!seen.insert(id).second)
                    return giveUp();
            }
        }
        m_writer.endElement();
        return true;
    }
    case Frame::Kind::Item:
        return endItem(frame);
    }
    return true;
}

// The bytes a writer gives for one element of that name, attribute and text.
QByteArray KSTreeItemXML::ReadBack::writtenElement(const QString &name, const QString &className, const QString &text)
{
    EZXMLStreamWriter element({}, 0);
    element.startElement(name);
    element.setAttribute(kClassName, className);
    element.setText(text);
    element.endElement();
    element.finish();
    QByteArray bytes = element.takeBytes();
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    return bytes;
}

// A string value that the key keeps as it is, of characters the writer writes as they stand (the
// text of nearly every title and note): its bytes are the file's, between the element's tags.
bool KSTreeItemXML::ReadBack::endPlainString(ClassFacts &facts, const KSTreeItemPropertyKey &key, qsizetype keyIndex)
{
    if (m_text.empty() || m_text == "(null)")
        return false;
    for (const char c : m_text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 ? c != '\t' && c != '\n' : c == '&' || c == '<' || c == '>' || c == '\'' || c == '"')
            return false;
    }
    const QString text = EZXML::textFromUtf8(m_text);
    const QVariant value(text);
    if (!key.accepts(value))
        return false;
    key.write(*facts.scratch, value);
    const QVariant kept = key.read(*facts.scratch);
    if (kept.metaType() != QMetaType::fromType<QString>() || kept.toString() != text)
        return false;
    auto &[open, close] = facts.stringTags[size_t(keyIndex)];
    if (open.isEmpty()) {
        const QByteArray element = writtenElement(key.name, classNameOfValue(kept), u"X"_s);
        const qsizetype at = element.lastIndexOf(">X</");
        if (at < 0)
            return false;
        open = element.left(at + 1);
        close = element.mid(at + 2);
    }
    m_writer.beginRawElement();
    m_writer.appendRaw(open);
    m_writer.appendRaw(QByteArrayView(m_text.data(), qsizetype(m_text.size())));
    m_writer.appendRaw(close);
    m_writer.endRawElement();
    return true;
}

bool KSTreeItemXML::ReadBack::endText(const Frame &frame)
{
    Frame &item = m_frames.at(m_frames.size() - 2);
    ClassFacts &facts = *item.facts;
    const KSTreeItemPropertyKey &key = *frame.key;
    std::vector<ClassFacts::Written> &remembered = facts.written[size_t(frame.keyIndex)];
    const bool remembers = frame.valueClass != ValueClass::String && m_text.size() <= 32;
    const ClassFacts::Written *written = nullptr;
    if (remembers) {
        for (const ClassFacts::Written &known : remembered) {
            if (known.valueClass == frame.valueClass && known.raw == m_text) {
                written = &known;
                break;
            }
        }
    }
    if (frame.valueClass == ValueClass::String && endPlainString(facts, key, frame.keyIndex))
        return true;
    ClassFacts::Written fresh;
    if (!written) {
        static const QMetaType types[] = {QMetaType(), QMetaType(), QMetaType(), QMetaType::fromType<double>(),
                                          QMetaType::fromType<QString>(), QMetaType::fromType<QDateTime>()};
        const QVariant value =
            propertyValueFromString(elementValue(EZXML::textFromUtf8(m_text)), types[int(frame.valueClass)]);
        // A value the reading leaves out leaves the key as the item had it, which a save writes
        // elsewhere or not at all.
        if (!value.isValid() || !key.accepts(value))
            return giveUp();
        key.write(*facts.scratch, value);
        const QVariant kept = key.read(*facts.scratch);
        if (!kept.isValid())
            return giveUp();
        fresh.className = classNameOfValue(kept);
        fresh.text = stringOrEmpty(stringFromPropertyValue(kept));
        fresh.group = facts.scratch->isGroup();
        written = &fresh;
        if (remembers && remembered.size() < ClassFacts::kRemembered) {
            fresh.raw = m_text;
            fresh.valueClass = frame.valueClass;
            // Its bytes, written once by a writer of their own, are copied each time after.
            fresh.element = writtenElement(key.name, fresh.className, fresh.text);
            remembered.push_back(std::move(fresh));
            written = &remembered.back();
        }
    }
    if (&key == isGroupKey())
        item.group = written->group;
    if (!written->element.isEmpty()) {
        m_writer.beginRawElement();
        m_writer.appendRaw(written->element);
        m_writer.endRawElement();
        return true;
    }
    m_writer.startElement(key.name);
    m_writer.setAttribute(kClassName, written->className);
    m_writer.setText(written->text);
    m_writer.endElement();
    return true;
}

bool KSTreeItemXML::ReadBack::endItem(const Frame &frame)
{
    // A save writes the ID and the children's IDs always, and the children it holds.
    // (An item written alone lists none: it holds none that the reading would give it.)
    if (frame.stage != Frame::Stage::AfterChildItems || frame.childrenSeen != frame.childIDs.size())
        return giveUp();
    if (frame.isRoot) {
        m_done = true;
        return true;
    }
    m_writer.endElement();
    if (frame.isChild) {
        Frame &parent = m_frames.at(m_frames.size() - 2);
        if (parent.childIDs[parent.childrenSeen] != frame.id)
            return giveUp();
        ++parent.childrenSeen;
    }
    return true;
}
