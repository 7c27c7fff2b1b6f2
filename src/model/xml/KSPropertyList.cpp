/*
 * Turns a QVariant tree into property-list XML and back. Writing walks the tree recursively,
 * appends each piece to one growing string, and gives up at the first value the format cannot
 * hold. Reading pulls tokens from a QXmlStreamReader: each function for a value is entered with
 * the stream on that value's start element and returns with it on the matching end element, and
 * this is what lets dictionaries and arrays nest. Failures travel upwards as false or an empty
 * optional, while the reason waits in an error member. The two public functions at the end add the
 * header, the closing tag and the size limit.
 */
#include "KSPropertyList.h"

#include <QTimeZone>
#include <QXmlStreamReader>

#include <cmath>

namespace {

// Leaves the plist element open; dataWithPropertyList closes it after the value.
const QLatin1String kHeader("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                            "<plist version=\"1.0\">\n");

// The moment is moved to UTC first, as the "Z" promises. 12:00:00.250 at two hours ahead of UTC
// becomes "10:00:00.250Z", and a time with no milliseconds gets no fraction at all.
QString dateText(const QDateTime &date)
{
    const QDateTime utc = date.toUTC();
    const QString format = utc.time().msec() ? QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")
                                             : QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");
    // The C locale keeps the digits plain whatever language the user runs.
    return QLocale::c().toString(utc, format);
}

// Takes the two shapes dateText makes. The shortest is "2024-01-02T03:04:05Z": ten characters of
// day, the "T" at index 10, eight of time and the "Z", 20 in all, so the size test also keeps
// at(10) within the text.
std::optional<QDateTime> dateFromText(const QString &text)
{
    if (text.size() < 20 || text.at(10) != QLatin1Char('T') || !text.endsWith(QLatin1Char('Z')))
        return std::nullopt;
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    // Without the "Z" a plain time is 8 characters long, as in "03:04:05"; every other length is
    // tried with the milliseconds format.
    const QString timeText = text.mid(11).chopped(1);
    const QTime time = QTime::fromString(timeText, timeText.size() == 8 ? QStringLiteral("HH:mm:ss")
                                                                          : QStringLiteral("HH:mm:ss.zzz"));
    // Day and time are checked apart, so an impossible day such as 30 February is refused rather
    // than moved into March.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(day, time, QTimeZone::utc());
}

// Serves one document. After a failure `text` still holds the half-written list, so it is of use
// only when write() returned true.
class Writer
{
public:
    QString error;

