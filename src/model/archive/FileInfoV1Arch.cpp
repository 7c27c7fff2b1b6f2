/*
 * Reads a first-format XML text into a document's flags and outline rows. The text becomes an
 * element tree whose depth is checked before the document is touched. loadOutline() then sets the
 * flags and passes the main item to loadItemFromElement(), which alternates with loadChildren()
 * down the rows. Elements with unknown names are skipped.
 */
#include "FileInfoV1Arch.h"

#include "model/document/DMDocument.h"
#include "model/xml/EZElement.h"
#include "KSDocumentInfoXML.h"

#include "foundation/system/KSLog.h"

using namespace Qt::StringLiterals;

bool FileInfoV1Arch::boolValue(const QString &text)
{
    // "-0012" loses its sign and zeros and is true by the "1"; "000" is used up and false. Blanks
    // are skipped only before the sign, so "+ 1" is false.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i == text.size())
        return false;
    const QChar first = text.at(i);
    return first == u'Y' || first == u'y' || first == u'T' || first == u't' || (first >= u'1' && first <= u'9');
}

bool FileInfoV1Arch::nestsDeeperThan(const EZElement &element, int depth)
{
    // The test for children comes first, so a leaf passes even at depth 0. With depth 1 a child is
    // allowed and a grandchild is not. Stopping at depth 0 also bounds this recursion itself.
    if (element.childCount() == 0)
        return false;
    if (depth <= 0)
        return true;
    for (qsizetype i = 0; i < element.childCount(); ++i) {
        if (nestsDeeperThan(*element.childAt(i), depth - 1))
            return true;
    }
    return false;
}

void FileInfoV1Arch::appendReadRow(DMDocumentInnerObject &parent, const std::shared_ptr<DMDocumentInnerObject> &row)
{
    // A sibling's ID, or one in the row's subtree that the parent bears.
    if (parent.fastEnumerator().containsObject(*row) || row->isParentForItem(&parent))
        row->fixIDsDeepWithProps(true, false);
    parent.addChild(row);
}

bool FileInfoV1Arch::loadObjectFromXMLString(KSSerializationProtocol *object, const QString &xmlText)
{
    const auto *wrapper = dynamic_cast<KSDocumentInfoXML *>(object);
    auto *document = wrapper ? dynamic_cast<DMDocument *>(wrapper->node().get()) : nullptr;
    if (!document)
        return false;
    const std::unique_ptr<EZElement> root = rootElementFromXMLString(xmlText);
    return root && loadDocFromElement(*document, *root);
}

bool FileInfoV1Arch::loadDocFromElement(DMDocument &document, const EZElement &element) const
{
    // A row takes two element levels ("ChildItems", "ChildItem") and one more for its fields.
    if (nestsDeeperThan(element, 2 * kMaxNestingDepth + 2)) {
        // The limit of 512 allows 2 * 512 + 2 = 1026 levels below the root: one for the main item,
        // 1024 for the rows under it and one for the fields of the last.
        KSLog::log(u"LOAD::Unable to load outline nested deeper than %1 levels"_s.arg(kMaxNestingDepth));
        return false;
    }
    document.beginLoading();
    loadOutline(document, element);
    document.endLoading();
    // Otherwise a later load from the file would read it again over these rows.
    document.setNeedsReloading(false);
    return true;
}

void FileInfoV1Arch::loadOutline(DMDocument &document, const EZElement &element) const
{
    // Wrapped outlines write to the same document, so of a repeated flag the last one read stays.
    for (const EZElement *child : element.childElements()) {
        const QString &name = child->name();
        if (name == u"ShowCheckboxes"_s)
            document.setShowCheckBox(boolValue(child->value()));
        else if (name == u"FitToText"_s)
            document.setResizableLineForTextSize(boolValue(child->value()));
        else if (name == u"HideCheckedItems"_s)
            document.setHideCheckedElements(boolValue(child->value()));
        else if (name == u"HideUcheckedItems"_s)
            document.setHideUncheckedElements(boolValue(child->value()));
        else if (name == u"Outline"_s)
            loadOutline(document, *child);
        else if (name == u"MainItem"_s && document.context())
            loadItemFromElement(*document.context(), *child);
    }
}

void FileInfoV1Arch::loadItemFromElement(DMDocumentInnerObject &row, const EZElement &element) const
{
    for (const EZElement *child : element.childElements()) {
        const QString &name = child->name();
        const QString value = child->value();
        if (name == u"Title"_s) {
            row.setTitle(value == u"(null)"_s ? QString(u""_s) : value);
        } else if (name == u"ID"_s) {
            // An empty element keeps the ID the row already has.
            if (!value.isEmpty())
                row.setID(value);
        } else if (name == u"Checked"_s) {
            row.setCompletionState(boolValue(value) ? DMCompletionStateChecked : DMCompletionStateUnchecked);
        } else if (name == u"Expanded"_s) {
            row.setIsExpanded(boolValue(value));
        } else if (name == u"ChildItems"_s) {
            loadChildren(row, *child);
        }
    }
}

void FileInfoV1Arch::loadChildren(DMDocumentInnerObject &row, const EZElement &element) const
{
    for (const EZElement *child : element.childElements(u"ChildItem"_s)) {
        auto newRow = KSTreeItem::create<DMDocumentInnerObject>();
        newRow->setIsGroup(true);
        // Filled while loading: a "Checked" after the row's own "ChildItems" sets the row alone
        // and does not overwrite the states just read below it.
        newRow->beginLoading();
        // The whole subtree is read before the row is appended, because appendReadRow() compares
        // the IDs of the row and its descendants with the parent's.
        loadItemFromElement(*newRow, *child);
        newRow->endLoading();
        row.setIsGroup(true);
        appendReadRow(row, newRow);
    }
}
