// The styled text of an outline for sharing, mail and printing: one line per displayed row,
// indented by tabs, with a bullet or check glyph, the number text when the document numbers its
// rows, the title in the row's colour and style, and the note on its own line in small grey type.
#pragma once

#include "DMDocumentInnerObject.h"
#include "KSAttributedString.h"

namespace DMDocumentInnerObjectRichText {

// The row's subtree; without the root, only the rows below it.
KSAttributedString attributedString(const DMDocumentInnerObject &row);
KSAttributedString attributedStringWithRoot(const DMDocumentInnerObject &row, bool withRoot);

KSTextAttributes defaultAttributes();
KSTextAttributes numberingTextAttributes(const DMDocumentInnerObject &row);
KSTextAttributes mainTextAttributes(const DMDocumentInnerObject &row);
KSTextAttributes noteAttributes();

// The number text of the item in the numbering style of the row's document, counting only the
// siblings this form shows.
QString numerationStringForItem(const DMDocumentInnerObject &row, const KSTreeItem &item);
// Unlike the row's own display filter, an unchecked row with checked rows below it stays while
// unchecked rows are hidden.
bool shouldDisplayItem(const DMDocumentInnerObject &row, const KSTreeItem &item);

} // namespace DMDocumentInnerObjectRichText
