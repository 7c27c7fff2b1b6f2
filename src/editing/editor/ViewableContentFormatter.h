// The plain text of outline rows, for copying rows as text into other programs: one line per row,
// indented by depth, with a group or row marker, a check mark, the numbering and the title, and
// the note on a line of its own beneath. A markup form (a nested list) exists behind xmlFormat.
#pragma once

#include "model/tree/KSTreeItem.h"

#include <QString>

#include <functional>

class DMDocumentInnerObject;

class ViewableContentFormatter
{
public:
    // The numbering text of a row; an empty text writes no numbering.
    using NumerationStringForItem = std::function<QString(const DMDocumentInnerObject &row)>;

    // Leave out checked rows (state 3), or rows that are not checked, each with its sub-rows.
    bool hideCheckedItems() const { return m_hideCheckedItems; }
    void setHideCheckedItems(bool hide) { m_hideCheckedItems = hide; }
    bool hideUncheckedItems() const { return m_hideUncheckedItems; }
    void setHideUncheckedItems(bool hide) { m_hideUncheckedItems = hide; }
    bool showCheckboxes() const { return m_showCheckboxes; }
    void setShowCheckboxes(bool show) { m_showCheckboxes = show; }
    bool xmlFormat() const { return m_xmlFormat; }
    void setXmlFormat(bool xml) { m_xmlFormat = xml; }
    // Written once per level of depth below the level the text starts at.
    const QString &indentSymbol() const { return m_indentSymbol; }
    void setIndentSymbol(const QString &symbol) { m_indentSymbol = symbol; }

    // The text of the rows with all their descendants, each given row starting at depth 0; in
    // plain form the rows' texts are joined by "\n" (also after a first row that was left out).
    // Empty for no rows. The numbering function is asked about the given rows themselves.
    QString numberedContentFromItems(const KSTreeItemList &items,
                                     const NumerationStringForItem &numeration) const;
    QString contentFromItems(const KSTreeItemList &items) const;

    // The text of one row and its descendants, indented by (level - fromLevel); empty when the
    // row is left out (missing, not a row, hidden by a filter, below fromLevel, or fromLevel < 0).
    QString numberedContentForItem(const KSTreeItemPtr &item, qsizetype fromLevel,
                                   const NumerationStringForItem &numeration) const;
    QString buildItemContent(const KSTreeItemPtr &item, qsizetype fromLevel) const;

    // For the markup form: & < > ' " escaped, and a space before every line break that does not
    // follow white space.
    static QString encodeEntities(const QString &text);

private:
    bool isLeftOut(const DMDocumentInnerObject *row, qsizetype level, qsizetype fromLevel) const;
    // Appends the row (known to be written) and its descendants; depth is level - fromLevel.
    void appendRow(QString &out, const DMDocumentInnerObject &row, qsizetype level, qsizetype fromLevel,
                   const NumerationStringForItem &numeration) const;

    bool m_hideCheckedItems = false;
    bool m_hideUncheckedItems = false;
    bool m_showCheckboxes = true;
    bool m_xmlFormat = false;
    QString m_indentSymbol = QStringLiteral("    ");
};
