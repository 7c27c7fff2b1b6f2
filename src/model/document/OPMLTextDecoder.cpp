#include "OPMLTextDecoder.h"

#include "foundation/system/KSLog.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// An XML text holds no NUL and starts with markup; a wrong guess at the encoding almost never
// gives both.
bool canBeXML(const QString &text)
{
    if (text.contains(QChar(u'\0')))
        return false;
    for (const QChar c : text) {
        if (!c.isSpace())
            return c == u'<';
    }
    return false;
}

// The encoding named by an XML declaration at the start of the bytes, when they are
// ASCII-compatible enough to show one.
QByteArray declaredEncoding(QByteArrayView data)
{
    static const QRegularExpression declaration(
        uR"(^\s*<\?xml\s[^>]*?\bencoding\s*=\s*["']([A-Za-z][A-Za-z0-9._:-]*)["'])"_s);
    const QString head = QString::fromLatin1(data.first(std::min<qsizetype>(data.size(), 512)));
    const QRegularExpressionMatch match = declaration.match(head);
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

bool hasC1Bytes(QByteArrayView data)
{
    return std::any_of(data.begin(), data.end(), [](char c) { return uchar(c) >= 0x80 && uchar(c) <= 0x9F; });
}

std::optional<QString> decodeStrictly(QByteArrayView data, const QByteArray &encoding)
{
    QStringDecoder decoder(encoding.constData());
    if (!decoder.isValid()) {
        // Qt built without ICU knows only the UTF and Latin 1 encodings.
        KSLog::log(u"WARNING::OPML text encoding %1 is not available"_s.arg(QString::fromLatin1(encoding)));
        return std::nullopt;
    }
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<OPMLTextDecoder::Text> decodeAs(QByteArrayView data, const QByteArray &encoding)
{
    std::optional<QString> text;
    QByteArray used = encoding;
    if (encoding == "ISO-8859-1") {
        // Bytes 0x80 to 0x9F are control characters in Latin 1 that no text file means; a file
        // that has them was written in Windows-1252 (curly quotes, dashes, the euro sign), which
        // agrees with Latin 1 everywhere else.
        if (hasC1Bytes(data)) {
            used = "windows-1252";
            text = decodeStrictly(data, used);
        }
        if (!text) {
            used = encoding;
            text = QString::fromLatin1(data);
        }
    } else {
        text = decodeStrictly(data, encoding);
    }
    if (!text || !canBeXML(*text))
        return std::nullopt;
    return OPMLTextDecoder::Text{*text, used};
}

}  // namespace

const QByteArrayList &OPMLTextDecoder::encodings()
{
    static const QByteArrayList list{
        "UTF-8",     "ISO-8859-1", "ISO-8859-2", "US-ASCII", "EUC-JP",   "ISO-2022-JP",
        "Shift_JIS", "UTF-16BE",   "UTF-16LE",   "UTF-16",   "UTF-32BE", "UTF-32LE",
    };
    return list;
}

std::optional<OPMLTextDecoder::Text> OPMLTextDecoder::decode(QByteArrayView data)
{
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(data)) {
        // The mark decides; bytes that do not fit it become replacement characters. The decoder
        // drops the mark itself.
        QStringDecoder decoder(*marked);
        QString text = decoder.decode(data);
        return Text{text, QStringConverter::nameForEncoding(*marked)};
    }

    // A declared encoding moves up behind UTF-8; an entry of the list keeps its own spelling.
    QByteArrayList order = encodings();
    const QByteArray declared = declaredEncoding(data);
    if (!declared.isEmpty()) {
        const auto isDeclared = [&](const QByteArray &name) { return name.compare(declared, Qt::CaseInsensitive) == 0; };
        if (!isDeclared(order.first())) {
            const auto listed = std::find_if(order.begin(), order.end(), isDeclared);
            const QByteArray name = listed == order.end() ? declared : *listed;
            if (listed != order.end())
                order.erase(listed);
            order.insert(1, name);
        }
    }
    for (const QByteArray &encoding : std::as_const(order)) {
        if (std::optional<Text> text = decodeAs(data, encoding)) {
            // A guess may be wrong in a way nobody sees at once: the log says which encoding the
            // text was read in when it was neither UTF-8 nor the one it declares.
            if (encoding != order.first() && encoding.compare(declared, Qt::CaseInsensitive) != 0)
                KSLog::log(u"WARNING::OPML text is not UTF-8; read as %1"_s.arg(QString::fromLatin1(text->encoding)));
            return text;
        }
    }
    return std::nullopt;
}
