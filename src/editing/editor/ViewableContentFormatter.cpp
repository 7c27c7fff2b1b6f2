#include "ViewableContentFormatter.h"

#include "model/document/DMDocumentInnerObject.h"
#include "model/xml/EZElement.h"
#include "sync/evernote/KSENContentFormatter.h"

using namespace Qt::StringLiterals;

namespace {

const DMDocumentInnerObject *rowObjectOf(const KSTreeItemPtr &item)
{
    // Null for an empty item or one of another type. The pointer is borrowed, so it must not
    // outlive the item.
    return dynamic_cast<const DMDocumentInnerObject *>(item.get());
}

bool isCheckedRow(const DMDocumentInnerObject &row)
{
    return row.completionState() == DMCompletionStateChecked;
}

QString noNumeration(const DMDocumentInnerObject &)
{
    return QString();
}

} // namespace

QString ViewableContentFormatter::numberedContentFromItems(
    const KSTreeItemList &items, const NumerationStringForItem &numeration) const
{
    if (items.isEmpty())
        return QString();
    // Each given row starts at depth 0 wherever it stands, as if it were the top of an outline of
    // its own; its descendants are indented from it.
    QString out;
    for (qsizetype index = 0; index < items.size(); ++index) {
        const DMDocumentInnerObject *row = rowObjectOf(items.at(index));
        if (isLeftOut(row, 0, 0))
            continue;
        if (!m_xmlFormat && index > 0)
            out += u'\n';
        appendRow(out, *row, 0, 0, numeration);
    }
    // If every given row was left out, the markup is still an empty list, not an empty string.
    return m_xmlFormat ? u"\n<ul>\n"_s + out + u"</ul>\n"_s : out;
}

QString ViewableContentFormatter::contentFromItems(const KSTreeItemList &items) const
{
    return numberedContentFromItems(items, noNumeration);
}

QString ViewableContentFormatter::numberedContentForItem(
    const KSTreeItemPtr &item, qsizetype fromLevel, const NumerationStringForItem &numeration) const
{
    const DMDocumentInnerObject *row = rowObjectOf(item);
    // The row keeps its real level here, so its indentation is counted from fromLevel. The 0 for a
    // null row is never used, as isLeftOut rejects null first.
    const qsizetype level = row ? row->level() : 0;
    if (isLeftOut(row, level, fromLevel))
        return QString();
    QString out;
    appendRow(out, *row, level, fromLevel, numeration);
    return out;
}

QString ViewableContentFormatter::buildItemContent(const KSTreeItemPtr &item, qsizetype fromLevel) const
{
    return numberedContentForItem(item, fromLevel, noNumeration);
}

QString ViewableContentFormatter::encodeEntities(const QString &text)
{
    return KSENContentFormatter::encodeEntities(text);
}

// Callers do not descend into a row that is left out, so its whole subtree goes with it, even
// descendants that would pass the filter.
bool ViewableContentFormatter::isLeftOut(const DMDocumentInnerObject *row, qsizetype level, qsizetype fromLevel) const
{
    if (!row || fromLevel < 0 || level < fromLevel)
        return true;
    const bool checked = isCheckedRow(*row);
    return (checked && m_hideCheckedItems) || (!checked && m_hideUncheckedItems);
}

void ViewableContentFormatter::appendRow(QString &out, const DMDocumentInnerObject &row, qsizetype level,
                                         qsizetype fromLevel, const NumerationStringForItem &numeration) const
{
    const bool checked = isCheckedRow(row);
    const QString numbering = numeration ? numeration(row) : QString();
    const KSTreeItemList children = row.childItems();

    if (m_xmlFormat) {
        out += u"<li type=\""_s + (row.isGroup() ? u"disc"_s : u"circle"_s) + u"\" value=\""_s
            + EZElement::encodeAttributeValue(row.ID()) + u"\">"_s;
        if (m_showCheckboxes)
            out += checked ? u"<en-todo checked=\"true\"/>"_s : u"<en-todo/>"_s;
        out += numbering + u' ' + encodeEntities(row.title());
        if (!children.isEmpty()) {
            out += u"\n<ul>\n"_s;
            for (const KSTreeItemPtr &child : children) {
                const DMDocumentInnerObject *childRow = rowObjectOf(child);
                if (!isLeftOut(childRow, level + 1, fromLevel))
                    appendRow(out, *childRow, level + 1, fromLevel, numeration);
            }
            out += u"</ul>\n"_s;
        }
        out += u"</li>\n"_s;
        return;
    }

    QString indentation;
    // One symbol per level below fromLevel: level 3 from level 1 gets two.
    for (qsizetype depth = fromLevel; depth < level; ++depth)
        indentation += m_indentSymbol;
    out += indentation;
    // The children are counted before filtering, so a group whose children are all left out still
    // gets the triangle.
    out += row.isGroup() && !children.isEmpty() ? u"▾ "_s : u"- "_s;
    if (m_showCheckboxes)
        out += checked ? u"✓ "_s : row.hasCheckedSubItems() ? u"▣ "_s : u"□ "_s;
    if (!numbering.isEmpty())
        out += numbering + u' ';
    out += row.title();
    const QString notes = row.notes();
    if (!notes.isEmpty())
        out += u'\n' + indentation + u"   "_s + notes;
    for (const KSTreeItemPtr &child : children) {
        const DMDocumentInnerObject *childRow = rowObjectOf(child);
        if (isLeftOut(childRow, level + 1, fromLevel))
            continue;
        // The break goes before a child that is written, so a skipped child leaves no blank line
        // and the text gets no break after its last row.
        out += u'\n';
        appendRow(out, *childRow, level + 1, fromLevel, numeration);
    }
}
