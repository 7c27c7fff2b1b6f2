#include "Pasteboard.h"

#include "platform/KSUserDefaults.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

const QString kTypePrefixKey = u"pasteboardTypePrefix"_s;
const QString kDefaultTypePrefix = u"application/x-lintavo-outline"_s;
const QString kLN1TypeKey = u"LN1OutlineItemsPboardType"_s;

QClipboard *clipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

QString Pasteboard::typePrefix()
{
    const QString prefix = KSUserDefaults::standardUserDefaults().stringForKey(kTypePrefixKey);
    return prefix.isEmpty() ? kDefaultTypePrefix : prefix;
}

QString Pasteboard::outlineItemsPboardType()
{
    return typePrefix() + u".LNOutlineItemsPboardType"_s;
}

QString Pasteboard::localReorderPboardType()
{
    return typePrefix() + u".LocalReorderPboardType"_s;
}

QString Pasteboard::lintavoPboardType()
{
    return typePrefix() + u".LintavoPboardType"_s;
}

QString Pasteboard::ln1OutlineItemsPboardType()
{
    const QString type = KSUserDefaults::standardUserDefaults().stringForKey(kLN1TypeKey);
    return type.isEmpty() ? typePrefix() + u".LN1OutlineItemsPboardType"_s : type;
}

const QMimeData *Pasteboard::generalPasteboard()
{
    QClipboard *board = clipboard();
    return board ? board->mimeData(QClipboard::Clipboard) : nullptr;
}

void Pasteboard::setGeneralPasteboard(QMimeData *data)
{
    if (QClipboard *board = clipboard())
        board->setMimeData(data, QClipboard::Clipboard);
    else
        delete data;
}

bool Pasteboard::hasItems(const QMimeData *pasteboard)
{
    return pasteboard && !pasteboard->formats().isEmpty();
}

QString Pasteboard::string(const QMimeData *pasteboard)
{
    if (!pasteboard || !pasteboard->hasText())
        return QString();
    // Text that another program offers comes as bytes, which Qt decodes as if they began a file:
    // a leading U+FEFF is taken for a byte-order mark and dropped. So the bytes are read here, as
    // UTF-8 text or as plain text (UTF-8, as Qt reads it too). Under X11 a program that offers
    // only the UTF8_STRING target (another Qt program, xclip) has its text decoded by Qt's X11
    // support before it reaches us, the mark gone.
    for (const QString &type : {u"text/plain;charset=utf-8"_s, u"text/plain"_s}) {
        QByteArray bytes = pasteboard->data(type);
        if (bytes.isEmpty())
            continue;
        if (bytes.endsWith('\0'))
            bytes.chop(1);  // some X11 programs end their text with a NUL, which Qt drops too
        return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom).decode(bytes);
    }
    return pasteboard->text();
}

void Pasteboard::setString(QMimeData &pasteboard, const QString &text)
{
    pasteboard.setText(text);
    pasteboard.setData(QString::fromLatin1(kRichTextType), rtfDocumentWithString(text));
}

QByteArray Pasteboard::rtfDocumentWithString(const QString &text)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24 ";
    rtf.reserve(rtf.size() + text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'\\':
        case u'{':
        case u'}':
            rtf += '\\';
            rtf += char(c);
            break;
        case u'\r':
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i; // CR LF is one line break
            Q_FALLTHROUGH();
        case u'\n':
        case 0x2029: // paragraph separator
            rtf += "\\par\n";
            break;
        case 0x2028: // line separator
            rtf += "\\line ";
            break;
        case u'\t':
            rtf += "\\tab ";
            break;
        default:
            if (c < 0x20 || c == 0x7F)
                break; // other control characters have no place in a document's text
            if (c < 0x80) {
                rtf += char(c);
            } else {
                // A signed 16-bit number per UTF-16 unit, each with "?" for readers without Unicode.
                rtf += "\\u" + QByteArray::number(qint16(c)) + '?';
            }
        }
    }
    rtf += '}';
    return rtf;
}
