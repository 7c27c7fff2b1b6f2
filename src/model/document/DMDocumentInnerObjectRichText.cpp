/*
 * Renders an outline subtree as one styled text by walking it depth first.
 * attributedStringWithRoot reads the document, works out the starting row's place and hands both
 * to appendRows, which recurses and appends marker, number, title and note to a single
 * KSAttributedString. shouldDisplayItem decides which rows are written as well as which siblings
 * are counted, so a row left out by it takes no number. A row without a document is still
 * rendered, with dash bullets, no numbers and no filtering.
 */
#include "DMDocumentInnerObjectRichText.h"

#include "DMDocument.h"
#include "KSNumeration.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/FontMostUsed.h"
#include "foundation/text/StringPlus.h"

using namespace Qt::StringLiterals;

namespace DMDocumentInnerObjectRichText {

namespace {

constexpr double textSize = 12;
constexpr double noteSize = 10;

QString checkGlyph(const DMDocumentInnerObject &row)
{
    // Tested first, so a checked row that also has checked rows below it gets the tick and not the
    // partly checked glyph.
    if (row.completionState() == DMCompletionStateChecked)
        return u"\u2713 "_s;
    if (row.hasCheckedSubItems())
        return u"\u25A3 "_s;
    return u"\u25A1 "_s;
}

QString marker(const DMDocumentInnerObject &row, const DMDocument *document)
{
    const bool showCheckBox = document && document->showCheckBox();
    // With check boxes and numbering both on, a row gets its glyph and then its number, which
    // appendRows adds separately; the dash appears only when both are off.
    if (showCheckBox)
        return checkGlyph(row);
    const bool numbered = document && document->numerationStyle() != KSNumerationStyleNone;
    return numbered ? QString() : u"- "_s;
}

bool hasText(const QString &text)
{
    return !text.isEmpty() && StringPlus::isValid(text);
}

} // namespace

KSTextAttributes defaultAttributes()
{
    return {FontMostUsed::fontWithStyleSize(0, textSize), std::nullopt, false, false};
}

KSTextAttributes numberingTextAttributes(const DMDocumentInnerObject &row)
{
    // Strikethrough and underline stay off here, so a struck or underlined title leaves its number
    // plain; mainTextAttributes starts from this and switches them on.
    return {FontMostUsed::fontWithStyleSize(int(row.fontStyle()), textSize),
            ColorPlus::ksFontColorColorForIntegerColor(row.color()), false, false};
}

KSTextAttributes mainTextAttributes(const DMDocumentInnerObject &row)
{
    KSTextAttributes attributes = numberingTextAttributes(row);
    attributes.strikethrough = row.fontStyle() & LNFontStyleStrikethrough;
    attributes.underline = row.fontStyle() & LNFontStyleUnderline;
    return attributes;
}

KSTextAttributes noteAttributes()
{
    return {FontMostUsed::helveticaNeueRegular(noteSize), QColor(0x9D9D9D), false, false};
}

bool shouldDisplayItem(const DMDocumentInnerObject &row, const KSTreeItem &item)
{
    const auto *itemRow = dynamic_cast<const DMDocumentInnerObject *>(&item);
    if (!itemRow)
        return true;
    const auto document = row.document();
    if (!document)
        return true;
    // Comes before the test for checked rows below: while checked rows are hidden, a checked row
    // goes even if it has checked descendants.
    if (document->hideCheckedElements() && itemRow->completionState() == DMCompletionStateChecked)
        return false;
    if (itemRow->hasCheckedSubItems())
        return true;
    return !document->hideUncheckedElements();
}

namespace {

// The index path whose number text an item gets: its parent's path (positions among the
// non-hidden siblings) and, last, how many displayed siblings come before it. An item that a
// search hides is not among the displayed children, so it gets the count over all of them.
KSIndexPath numberPathForItem(const DMDocumentInnerObject &row, const KSTreeItem &item)
{
    const KSTreeItemPtr parent = item.parent();
    if (!parent)
        return {};
    qsizetype position = 0;
    for (const KSTreeItemPtr &sibling : parent->visibleChildItems()) {
        if (sibling.get() == &item)
            break;
        // With siblings A, B and C, where B is filtered out, C gets position 1 although its
        // position in the tree is 2.
        position += shouldDisplayItem(row, *sibling) ? 1 : 0;
    }
    return parent->indexPath().indexPathByAddingIndex(position);
}

// Where a row of the walk stands: the path of positions among non-hidden siblings and the path
// its number text is made of.
struct Place
{
    KSIndexPath treePath;
    KSIndexPath numberPath;
};

// One pass over the subtree; the places of the children are carried down, so numbering a large
// outline costs no more than walking it.
void appendRows(KSAttributedString &text, const DMDocumentInnerObject &row, const DMDocument *document,
                bool withRoot, const Place &place)
{
    // Returning here drops the whole subtree, not just this row, and gives an empty text when the
    // starting row itself is filtered out.
    if (!shouldDisplayItem(row, row))
        return;
    const bool numbered = document && document->numerationStyle() != KSNumerationStyleNone;
    const QString indent(row.level(), u'\t');
    // Only the starting row can be left out; the recursion below passes true for its descendants.
    if (withRoot) {
        text.append(indent + marker(row, document), defaultAttributes());
        if (numbered) {
            const QString number =
                KSNumeration::numberForPath(place.numberPath, document->numerationStyle());
            text.append(number + u' ', numberingTextAttributes(row));
        }
        const QString title = row.title();
        // A row without a usable title still gets a space and a line break, so it keeps its own
        // line.
        text.append(hasText(title) ? title + u" \n"_s : u" \n"_s, mainTextAttributes(row));
        const QString notes = row.notes();
        if (hasText(notes)) {
            text.append(indent + u'\t', defaultAttributes());
            text.append(notes + u'\n', noteAttributes());
        }
    }
    qsizetype visibleIndex = 0;
    qsizetype shownBefore = 0;
    // Children hidden by a search are written too, but they do not advance the two counters.
    for (const KSTreeItemPtr &child : row.fastEnumerator()) {
        const auto *childRow = dynamic_cast<const DMDocumentInnerObject *>(child.get());
        Place childPlace;
        if (numbered && child->isHidden()) {
            // The running counters say nothing about a hidden child, so both of its paths are
            // looked up from the tree instead.
            childPlace = {child->indexPath(), numberPathForItem(row, *child)};
        } else if (numbered) {
            // Under tree path [0], with the second of three children filtered out, the third gets
            // tree path [0, 2] and number path [0, 1]; its own children are then numbered from [0,
            // 2].
            childPlace = {place.treePath.indexPathByAddingIndex(visibleIndex),
                          place.treePath.indexPathByAddingIndex(shownBefore)};
        }
        if (!child->isHidden()) {
            // Skipping hidden children matches visibleChildItems() in numberPathForItem, so both
            // ways of numbering agree. A child that is no outline row is counted here but not
            // written.
            ++visibleIndex;
            shownBefore += shouldDisplayItem(row, *child) ? 1 : 0;
        }
        if (childRow)
            appendRows(text, *childRow, document, true, childPlace);
    }
}

} // namespace

QString numerationStringForItem(const DMDocumentInnerObject &row, const KSTreeItem &item)
{
    const auto document = row.document();
    if (!document)
        return {};
    return KSNumeration::numberForPath(numberPathForItem(row, item),
                                       document->numerationStyle());
}

KSAttributedString attributedString(const DMDocumentInnerObject &row)
{
    return attributedStringWithRoot(row, true);
}

KSAttributedString attributedStringWithRoot(const DMDocumentInnerObject &row, bool withRoot)
{
    KSAttributedString text;
    const auto document = row.document();
    const bool numbered = document && document->numerationStyle() != KSNumerationStyleNone;
    // Only the starting row needs its place looked up through its parent. Without numbering the
    // paths are never read, so they stay empty.
    const Place place = numbered ? Place{row.indexPath(), numberPathForItem(row, row)} : Place{};
    appendRows(text, row, document.get(), withRoot, place);
    return text;
}

} // namespace DMDocumentInnerObjectRichText
