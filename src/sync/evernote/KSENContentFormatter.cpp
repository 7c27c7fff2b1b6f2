/*
 * Builds the markup in one string that is handed by reference down a recursion: appendChildItems
 * walks the children of a parent, and appendItem writes one row and hands that row's children back
 * to appendChildItems. The index path travels with the string, one position longer for each level,
 * and the numbering of a row is worked out from it. The shorter entry points only fix arguments
 * for listMarkup and listItemMarkup, which seed the path from the object they start at. In the
 * note form the output is also input: KSEvernoteService reads the IDs, check marks, styles and
 * nesting back from these tags.
 */
#include "KSENContentFormatter.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/text/StringPlus.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/xml/EZElement.h"

namespace {

bool isLineBreakCharacter(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x0085) || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
}

// A tab is a control character in Unicode, not a space separator, so it has to be named beside the
// category. The category also takes in the no-break space.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

}  // namespace

QString KSENContentFormatter::listMarkup(const DMDocumentInnerObjectPtr &root,
                                         KSNumerationStyle style,
                                         const ShouldAddBlock &shouldAdd,
                                         bool forEvernote) const
{
    if (!root || root->totalChildCount() == 0)
        return {};
    // The path starts as the root's own, so the positions appended below it form full index paths
    // from the top of the tree.
    QList<qsizetype> path = root->indexPath().indexes();
    QString out = QStringLiteral("<ul>\n");
    appendChildItems(out, *root, path, style, forEvernote, shouldAdd);
    out += u"</ul>";
    return out;
}

QString KSENContentFormatter::formatNumerationShouldAddBlock(const DMDocumentInnerObjectPtr &root,
                                                             KSNumerationStyle style,
                                                             const ShouldAddBlock &shouldAdd) const
{
    return listMarkup(root, style, shouldAdd, true);
}

QString KSENContentFormatter::formatNumeration(const DMDocumentInnerObjectPtr &root, KSNumerationStyle style) const
{
    return formatNumerationShouldAddBlock(root, style, [](const DMDocumentInnerObject &) { return true; });
}

QString KSENContentFormatter::listItemMarkup(const DMDocumentInnerObjectPtr &row,
                                             KSNumerationStyle style,
                                             bool forEvernote) const
{
    if (!row)
        return {};
    QString out;
    // Here the path already ends with the row's own position, unlike in listMarkup, where
    // appendChildItems adds it.
    QList<qsizetype> path = row->indexPath().indexes();
    appendItem(out, *row, path, style, forEvernote);
    return out;
}

QString KSENContentFormatter::buildContentForItemNumeration(const DMDocumentInnerObjectPtr &row,
                                                            KSNumerationStyle style) const
{
    return listItemMarkup(row, style, true);
}

QString KSENContentFormatter::encodeEntities(const QString &text)
{
    const QString encoded = EZElement::encodeEntities(text);
    if (encoded.isEmpty())
        return {};
    QString spaced;
    spaced.reserve(encoded.size() + 8);
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded[i];
        // The test looks at the encoded text, not at the spaces added so far, so each break in a
        // run gets its own space: "a\n\nb" becomes "a \n \nb".
        if (i > 0 && isLineBreakCharacter(c) && !isHorizontalSpace(encoded[i - 1]))
            spaced += u' ';
        spaced += c;
    }
    return spaced;
}

