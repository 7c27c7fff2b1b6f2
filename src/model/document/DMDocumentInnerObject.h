// One row of an outline: a title, a note, a check state, a text colour and style bits, with the
// deep operations the editor needs (derived check state, check or uncheck all, the common style
// and colour of a subtree). Every row is a group. Any change below a document's root row moves
// the document's modification time and marks the document modified.
#pragma once

#include "model/tree/KSTreeItemWithTitle_EventsNotifier.h"

class DMDocument;
class EZElement;
class DMDocumentInnerObject;
using DMDocumentInnerObjectPtr = std::shared_ptr<DMDocumentInnerObject>;

using DMCompletionState = qint64;
enum : DMCompletionState { DMCompletionStateUnchecked = 0, DMCompletionStateChecked = 3 };

// LNFontStyleMask bits of a row's text; "clear" is only a request to enableFontStyle().
using LNFontStyleMask = quint64;
enum : LNFontStyleMask {
    LNFontStyleStrikethrough = 1,
    LNFontStyleUnderline = 2,
    LNFontStyleItalic = 4,
    LNFontStyleBold = 8,
    LNFontStyleClear = 16,
};

class DMDocumentInnerObject : public KSTreeItemWithTitle_EventsNotifier
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItemWithTitle_EventsNotifier::KSTreeItemWithTitle_EventsNotifier;

    // A group titled "Group", ready to be a document's root row.
    static DMDocumentInnerObjectPtr rootInnerObject();

    // A row with children is checked exactly when all of them are; a leaf answers what it stores.
    DMCompletionState completionState() const;
    // The state as stored, which a row with children does not read: what undo must write back.
    DMCompletionState storedCompletionState() const { return m_completionState; }
    // Stores the state; outside loading the whole subtree takes it too.
    void setCompletionState(DMCompletionState state);
    // Sets the value on this row (with current) and, with deep, on the whole subtree below.
    void setValueDeep(const QVariant &value, const QString &key, bool deep, bool current);

    void checkAll();
    void uncheckAll();
    bool canCheckAll() const { return canCheckAllExceptRoot(true); }
    bool canCheckAllExceptRoot(bool exceptRoot) const;
    bool canUncheckAll() const { return hasCheckedSubItems(); }
    // Checked itself, or some row below is.
    bool hasCheckedSubItems() const;
    // How many rows have been read to work out check states since the process started: a
    // measure of what asking for them costs.
    static quint64 rowsReadForCheckStates();

    LNFontStyleMask fontStyle() const { return m_fontStyle; }
    void setFontStyle(LNFontStyleMask style) { changeValue(fontStyleKey(), m_fontStyle, style); }
    // The style bits all rows of the subtree share (only the five style bits once children count).
    LNFontStyleMask fontStyleDeep(bool deep) const { return fontStyleDeepExceptRoot(deep, false); }
    LNFontStyleMask fontStyleDeepExceptRoot(bool deep, bool exceptRoot) const;
    // LNFontStyleClear clears the row and its children (deep: the whole subtree).
    void enableFontStyleDeep(LNFontStyleMask bits, bool deep);
    void disableFontStyleDeep(LNFontStyleMask bits, bool deep);

    qint64 color() const { return m_color; }
    void setColor(qint64 color) { changeValue(colorKey(), m_color, color); }
    // The colour of the row when its direct children share it, else 0.
    qint64 colorDeep(bool deep) const { return colorDeepExceptRoot(deep, false); }
    qint64 colorDeepExceptRoot(bool deep, bool exceptRoot) const;
    void setFontColorDeep(qint64 color, bool deep);

    QString notes() const { return m_notes; }
    void setNotes(const QString &notes) { changeValue(notesKey(), m_notes, notes); }
    bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    // The document whose content the row belongs to; none outside a document.
    std::shared_ptr<DMDocument> document() const;
    // The parent row; none for the root row.
    DMDocumentInnerObjectPtr parentRow() const;

    // Every row may take children, whatever its "isGroup" said.
    bool addChildAtIndex(const KSTreeItemPtr &child, qsizetype index) override;
    bool canExpandCollapseEmptyGroup() const override { return false; }
    bool shouldDisplayItem() const override;
    QString defaultTitle() const override { return QStringLiteral(""); }
    // On the root row any value marks the owning document modified.
    void setModified(bool modified) override;

    // Reads a row copied by the previous major version (its item XML), replacing the children.
    // False without an element, or when the rows nest too deeply (the row is then unchanged).
    bool loadSelfFromLN1(const EZElement *element);

    void treeEvent(const KSTreeEvent &event) override;
    void childItemWillEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event) override;
    void childItemDidEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event) override;

    static const KSTreeItemPropertyKey &completionStateKey();
    static const KSTreeItemPropertyKey &colorKey();
    static const KSTreeItemPropertyKey &fontStyleKey();
    static const KSTreeItemPropertyKey &notesKey();

protected:
    void setDefaultValues() override;
    void childrenModified(int type) override;

private:
    // What every change reported from below does here: before a change only the marking, after
    // it the modification time first.
    void noteChangeBelow(bool changeDone);
    void loadFromLN1(const EZElement &element);
    // The check states below are worked out from the children once and kept: every paint of a row
    // asks for them, and a walk over its subtree each time would cost a row near the top as many
    // visits as the outline has rows. Worked out for the whole subtree at once, so that a row
    // that knows them has children that all know theirs, and a change (a check state, children
    // that came, went or moved) forgets them here and up to the first row that knew nothing.
    quint8 checkStates() const;
    void forgetCheckStates();

    DMCompletionState m_completionState = DMCompletionStateUnchecked;
    qint64 m_color = 0;
    LNFontStyleMask m_fontStyle = 0;
    QString m_notes;
    bool m_selected = false;
    enum CheckStates : quint8 { CheckStatesUnknown, CheckedBelow = 1, AllChecked = 2, CheckStatesKnown = 4 };
    mutable quint8 m_checkStates = CheckStatesUnknown;
};
