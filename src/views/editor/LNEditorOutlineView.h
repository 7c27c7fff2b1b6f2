// The outline of the open document: the generic outline view with LNEditorCell rows in
// LNEditorRowView backgrounds. It reads the document's display settings from its data source,
// measures every row height from the title and note texts (with fixed corrections while a Chinese
// or Japanese input source is enabled), keeps a note being edited open across reloads, moves the
// selection between search results, and passes the rows' reports on to its delegate, the editor
// outline controller, which is also its data source (LNEditorOutlineViewDelegate,
// LNEditorOutlineViewDataSource: set them through the base's setDelegate and setDataSource).
//
// Deferred work (line breaks 0.05 s after a selection change, re-measuring 0.1 s after a resize,
// the context menu and the selection update 0.2 s later, the end of free updating after 2 s)
// runs on the view's scheduler and holds item IDs only. Main thread only.
#pragma once

#include "views/editor/LNEditorCellDataSource.h"
#include "views/editor/LNEditorCellDelegate.h"
#include "views/outline/KSOutlineView.h"

#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "store/journal/KSRecoveryJournal.h"

#include <QFont>
#include <QHash>
#include <QPoint>

#include <optional>

class DMDocumentInnerObject;
class KSTextMeasurer;
class LNEditorCell;
class LNEditorOutlineViewDataSource;
class LNEditorOutlineViewDelegate;

class LNEditorOutlineView : public KSOutlineView,
                            public LNEditorCellDelegate,
                            public LNEditorCellDataSource,
                            public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    explicit LNEditorOutlineView(QWidget *parent = nullptr);
    ~LNEditorOutlineView() override;

    // The base's delegate and data source when they are the editor's.
    LNEditorOutlineViewDelegate *editorDelegate() const;
    LNEditorOutlineViewDataSource *editorDataSource() const;
    // Not owned; the font measurer unless set. Tests give fixed metrics.
    const KSTextMeasurer &textMeasurer() const { return *m_measurer; }
    void setTextMeasurer(const KSTextMeasurer &measurer);

    // ---- settings -------------------------------------------------------------------------------
    // Reads the font size, fit-to-text and notes-only-for-the-selected-row from the data source
    // and measures the one-line title and the smallest note again.
    void updateEditorViewSettings();
    qint32 fontSize() const { return m_fontSize; }
    QFont editorFont() const { return m_editorFont; }
    QFont boldEditorFont() const { return m_boldEditorFont; }
    QFont notesFont() const { return m_notesFont; }
    qreal defaultTitleHeight() const { return m_defaultTitleHeight; }
    qreal defaultNotesHeight() const { return m_defaultNotesHeight; }
    bool adjustCellHeightToFitText() const { return m_adjustCellHeightToFitText; }
    bool showNotesOnlyForSelected() const { return m_showNotesOnlyForSelected; }
    // Chinese or Japanese input enabled when the view was made: heights get their corrections.
    bool needUpdateTitle() const { return m_needUpdateTitle; }
    bool enableFreeFrameUpdating() const { return m_enableFreeFrameUpdating; }
    void setTableViewBackgroundColor(const QColor &color) override;

    // ---- rows -----------------------------------------------------------------------------------
    // The controller has the rows whose selection changed measured again.
    using KSOutlineView::noteRowHeightsChanged;
    using KSOutlineView::laidOutCellForRow;
    qsizetype editingIndex() const { return m_editingIndex; }
    qreal editingCellHeight() const { return m_editingCellHeight; }
    int heightOfRow(qsizetype row);
    // The width at which the row's title and note are measured.
    qreal fieldWidthForRow(const DMDocumentInnerObject &item, qsizetype row);
    // The live height of the row being edited in the cell.
    qreal heightForCell(LNEditorCell *cell);
    // The height in which a title too long to be measured scrolls while it is typed.
    qreal longTitleHeight();
    void updateRowsHeight();
    void outlineViewColumnDidResize();
    void updateFrame();
    // For 2 s, width changes re-measure the rows at once.
    void turnOnTemporaryFreeInterfaceUpdating();
    void updateFontStyleForSelectedItems();
    void updateCheckBoxes();
    // Every shown row shows its whole title or its first line, as its selection says.
    void updateLineBreakMode();
    // Whether the text holds a kana or a CJK ideograph.
    static bool containsJapaneseCharacter(const QString &text);

    // ---- editing --------------------------------------------------------------------------------
    void startEditingCell(KSCellView *cell) override;
    void addNotesForSelectedItem();
    void addNoteByID(const QString &id);
    // Opens the row's note for editing, or ends the note's edit when it is open.
    void addNoteForRow(qsizetype row);
    // Opens the note of the cell's row for editing; a title being typed there is kept first.
    void startEditingNote(LNEditorCell *cell);
    bool isNotesEditing() const;
    void goToNewLine();
    // Remembers the row whose note is edited, and opens its note again after the reload.
    void prepareForReloadData() override;
    void reloadData() override;
    QString editingNoteItemID() const { return m_editingNoteItemID; }
    // The text typed so far into the row being edited, read without touching the edit: the row,
    // and its title and its note while each is open, long ones as what changed since the texts
    // `held` names. None while no row is edited.
    std::optional<KSRecoveryJournal::TypedText>
    typedText(const QHash<QString, KSRecoveryJournal::TypedStamps> &held = {}) const;
    // The row being edited when its title or note, as typed so far, differs from what the row
    // holds; none otherwise.
    KSTreeItemPtr rowWithTypedText() const;

    // ---- the base's hooks -----------------------------------------------------------------------
    void tableCellViewDidStartEditing(KSCellView *cell) override;
    void cellViewDidEndEditing(KSCellView *cell, const QString &newTitle) override;
    bool needBreakSelectionByTapInEmptyArea() override { return true; }
    void willCollapseAllItems() override;
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override;
    // The row of the next (or previous) search result, wrapping around.
    KSIndexPath adjacentRowPath(bool forward) override;

    // ---- LNEditorCellDelegate and LNEditorCellDataSource ----------------------------------------
    bool editorCellExpandCollapse(LNEditorCell *cell) override;
    void editorCellToggleCheck(LNEditorCell *cell, const QString &id) override;
    void editorCellDidChangeTitle(LNEditorCell *cell) override;
    void editorCellShowCaret(LNEditorCell *cell) override;
    void editorCellDidStartEditingNotes(LNEditorCell *cell) override;
    void editorCellDidEndEditingNotes(LNEditorCell *cell) override;
    void cellTextFieldWillPaste(LNEditorCell *cell) override;
    bool cellTextFieldShouldPaste(LNEditorCell *cell) override;
    bool cellShouldBreakEditingAfterPaste(LNEditorCell *cell) override;
    KSTreeItemPtr itemForCell(LNEditorCell *cell) override;
    // Backspace in an empty row below another: the row goes (on the next turn, outside the key
    // handling of its own title) and the title above is edited at its end, as text joins in a
    // text editor. A row with children or a note keeps them and stays.
    bool editorCellDeleteEmptyRow(LNEditorCell *cell) override;
    QString editorCell_NumerationString(LNEditorCell *cell) override;
    bool editorIsChiefSelectedCell(LNEditorCell *cell) override;
    qsizetype indexOfCell(LNEditorCell *cell);

    void applyDesignStyle(KSDesignStyle style) override;

