/*
 * Holds the data of one tree node and leaves the writing to EZXMLStreamWriter, which is given the
 * element and returns UTF-8 bytes. Children are owned through unique pointers, and the plain
 * pointers handed out stay valid until the child is destroyed, even when siblings are added or
 * removed. Attributes and children are found by a linear search in their stored order. The
 * presence of a text is tracked apart from its contents, so an element with an empty text differs
 * from one without any.
 */
#include "EZElement.h"

#include "EZXMLOutput.h"
#include "EZXMLWriter.h"
#include "foundation/core/KSFunctions.h"

namespace {

// `text` escaped per `table`; null when nothing is left.
QString encoded(const QString &text, const EZXML::AsciiTable &table)
{
    if (text.isEmpty())
        return {};
    EZXML::Output out(text.size() + 16);
    out.text(text, table);
    return out.size() == 0 ? QString() : EZXML::textFromUtf8(out.take());
}

}  // namespace

EZElement::EZElement(const QString &name)
    : m_name(stringOrEmpty(name))
{
}

// Destroying an element destroys its whole subtree by recursion, one step per level of nesting,
// and with it the target of every plain pointer into that subtree.
EZElement::~EZElement() = default;

std::unique_ptr<EZElement> EZElement::elementWithName(const QString &name)
{
    return std::make_unique<EZElement>(name);
}

std::unique_ptr<EZElement> EZElement::elementWithNameAndValue(const QString &name, const QString &value)
{
    auto element = std::make_unique<EZElement>(name);
    element->appendValue(value);
    return element;
}

std::unique_ptr<EZElement> EZElement::elementWithAttributes(const QString &name,
                                                            const QList<EZAttribute> &attributes)
{
    auto element = std::make_unique<EZElement>(name);
    element->addAttributes(attributes);
    return element;
}

void EZElement::addAttribute(const QString &name, const QString &value)
{
    // An existing name keeps its place and only gets the new value: setting a=1, b=2, a=3 leaves
    // a=3, b=2. This search is what keeps names unique, which the other attribute methods can then
    // count on.
    for (EZAttribute &attribute : m_attributes) {
        if (attribute.name == name) {
            attribute.value = stringOrEmpty(value);
            return;
        }
    }
    m_attributes.append({name, stringOrEmpty(value)});
}

void EZElement::addAttributes(const QList<EZAttribute> &attributes)
{
    for (const EZAttribute &attribute : attributes)
        addAttribute(attribute.name, attribute.value);
}

void EZElement::addAttribute(const EZAttribute &attribute)
{
    addAttribute(attribute.name, attribute.value);
}

QString EZElement::valueForAttributeNamed(const QString &name) const
{
    for (const EZAttribute &attribute : m_attributes) {
        if (attribute.name == name)
            return attribute.value;
    }
    // Null here means that the attribute is missing; one that was set without a value gives ""
    // instead.
    return {};
}

void EZElement::updateAttribute(const QString &name, const QString &value)
{
    for (EZAttribute &attribute : m_attributes) {
        if (attribute.name == name)
            attribute.value = stringOrEmpty(value);
    }
}

void EZElement::removeAttribute(const QString &name)
{
    m_attributes.removeIf([&](const EZAttribute &attribute) { return attribute.name == name; });
}

