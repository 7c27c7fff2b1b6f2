// The OPML form of outline rows: one "outline" element per row with the title in "text", the note
// in "_note" and the check state in "_status", child rows as child elements; and a compact text
// form of a row with percent-encoded values, one row per line.
#pragma once

#include "DMDocumentInnerObject.h"
#include "model/xml/EZElement.h"

#include <memory>

namespace DMDocumentInnerObjectOPML {

// The row and all its descendants as nested "outline" elements. "_status" is "checked" for a row
// whose derived state is checked, "indeterminate" for one with a checked row below it.
std::unique_ptr<EZElement> toElement(const DMDocumentInnerObject &row);

// Rows below this many levels under the element are left out of an import: a document file holds
// its rows a few elements deeper than OPML does, and its reader must be able to open what was saved.
inline constexpr int kMaxNestingDepth = 1024;

// A new detached row built from the element and, nested, from all its child elements whatever
// their names, down to kMaxNestingDepth levels (deeper rows are left out with a warning). A missing, "(null)" or "<null>" text or note reads as empty; only a "_status" of
// exactly "checked" checks a row (its children then decide its derived state). The rows have
// IDs and are fully loaded, ready to be attached on any thread that owns the target.
DMDocumentInnerObjectPtr innerObjectFromElement(const EZElement &element);

// "<outline _status=... _note=... text=...>" lines indented by base level plus the row's level,
// values percent-encoded rather than entity-encoded.
QString opmlString(const DMDocumentInnerObject &row);
QString opmlStringWithBaseLevel(const DMDocumentInnerObject &row, qint64 baseLevel);

}  // namespace DMDocumentInnerObjectOPML
