/*
 * Feeds byte arrays to OPMLTextDecoder::decode and checks the text, the encoding name and the
 * logged warning that come out. The tests follow the decoder's order of decision: a byte order
 * mark settles the encoding, without one the bytes and the XML declaration do, and bytes that give
 * no XML yield an empty optional. Inputs are either encoded from one shared outline or written as
 * raw byte literals, and the guessing test also records the log.
 */
#include "model/document/OPMLTextDecoder.h"
#include "model/TestTreeItems.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Without withMark the Default flag applies, under which QStringEncoder writes no byte order mark
// for any encoding, so the same text can be fed to the decoder in both forms.
QByteArray encoded(const QString &text, QStringConverter::Encoding encoding, bool withMark)
{
    QStringEncoder encoder(encoding, withMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// The characters are mixed on purpose: é exists in Latin 1, the curly quotes and € only in
// Windows-1252, and 日本 in neither, so no Western single-byte reading can give this text back. It
// has no XML declaration, so the bytes alone have to reveal the encoding.
const QString kOutline = u"<opml><body><outline text=\"Café “quoted” €5 日本\"/></body></opml>"_s;

}  // namespace

TEST(OPMLTextDecoderTest, ByteOrderMarkDecidesTheEncoding)
{
    const struct
    {
        QStringConverter::Encoding encoding;
        const char *name;
    } cases[] = {
        {QStringConverter::Utf8, "UTF-8"},         {QStringConverter::Utf16LE, "UTF-16LE"},
        {QStringConverter::Utf16BE, "UTF-16BE"},   {QStringConverter::Utf32LE, "UTF-32LE"},
        {QStringConverter::Utf32BE, "UTF-32BE"},
    };
    for (const auto &c : cases) {
        const std::optional<OPMLTextDecoder::Text> text = OPMLTextDecoder::decode(encoded(kOutline, c.encoding, true));
        // Must be an ASSERT, since the lines below dereference the optional.
        ASSERT_TRUE(text) << c.name;
        EXPECT_EQ(text->text, kOutline) << c.name;  // the mark itself is gone
        EXPECT_EQ(text->encoding, c.name);
    }

    // A mark wins over bytes that do not fit it: they become replacement characters.
    const std::optional<OPMLTextDecoder::Text> damaged = OPMLTextDecoder::decode("\xEF\xBB\xBF<a>caf\xE9</a>");
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->text, u"<a>caf\uFFFD</a>"_s);
}

TEST(OPMLTextDecoderTest, WithoutMarkTheFirstEncodingThatGivesXMLWinsAndAGuessIsLogged)
{
    // In the Windows-1252 case the literal is split after \x80 because a hex escape swallows every
    // hex digit that follows, and the 5 would become part of it. A UTF-16 or UTF-32 case counts as
    // guessed even though its text comes out right.
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *encoding;
        QString text;
        bool guessed;  // neither UTF-8 nor the declared encoding: one warning names the one used
    } cases[] = {
        {"UTF-8", kOutline.toUtf8(), "UTF-8", kOutline, false},
        {"not UTF-8: Latin 1", "<a>caf\xE9 na\xEFve</a>", "ISO-8859-1", u"<a>café naïve</a>"_s, true},
        {"Latin 1 with C1 bytes is Windows-1252", "<a>\x93quoted\x94 \x80" "5 \x96</a>", "windows-1252",
         u"<a>“quoted” €5 –</a>"_s, true},
        {"declared Latin 2", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><a>\xB9\xE8</a>", "ISO-8859-2",
         u"<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><a>šč</a>"_s, false},
        {"declared in lower case", "<?xml version='1.0' encoding='shift_jis' ?><a>\x93\xFA\x96\x7B</a>", "Shift_JIS",
         u"<?xml version='1.0' encoding='shift_jis' ?><a>日本</a>"_s, false},
        {"declared but not true", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>\xE9</a>", "ISO-8859-1",
         u"<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>é</a>"_s, true},
        {"UTF-16 little-endian without mark", encoded(kOutline, QStringConverter::Utf16LE, false), "UTF-16LE",
         kOutline, true},
        {"UTF-16 big-endian without mark", encoded(kOutline, QStringConverter::Utf16BE, false), "UTF-16BE", kOutline,
         true},
        {"UTF-32 big-endian without mark", encoded(kOutline, QStringConverter::Utf32BE, false), "UTF-32BE", kOutline,
         true},
        {"UTF-32 little-endian without mark", encoded(kOutline, QStringConverter::Utf32LE, false), "UTF-32LE",
         kOutline, true},
        {"leading blank lines", "\n\r\n  <a/>", "UTF-8", u"\n\r\n  <a/>"_s, false},
    };
    for (const auto &c : cases) {
        // A new recorder for each case keeps one case's warning out of the next comparison.
        LogRecorder log;
        const std::optional<OPMLTextDecoder::Text> text = OPMLTextDecoder::decode(c.bytes);
        ASSERT_TRUE(text) << c.what;
        EXPECT_EQ(text->text, c.text) << c.what;
        EXPECT_EQ(text->encoding, c.encoding) << c.what;
        // The whole log is compared, so a second warning, or one for a case that was not guessed,
        // fails too.
        const QStringList expected = c.guessed ? QStringList{u"WARNING::OPML text is not UTF-8; read as "_s
                                                             + QString::fromLatin1(c.encoding)}
                                               : QStringList{};
        EXPECT_EQ(log.lines(), expected) << c.what;
    }
}

TEST(OPMLTextDecoderTest, BytesThatCannotBeXMLGiveNothing)
{
    // The inputs holding a zero byte pass their length, because QByteArray would otherwise stop at
    // the first zero: the last one is 3 + 1 + 4 = 8 bytes long and would shrink to a bare start
    // tag.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("  \n"), QByteArray("plain words"),
                                    QByteArray("\x00\x01\x02\x03\x04", 5), QByteArray("<a>\x00</a>", 8)})
        EXPECT_FALSE(OPMLTextDecoder::decode(bytes)) << bytes.toHex().constData();
}
