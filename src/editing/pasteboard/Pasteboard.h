// The pasteboard as the outline models use it: the program's own types, the general pasteboard
// (the system clipboard), its plain text, and plain text written with a rich-text twin.
//
// The program's types share one prefix, a setting ("pasteboardTypePrefix" in the standard user
// defaults, "application/x-lintavo-outline" when unset), so that writer and reader always agree.
#pragma once

#include <QByteArray>
#include <QString>

class QMimeData;

namespace Pasteboard {

inline constexpr char kPlainTextType[] = "text/plain";
inline constexpr char kRichTextType[] = "text/rtf";

QString typePrefix();
// Copied rows: the prefix and ".LNOutlineItemsPboardType".
QString outlineItemsPboardType();
// Row IDs dragged inside an outline: the prefix and ".LocalReorderPboardType".
QString localReorderPboardType();
// The program's own drag type that the folder tree never takes: the prefix and
// ".LintavoPboardType".
QString lintavoPboardType();
// Rows copied by the previous major version (read, never written): the setting
// "LN1OutlineItemsPboardType", else the prefix and ".LN1OutlineItemsPboardType".
QString ln1OutlineItemsPboardType();

// The system clipboard's contents; null when there are none.
const QMimeData *generalPasteboard();
// Replaces the whole clipboard with data (taking it over), as declaring new types does.
void setGeneralPasteboard(QMimeData *data);

// Whether the pasteboard holds anything at all.
bool hasItems(const QMimeData *pasteboard);
// The plain text, a leading U+FEFF kept as a character; null when the pasteboard has none.
QString string(const QMimeData *pasteboard);
// The text under the plain-text type, and as a rich-text document of the same text.
void setString(QMimeData &pasteboard, const QString &text);
// A minimal RTF document of the text: one paragraph per line, "\", "{" and "}" escaped, every
// character outside ASCII as a Unicode escape.
QByteArray rtfDocumentWithString(const QString &text);

}  // namespace Pasteboard