EZElement *EZElement::addChild(std::unique_ptr<EZElement> child)
{
    if (!child)
        return nullptr;
    if (m_children.capacity() == 0)
        m_children.reserve(4);  // an element that has children mostly has several
    // The vector may move its unique pointers when it grows, but the elements themselves stay
    // where they are, so the returned pointer outlasts later additions.
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

EZElement *EZElement::insertChildAdIndex(std::unique_ptr<EZElement> child, qsizetype index)
{
    if (!child)
        return nullptr;
    // An index out of range is moved to the nearest end: with three children, -1 inserts at 0 and
    // 9 appends at 3.
    index = std::clamp<qsizetype>(index, 0, childCount());
    return m_children.insert(m_children.begin() + index, std::move(child))->get();
}

std::unique_ptr<EZElement> EZElement::removeChild(const EZElement *child)
{
    const auto found = std::find_if(m_children.begin(), m_children.end(),
                                    [&](const std::unique_ptr<EZElement> &own) { return own.get() == child; });
    if (!child || found == m_children.end())
        return nullptr;
    // The pointer is moved out before the erase, which would otherwise destroy the child together
    // with its slot.
    std::unique_ptr<EZElement> removed = std::move(*found);
    m_children.erase(found);
    // The parent link does not own: it must not outlive this element once the child is handed out.
    if (removed->m_parent == this)
        removed->m_parent = nullptr;
    return removed;
}

// The list is a copy of the pointers, so a caller can remove children while walking it; the
// elements still belong to this one.
QList<EZElement *> EZElement::childElements() const
{
    QList<EZElement *> children;
    children.reserve(childCount());
    for (const auto &child : m_children)
        children.append(child.get());
    return children;
}

QList<EZElement *> EZElement::childElements(const QString &name) const
{
    QList<EZElement *> children;
    for (const auto &child : m_children) {
        if (child->m_name == name)
            children.append(child.get());
    }
    return children;
}

EZElement *EZElement::firstChildElement() const
{
    return m_children.empty() ? nullptr : m_children.front().get();
}

EZElement *EZElement::firstChildElementNamed(const QString &name) const
{
    for (const auto &child : m_children) {
        if (child->m_name == name)
            return child.get();
    }
    return nullptr;
}

void EZElement::appendValue(const QString &text)
{
    // The flag decides and not an empty m_value, because appending an empty text must also make
    // the text present.
    if (!m_hasValue) {
        // Sharing the argument keeps the common case of one piece free of copies.
        m_value = text;
        m_hasValue = true;
    } else {
        m_value += text;
    }
}

void EZElement::addTextRun(qsizetype childIndex, const QString &text)
{
    if (!text.isEmpty())
        m_textRuns.append({childIndex, text});
}

void EZElement::setValue(const QString &text)
{
    m_value = text;
    m_hasValue = true;
}

QString EZElement::value() const
{
    // An empty text is written as "(null)", so that marker is read back as empty here. A text that
    // really consists of these six characters cannot be told apart from it.
    if (!m_hasValue || m_value.isEmpty() || m_value == QLatin1String("(null)"))
        return QLatin1String("");
    return m_value;
}

QString EZElement::encodeEntities(const QString &text)
{
    return encoded(text, EZXML::kMarkupTable);
}

QString EZElement::encodeAttributeValue(const QString &text)
{
    return encoded(text, EZXML::kAttributeTable);
}

QString EZElement::writableText(const QString &text, qsizetype *removed)
{
    // Nearly every text holds nothing to drop: a first look, for any unit that could be one (a
    // control character, half of a surrogate pair, U+FFFE or U+FFFF), settles most of them.
    const QChar *units = text.constData();
    qsizetype first = 0;
    while (first < text.size() && units[first].unicode() >= 0x20 && units[first].unicode() < 0xD800)
        ++first;
    qsizetype count = 0;
    QString writable;
    // Copying starts only at the first dropped unit. For "a", U+0001, "b" the look above stops at
    // 1, that unit is dropped and the copy begins as "a", then "b" is added: "ab", with a count of
    // 1. A tab also stops the look, but it is kept, so a text with nothing worse comes back as it
    // was, without a copy.
    for (qsizetype i = first; i < text.size(); ++i) {
        if (EZXML::isDroppedAt(text, i)) {
            if (count++ == 0)
                writable = text.first(i);
        } else if (count > 0) {
            writable += text[i];
        }
    }
    if (removed)
        *removed = count;
    return count == 0 ? text : writable;
}

QByteArray EZElement::prettyXMLData(int depth) const
{
    EZXMLStreamWriter writer({}, depth);
    // Only a whole text gets the header; a fragment asked for at depth 1 or more is meant to stand
    // inside other output, where a second declaration would not be well-formed.
    if (depth == 0)
        writer.writeHeader();
    writer.writeElement(*this);
    return writer.takeBytes();
}

QString EZElement::prettyXML(int depth) const
{
    // Decoding the bytes of the other form, instead of building the text separately, keeps the two
    // from drifting apart.
    return QString::fromUtf8(prettyXMLData(depth));
}

QString EZElement::xml() const
{
    EZXMLStreamWriter writer({}, 0, false);
    writer.writeElement(*this);
    return QString::fromUtf8(writer.takeBytes());
}
