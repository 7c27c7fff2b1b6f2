// Writes the rows below a root row as nested list markup, one list item per row: the ENML form
// that a note holds, and the HTML form of the HTML export, whose rows carry a disabled checkbox
// input in place of the note's "en-todo" and have their notes after them. Every text and ID is
// escaped, so both forms are well-formed XML whatever the rows hold.
#pragma once

#include "model/document/KSNumeration.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class DMDocumentInnerObject;
class KSTreeItem;
using DMDocumentInnerObjectPtr = std::shared_ptr<DMDocumentInnerObject>;

class KSENContentFormatter
{
public:
    // Whether a top-level row goes into the list; a row left out takes its subtree with it.
    using ShouldAddBlock = std::function<bool(const DMDocumentInnerObject &row)>;

    bool showCheckboxes() const { return m_showCheckboxes; }
    void setShowCheckboxes(bool show) { m_showCheckboxes = show; }

    // "<ul>\n", the item of every top-level row the filter keeps, "</ul>"; null for a null root
    // or a root without children. Rows below the top level are all written.
    QString listMarkup(const DMDocumentInnerObjectPtr &root, KSNumerationStyle style,
                       const ShouldAddBlock &shouldAdd, bool forEvernote) const;
    QString formatNumerationShouldAddBlock(const DMDocumentInnerObjectPtr &root, KSNumerationStyle style,
                                           const ShouldAddBlock &shouldAdd) const;
    // The ENML form of every row.
    QString formatNumeration(const DMDocumentInnerObjectPtr &root, KSNumerationStyle style) const;

    // The list item of one row, followed by the container item of its children when it has any;
    // null for a null row.
    QString listItemMarkup(const DMDocumentInnerObjectPtr &row, KSNumerationStyle style,
                           bool forEvernote) const;
    QString buildContentForItemNumeration(const DMDocumentInnerObjectPtr &row, KSNumerationStyle style) const;

    // The text escaped for markup (characters XML does not allow dropped), with a space put
    // before each line break that neither starts the text nor follows a horizontal space, so
    // that the words stay apart when a reader folds the line breaks away; null for a null or
    // empty text.
    static QString encodeEntities(const QString &text);

private:
    // Appends the row's item and its children's container. `path` is the row's index path, kept
    // along the walk: asking each row for its own would count its siblings again for every row.
    void appendItem(QString &out, const DMDocumentInnerObject &row, QList<qsizetype> &path, KSNumerationStyle style,
                    bool forEvernote) const;
    // Appends the item of every child of `parent` that `shouldAdd` keeps (all without a filter).
    void appendChildItems(QString &out, const KSTreeItem &parent, QList<qsizetype> &path, KSNumerationStyle style,
                          bool forEvernote, const ShouldAddBlock &shouldAdd) const;

    bool m_showCheckboxes = true;
};
