// One element of the XML element tree through which every XML text of the program is read and
// written: a name, attributes, an optional text and owned child elements.
//
// The written form is fixed to the byte, because files written by other installations are read
// back by the same rules: a header line, one tab per level, "(null)" for an empty text or
// attribute value, " />" for an element with neither children nor text, and five escaped
// characters. Characters that XML 1.0 does not allow are dropped on writing, so that one of them
// in a title cannot make the rest of a file unreadable.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

struct EZAttribute
{
    QString name;
    QString value;
};

class EZElement
{
public:
    explicit EZElement(const QString &name);
    // Readers of a form may put elements of their own kind into a tree (see EZXMLBuilder).
    virtual ~EZElement();

    EZElement(const EZElement &) = delete;
    EZElement &operator=(const EZElement &) = delete;

    static std::unique_ptr<EZElement> elementWithName(const QString &name);
    // An element whose text is `value`; a null `value` still gives a present, empty text.
    static std::unique_ptr<EZElement> elementWithNameAndValue(const QString &name, const QString &value);
    static std::unique_ptr<EZElement> elementWithAttributes(const QString &name,
                                                            const QList<EZAttribute> &attributes);

    const QString &name() const { return m_name; }
    EZElement *parent() const { return m_parent; }
    void setParent(EZElement *parent) { m_parent = parent; }

    // Attributes: one value per name, kept (and written) in the order they were first set.
    void addAttribute(const QString &name, const QString &value);     // null value stored as ""
    void addAttributes(const QList<EZAttribute> &attributes);
    void addAttribute(const EZAttribute &attribute);
    QString valueForAttributeNamed(const QString &name) const;  // null when there is none
    void updateAttribute(const QString &name, const QString &value);  // only when it exists
    void removeAttribute(const QString &name);
    const QList<EZAttribute> &attributes() const { return m_attributes; }
    qsizetype attributeCount() const { return m_attributes.size(); }

    // Children. Adding does not change the child's parent(); the parser sets it. A null child is
    // ignored. removeChild hands the child back to the caller (null when it is not a child).
    EZElement *addChild(std::unique_ptr<EZElement> child);
    EZElement *insertChildAdIndex(std::unique_ptr<EZElement> child, qsizetype index);
    std::unique_ptr<EZElement> removeChild(const EZElement *child);
    qsizetype childCount() const { return qsizetype(m_children.size()); }
    EZElement *childAt(qsizetype index) const { return m_children[size_t(index)].get(); }
    QList<EZElement *> childElements() const;
    QList<EZElement *> childElements(const QString &name) const;
    EZElement *firstChildElement() const;
    EZElement *firstChildElementNamed(const QString &name) const;

    // Text. An element has no text until the first appendValue or setValue.
    void appendValue(const QString &text);
    void setValue(const QString &text);
    bool hasValue() const { return m_hasValue; }
    // The text; empty (never null) when there is none or when it is exactly "(null)".
    QString value() const;

    // Mixed content: where the pieces of the text stand among the child elements. A reader that
    // asks for it (EZXMLBuilder::Options::keepMixedContent) gets each run of text that stands
    // before the child at `childIndex` (the child count for text after the last child); the
    // joined text stays in value(), and the written forms never look at the runs.
    struct TextRun
    {
        qsizetype childIndex = 0;
        QString text;
    };
    void addTextRun(qsizetype childIndex, const QString &text);
    const QList<TextRun> &textRuns() const { return m_textRuns; }

    // `text` with & < > ' " escaped and characters that XML does not allow dropped; null for a
    // null or empty text.
    static QString encodeEntities(const QString &text);
    // The same for an attribute value, whose tab, line feed and carriage return become character
    // references, so that a reader does not fold them into spaces.
    static QString encodeAttributeValue(const QString &text);

    // `text` without the characters that XML 1.0 cannot carry, which the writers drop (control
    // characters other than tab, line feed and carriage return, U+FFFE, U+FFFF and unpaired
    // surrogates); `removed`, when given, gets how many there were. The text itself when it
    // holds none.
    static QString writableText(const QString &text, qsizetype *removed = nullptr);

    // The first line of every indented text.
    static constexpr char kHeaderLine[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

    // Indented form of the element and its subtree, starting with `depth` tabs; depth 0 begins
    // with the header line. The UTF-8 form is what files get; the QString form is the same text.
    QByteArray prettyXMLData(int depth = 0) const;
    QString prettyXML(int depth = 0) const;
    // Compact form: no header, tabs or line feeds, "/>" for an empty element.
    QString xml() const;

private:
    QString m_name;
    QString m_value;
    bool m_hasValue = false;
    EZElement *m_parent = nullptr;  // Not owned.
    QList<EZAttribute> m_attributes;
    std::vector<std::unique_ptr<EZElement>> m_children;  // Owned.
    QList<TextRun> m_textRuns;  // only when the reader kept them
};