protected:
    KSCellView *defaultCellClass() const override;
    KSRowViewDesignSupported *defaultRowView() const override;
    void configureCellView(KSCellView *cell) override;
    void configureCellForItem(KSCellView *cell, const KSTreeItemPtr &item) override;
    int tableViewHeightOfRow(qsizetype row) override { return heightOfRow(row); }
    bool outlineViewIsItemExpandable(const QString &) override { return true; }
    bool outlineViewShouldExpandItem(const QString &) override { return true; }
    void _showContextMenuForCellAtRowWithEvent(KSCellView *cell, qsizetype row,
                                               const QMouseEvent *event) override;
    void _addNewItemIfNeed() override;
    bool _expandAllInSearchMode() const override { return true; }
    bool _needReloadItemsAfterDeleting() const override { return true; }

    void resizeEvent(QResizeEvent *event) override;
    // Clicks on the buttons of painted rows.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What a row's height was measured from, and the height.
    struct MeasuredRow
    {
        QString title;  // empty unless measured
        QString notes;  // empty unless counted
        QString numeration;
        qsizetype level = 0;
        int width = 0;  // the table's
        qint64 numerationStyle = 0;
        bool bold = false;
        bool editingRow = false;
        bool notesEditing = false;
        bool checkboxHidden = false;
        int height = 0;

        bool hasInputsOf(const MeasuredRow &other) const;
    };

    int measureHeightOfRow(const DMDocumentInnerObject &item, qsizetype row);
    // The width rows are measured at: the table's when the rows were last told to measure again
    // (a resize tells them a moment later).
    int measuringWidth();
    std::shared_ptr<DMDocumentInnerObject> rowItem(qsizetype row) const;
    std::shared_ptr<DMDocumentInnerObject> itemWithID(const QString &id) const;
    LNEditorCell *editingEditorCell() const;
    void noteHeightOfRowChanged(qsizetype row);
    void scrollRowToVisible(qsizetype row);
    void outlineViewSelectionDidChange();
    void restoreEditingNote();
    void showItemContextMenu(const QString &id, const QPoint &globalPosition);
    bool handleButtonClick(QMouseEvent *event);

    const KSTextMeasurer *m_measurer;  // Not owned.
    const KSTextMeasurer *m_settingsMeasurer = nullptr;  // the one the settings were measured with
    qsizetype m_editingIndex = -1;
    qreal m_editingCellHeight = 0;
    QString m_editingNoteItemID;
    qint32 m_fontSize = 0;
    QFont m_editorFont;
    QFont m_boldEditorFont;
    QFont m_notesFont;
    qreal m_defaultTitleHeight = 0;
    qreal m_defaultNotesHeight = 0;
    bool m_adjustCellHeightToFitText = false;
    bool m_showNotesOnlyForSelected = false;
    bool m_needUpdateTitle = false;
    bool m_enableFreeFrameUpdating = false;
    int m_lastWidth = -1;
    // The last press on a row, so that editing started by it knows whether it hit the note.
    QString m_pressedItemID;
    std::optional<QPoint> m_pressGlobalPosition;
    bool m_swallowsRelease = false;  // a press on a painted button: its release is ours too
    int m_measuringWidth = 0;  // none yet: the table's
    // By item ID; emptied whenever fonts or settings change.
    QHash<QString, MeasuredRow> m_measuredRows;
    KSScheduler m_scheduler{this};
};