    // Chooses by the exact type the variant holds, without trying conversions; an invalid QVariant
    // matches no case and ends in the refusal at the bottom. Maps and lists call back into this
    // function with depth + 1, and depth is also the number of tabs before the line.
    bool write(const QVariant &value, int depth)
    {
        // Bounds the recursion, which would otherwise follow the nesting of the value down the
        // stack.
        if (depth > KSPropertyList::kMaximumDepth)
            return fail(QStringLiteral("nested too deeply"));
        switch (value.typeId()) {
        case QMetaType::QVariantMap:
            return writeMap(value.toMap(), depth);
        // A hash has no fixed order. Going through a QVariantMap sorts the keys, so equal hashes
        // give equal text.
        case QMetaType::QVariantHash: {
            const QVariantHash hash = value.toHash();
            QVariantMap map;
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                map.insert(it.key(), it.value());
            return writeMap(map, depth);
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            return writeList(value.toList(), depth);
        case QMetaType::QString:
            return writeText(depth, QStringLiteral("string"), value.toString());
        case QMetaType::Bool:
            line(depth, value.toBool() ? QStringLiteral("<true/>") : QStringLiteral("<false/>"));
            return true;
        // Signed and unsigned kinds go separate ways because an unsigned 9223372036854775808 does
        // not fit qlonglong. The width is not recorded: an Int 5 is read back as a qlonglong 5.
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            return element(depth, QStringLiteral("integer"), QString::number(value.toLongLong()));
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
            return element(depth, QStringLiteral("integer"), QString::number(value.toULongLong()));
        case QMetaType::Double:
        case QMetaType::Float:
            return element(depth, QStringLiteral("real"), realText(value.toDouble()));
        case QMetaType::QDateTime:
            if (!value.toDateTime().isValid())
                return fail(QStringLiteral("an invalid date"));
            return element(depth, QStringLiteral("date"), dateText(value.toDateTime()));
        // The base64 text is written as one unbroken line.
        case QMetaType::QByteArray:
            return element(depth, QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
        default:
            return fail(QStringLiteral("a value of the kind \"%1\"").arg(QString::fromLatin1(value.typeName())));
        }
    }

    QString text;

private:

    // Gives false so that a caller can return the call itself. `what` completes the sentence, so
    // it is phrased as an object: "an invalid date".
    bool fail(const QString &what)
    {
        error = QStringLiteral("A property list cannot hold %1").arg(what);
        return false;
    }

    void line(int depth, const QString &content)
    {
        text += QString(depth, QLatin1Char('\t'));
        text += content;
        text += QLatin1Char('\n');
    }

    // Appended piece by piece: a value can be tens of megabytes, and a line put together as a
    // string of its own first would copy it once for every piece.
    bool element(int depth, const QString &name, const QString &content)
    {
        // The content goes in as it stands, so it must already be escaped. Numbers, dates and
        // base64 hold no markup characters and come here directly; strings and keys come by way of
        // writeText.
        text += QString(depth, QLatin1Char('\t'));
        text += QLatin1Char('<');
        text += name;
        text += QLatin1Char('>');
        text += content;
        text += QStringLiteral("</");
        text += name;
        text += QStringLiteral(">\n");
        return true;
    }

    // Escapes what XML would otherwise read differently: markup characters, and carriage returns,
    // which a reader folds into line feeds.
    bool writeText(int depth, const QString &name, const QString &value)
    {
        // Built apart from `text`, so a refused character leaves no half-written element behind.
        // "a<b" followed by a carriage return becomes "a&lt;b&#13;", while tabs and line feeds
        // pass unchanged.
        QString escaped;
        escaped.reserve(value.size());
        for (const QChar c : value) {
            const char16_t u = c.unicode();
            if (u == '&')
                escaped += QStringLiteral("&amp;");
            else if (u == '<')
                escaped += QStringLiteral("&lt;");
            else if (u == '>')
                escaped += QStringLiteral("&gt;");
            else if (u == '\r')
                escaped += QStringLiteral("&#13;");
            else if ((u < 0x20 && u != '\t' && u != '\n') || u == 0xFFFE || u == 0xFFFF)
                return fail(QStringLiteral("the control character U+%1").arg(u, 4, 16, QLatin1Char('0')));
            else
                escaped += c;
        }
        return element(depth, name, escaped);
    }

    // Each key stands on its own line with its value right after it, both one level deeper than
    // the dict. Keys pass through writeText too, so a control character in a key fails the whole
    // list just as one in a value does.
    bool writeMap(const QVariantMap &map, int depth)
    {
        if (map.isEmpty()) {
            line(depth, QStringLiteral("<dict/>"));
            return true;
        }
        line(depth, QStringLiteral("<dict>"));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!writeText(depth + 1, QStringLiteral("key"), it.key()))
                return false;
            if (!write(it.value(), depth + 1))
                return false;
        }
        line(depth, QStringLiteral("</dict>"));
        return true;
    }

    // Items keep the order of the list. The first one that fails ends the writing and leaves the
    // array open in `text`, which the caller then discards.
    bool writeList(const QVariantList &list, int depth)
    {
        if (list.isEmpty()) {
            line(depth, QStringLiteral("<array/>"));
            return true;
        }
        line(depth, QStringLiteral("<array>"));
        for (const QVariant &value : list) {
            if (!write(value, depth + 1))
                return false;
        }
        line(depth, QStringLiteral("</array>"));
        return true;
    }

    // 17 significant digits are enough for a finite double to read back as the same number, at the
    // price of longer text: 0.1 is written 0.10000000000000001. The names for the values that are
    // not finite are among those that Reader::real accepts.
    static QString realText(double value)
    {
        if (std::isnan(value))
            return QStringLiteral("nan");
        if (std::isinf(value))
            return value > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
        return QString::number(value, 'g', 17);
    }
};

// Goes through its data once, since the stream cannot be rewound; a second document needs a second
// Reader.
class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_xml(data) {}

    // The XML parser's own message goes first. On malformed XML nextTag() simply finds no further
    // tag, and the message its caller then records, such as "no value", would hide the real cause.
    std::optional<QVariant> read(QString *errorString)
    {
        std::optional<QVariant> result = readDocument();
        if (!result && errorString)
            *errorString = m_xml.hasError() ? m_xml.errorString() : m_error;
        return result;
    }

private:
    QXmlStreamReader m_xml;
    QString m_error;