void KSENContentFormatter::appendItem(QString &out, const DMDocumentInnerObject &row, QList<qsizetype> &path,
                                      KSNumerationStyle style, bool forEvernote) const
{
    // The value attribute carries the row ID, by which itemFromMergeWith finds the document's row
    // again when the note is read.
    out += u"<li type=\"";
    out += row.isGroup() ? u"disc" : u"circle";
    out += u"\" value=\"";
    // Row IDs can come from remote notes.
    out += EZElement::encodeAttributeValue(row.ID());
    out += u"\">";

    // Any state other than checked is written as an empty checkbox.
    const bool checked = row.completionState() == DMCompletionStateChecked;
    if (m_showCheckboxes && forEvernote) {
        out += checked ? u"<en-todo checked=\"true\"/>" : u"<en-todo/>";
    } else if (m_showCheckboxes) {
        // A browser draws no "en-todo"; a page's checkbox shows the state and cannot be changed.
        out += checked ? u"<input type=\"checkbox\" checked=\"checked\" disabled=\"disabled\"/>"
                       : u"<input type=\"checkbox\" disabled=\"disabled\"/>";
    }

    // A colour of 0 means that the row has none. The same flag opens and closes the font tag, so
    // an empty colour text leaves out both.
    QString colorText;
    if (row.color() != 0)
        colorText = ColorPlus::hexString(ColorPlus::ksFontColorColorForIntegerColor(row.color()));
    const bool hasFont = !colorText.isEmpty();
    if (hasFont) {
        out += u"<font color=\"";
        out += colorText;
        out += u"\">";
    }

    // The tags close in the reverse of the order in which they open, which keeps the markup
    // well-formed. A new style needs its closing tag at the mirrored place.
    const LNFontStyleMask fontStyle = row.fontStyle();
    if (fontStyle & LNFontStyleBold)
        out += u"<b>";
    if (fontStyle & LNFontStyleItalic)
        out += u"<i>";
    // The numbering stands inside bold and italic but before underline and strikethrough, so the
    // lines are drawn through the title alone. The space after it matters:
    // removeNumerationNumerationStyle takes the text up to the first space as the number.
    const QString numbering = KSNumeration::numberForPath(KSIndexPath(path), style);
    if (!numbering.isEmpty()) {
        out += u' ';
        out += numbering;
        out += u' ';
    }
    if (fontStyle & LNFontStyleUnderline)
        out += u"<u>";
    if (fontStyle & LNFontStyleStrikethrough)
        out += u"<strike>";
    out += encodeEntities(row.title());
    if (fontStyle & LNFontStyleStrikethrough)
        out += u"</strike>";
    if (fontStyle & LNFontStyleUnderline)
        out += u"</u>";
    if (fontStyle & LNFontStyleItalic)
        out += u"</i>";
    if (fontStyle & LNFontStyleBold)
        out += u"</b>";
    if (hasFont)
        out += u"</font>";
    out += u"</li>\n";

    // The note follows the closed item instead of standing in it, and is left out of the Evernote
    // form.
    if (!forEvernote) {
        // Encoded like the title: a note's markup must not become markup of the exported page.
        const QString note = row.notes();
        const QString encodedNote = StringPlus::isValid(note) ? encodeEntities(note) : QString();
        if (!encodedNote.isEmpty()) {
            out += u"<font color=\"#9d9d9d\"><note> ";
            out += encodedNote;
            out += u" </note> </font>";
        }
    }

    if (row.totalChildCount() == 0)
        return;
    // The children go into an item of their own after the row's item. isContainerLi knows it by
    // "display: inline" in this style, so a change here must be made there too.
    out += u"<li style=\"list-style: none; display: inline\">\n<ul>\n";
    // The empty filter lets every descendant through; only the level that listMarkup starts with
    // is filtered.
    appendChildItems(out, row, path, style, forEvernote, {});
    out += u"</ul>\n</li>\n";
}

void KSENContentFormatter::appendChildItems(QString &out, const KSTreeItem &parent, QList<qsizetype> &path,
                                            KSNumerationStyle style, bool forEvernote,
                                            const ShouldAddBlock &shouldAdd) const
{
    // A child's position counts its shown siblings, as the row's own index path does; a hidden
    // row has none, and so gets no numbering.
    qsizetype shown = 0;
    for (const KSTreeItemPtr &child : parent.fastEnumerator()) {
        // The position is taken before the filter is asked, so a row that is left out still uses
        // up its number: of three shown rows without the second, the others keep positions 0 and
        // 2.
        const qsizetype position = child->isHidden() ? KSNotFound : shown++;
        const auto row = dynamic_cast<const DMDocumentInnerObject *>(child.get());
        if (!row || (shouldAdd && !shouldAdd(*row)))
            continue;
        // Each append is undone after the row, so the path is back at the parent's when the next
        // sibling is added.
        path.append(position);
        appendItem(out, *row, path, style, forEvernote);
        path.removeLast();
    }
}
