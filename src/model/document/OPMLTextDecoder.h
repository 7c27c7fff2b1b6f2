// Turns the bytes of an OPML file into text. A byte-order mark decides the encoding; without one,
// a fixed list of encodings is tried in order and the first that decodes the bytes cleanly into
// something that can be XML (no NUL character, markup first) is taken.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

namespace OPMLTextDecoder {

struct Text
{
    QString text;
    QByteArray encoding;  // the name the text was decoded with
};

// The encodings tried after the byte-order mark, in order. Latin 1 reads any bytes without a NUL,
// so the ones after it are reached only by texts with NUL characters (UTF-16 and UTF-32 without a
// byte-order mark). Between UTF-8 and Latin 1 the text's own XML declaration gets its turn, so
// that a Shift JIS or Latin 2 file that says what it is gets read as that.
const QByteArrayList &encodings();

// Nothing when no encoding gives a text that can be XML (also for empty data).
std::optional<Text> decode(QByteArrayView data);

}  // namespace OPMLTextDecoder