    // Only the first message is kept. When nextTag() refuses stray text, its caller goes on to
    // fail with something more general, and the more exact reason has to survive that. The
    // std::nullopt returned fits every optional the reading functions give.
    std::nullopt_t fail(const QString &error)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("Not a property list: %1 (line %2)").arg(error).arg(m_xml.lineNumber());
        return std::nullopt;
    }

    // The form of fail() for nextTag(), which answers with a bool.
    bool reject(const QString &error)
    {
        fail(error);
        return false;
    }

    // The next start or end element; only white space may lie between elements.
    bool nextTag()
    {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    return reject(QStringLiteral("text outside an element"));
                break;
            // The usual DOCTYPE line passes; only entity declarations inside it are refused. The
            // DTD comes before the first element, so this happens before any text could make use
            // of such an entity, and a small input cannot unfold into a huge one.
            case QXmlStreamReader::DTD:
                if (!m_xml.entityDeclarations().isEmpty())
                    return reject(QStringLiteral("entity declarations"));
                break;
            case QXmlStreamReader::EntityReference:
            case QXmlStreamReader::Invalid:
                return reject(QStringLiteral("unexpected content"));
            default:
                break;  // the XML declaration, comments, processing instructions
            }
        }
        // Reached at the end of the input and also after a parser error, as atEnd() is true for
        // both.
        return false;
    }

    // Demands a plist element with exactly one value in it and only white space, comments or
    // processing instructions after it.
    std::optional<QVariant> readDocument()
    {
        if (!nextTag() || !m_xml.isStartElement() || m_xml.name() != QLatin1String("plist"))
            return fail(QStringLiteral("no plist element"));
        if (!nextTag() || !m_xml.isStartElement())
            return fail(QStringLiteral("no value"));
        std::optional<QVariant> value = readValue(1);
        if (!value)
            return std::nullopt;
        // readValue() stopped on the value's own end, so the next tag has to be the closing plist;
        // a start element here is a second value.
        if (!nextTag() || !m_xml.isEndElement())
            return fail(QStringLiteral("more than one value"));
        while (!m_xml.atEnd()) {
            if (m_xml.readNext() == QXmlStreamReader::StartElement
                || (m_xml.isCharacters() && !m_xml.isWhitespace()))
                return fail(QStringLiteral("content after the plist element"));
        }
        // An error found only after the closing tag still refuses the document. No message is
        // recorded, since read() takes the parser's.
        if (m_xml.hasError())
            return std::nullopt;
        return value;
    }

    // The text of a leaf element; the reader stands on its start and ends on its end. An entity
    // that the reader could not resolve is refused rather than dropped.
    std::optional<QString> readText()
    {
        QString text;
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            // One text can arrive in several pieces, for instance around a comment, so the pieces
            // are joined.
            case QXmlStreamReader::Characters:
                text += m_xml.text();
                break;
            case QXmlStreamReader::EndElement:
                return text;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            // Among other things this catches an element nested inside a leaf, such as a dict
            // within a string.
            default:
                return fail(QStringLiteral("unexpected content in a value"));
            }
        }
        return fail(QStringLiteral("an unterminated value"));
    }

    // Containers go to their own functions with the same depth, which they raise by one for what
    // they hold. Every other kind is a leaf whose text is read first and interpreted afterwards.
    std::optional<QVariant> readValue(int depth)
    {
        if (depth > KSPropertyList::kMaximumDepth)
            return fail(QStringLiteral("nested too deeply"));
        const QStringView name = m_xml.name();
        if (name == QLatin1String("dict"))
            return readMap(depth);
        if (name == QLatin1String("array"))
            return readList(depth);
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            // Decided before readText() moves the stream, because `name` is only a view of the
            // current element's name. For the same reason `kind` below is a copy.
            const bool value = name == QLatin1String("true");
            const std::optional<QString> text = readText();
            if (!text || !text->isEmpty())
                return fail(QStringLiteral("content in a boolean"));
            return QVariant(value);
        }
        const QString kind = name.toString();
        const std::optional<QString> text = readText();
        if (!text)
            return std::nullopt;
        // A string keeps its white space; the numbers and dates below are trimmed.
        if (kind == QLatin1String("string"))
            return QVariant(*text);
        if (kind == QLatin1String("integer"))
            return integer(text->trimmed());
        if (kind == QLatin1String("real"))
            return real(text->trimmed());
        if (kind == QLatin1String("date")) {
            if (const std::optional<QDateTime> date = dateFromText(text->trimmed()))
                return QVariant(*date);
            return fail(QStringLiteral("a malformed date"));
        }
        if (kind == QLatin1String("data")) {
            // Lists often break base64 over indented lines, so white space is removed first. After
            // that the strict decoding refuses any other stray character rather than skipping it.
            QByteArray base64 = text->toLatin1();
            base64.replace(' ', "").replace('\t', "").replace('\n', "").replace('\r', "");
            const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return fail(QStringLiteral("malformed base64 data"));
            return QVariant(*decoded);
        }
        return fail(QStringLiteral("the unknown element \"%1\"").arg(kind));
    }

    // Tries the signed range first, so 5 is a qlonglong and only a number above
    // 9223372036854775807 becomes a qulonglong. A leading "+" is accepted in the signed range
    // alone.
    std::optional<QVariant> integer(const QString &text)
    {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        if (ok)
            return QVariant(value);
        const qulonglong unsignedValue = text.toULongLong(&ok);
        if (ok && !text.startsWith(QLatin1Char('+')))
            return QVariant(unsignedValue);
        return fail(QStringLiteral("a malformed integer"));
    }

    // The special names are compared in lower case, so "NaN" and "+Infinity" are taken as well.
    std::optional<QVariant> real(const QString &text)
    {
        const QString lower = text.toLower();
        if (lower == QLatin1String("nan"))
            return QVariant(std::nan(""));
        if (lower == QLatin1String("+infinity") || lower == QLatin1String("infinity") || lower == QLatin1String("+inf")
            || lower == QLatin1String("inf"))
            return QVariant(HUGE_VAL);
        if (lower == QLatin1String("-infinity") || lower == QLatin1String("-inf"))
            return QVariant(-HUGE_VAL);
        bool ok = false;
        const double value = QLocale::c().toDouble(text, &ok);
        // A number too large for a double, such as 1e999, also lands here rather than turning into
        // infinity.
        if (!ok)
            return fail(QStringLiteral("a malformed real number"));
        return QVariant(value);
    }

    std::optional<QVariant> readMap(int depth)
    {
        QVariantMap map;
        while (nextTag()) {
            // This can only be the dict's own end, since readText() and readValue() consume the
            // ends of what they read.
            if (m_xml.isEndElement())
                return QVariant(map);
            if (m_xml.name() != QLatin1String("key"))
                return fail(QStringLiteral("a dictionary value without a key"));
            const std::optional<QString> key = readText();
            if (!key)
                return std::nullopt;
            // QVariantMap::insert would silently let the second value win.
            if (map.contains(*key))
                return fail(QStringLiteral("the key \"%1\" twice").arg(*key));
            // A key followed directly by the closing dict ends here.
            if (!nextTag() || !m_xml.isStartElement())
                return fail(QStringLiteral("a key without a value"));
            std::optional<QVariant> value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            map.insert(*key, std::move(*value));
        }
        // Also reached when nextTag() refused something; fail() then keeps the earlier reason.
        return fail(QStringLiteral("an unterminated dictionary"));
    }

    // Works as readMap does without the keys: each start element is one item, and the first end
    // element seen here closes the array.
    std::optional<QVariant> readList(int depth)
    {
        QVariantList list;
        while (nextTag()) {
            if (m_xml.isEndElement())
                return QVariant(list);
            std::optional<QVariant> value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            list.append(std::move(*value));
        }
        return fail(QStringLiteral("an unterminated array"));
    }
};

}  // namespace

// A successful result holds at least the header, so an empty one can only mean failure.
QByteArray KSPropertyList::dataWithPropertyList(const QVariant &value, QString *errorString)
{
    Writer writer;
    writer.text = kHeader;
    if (!writer.write(value, 0)) {
        if (errorString)
            *errorString = writer.error;
        return {};
    }
    writer.text += QStringLiteral("</plist>\n");
    // The limit counts bytes, as it does on reading, so the size is taken after the conversion: a
    // character outside ASCII needs two or more of them.
    QByteArray data = writer.text.toUtf8();
    // What could not be read back is not written.
    if (data.size() > kMaximumSize) {
        if (errorString)
            *errorString = QStringLiteral("The property list is larger than %1 bytes").arg(kMaximumSize);
        return {};
    }
    return data;
}

std::optional<QVariant> KSPropertyList::propertyListWithData(const QByteArray &data, QString *errorString)
{
    // Tested before the parser sees the data, so oversized input costs no parsing.
    if (data.size() > kMaximumSize) {
        if (errorString)
            *errorString = QStringLiteral("The property list is larger than %1 bytes").arg(kMaximumSize);
        return std::nullopt;
    }
    return Reader(data).read(errorString);
}
