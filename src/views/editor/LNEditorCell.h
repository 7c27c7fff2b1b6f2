// One row of the open document: left to right a disclosure button, a checkbox, the numbering
// label and the title, the note under the title and the note icon at the right edge.
//
// The cell lays these out from fixed constants and the measured height of its texts (through a
// KSTextMeasurer), edits the title and the note in place, and rebuilds the title's styled text:
// fonts, style bits, colour, detected links, search highlights, and either the whole title or its
// first line cut at the tail to the title's width. titleOfItem is always the whole title; the
// cut text is only shown and never read back.
//
// Its delegate and data source are the editor's outline (found through the base's delegate and
// data source), which turns the cell's reports into model changes and row heights. The outline
// paints its rows through one such cell and edits in another, live one.
//
// Layout values are given as in the row's drawing, y counting up from the bottom of the main
// view, and go through flipY. Main thread only.
#pragma once

#include "views/table/KSTableCellViewDesignSupported.h"
#include "views/text/KSTextInputViewPasteDelegate.h"

#include "platform/KSScheduler.h"

#include <QFont>
#include <QRectF>

#include <climits>
#include <optional>

class DMDocumentInnerObject;
class KSDesignSupportedButton;
class KSImageViewDesignSupported;
class KSTextMeasurer;
class LNEditorCellDataSource;
class LNEditorCellDelegate;
class LNNoteTextView;
class LNScrollView;
class QLabel;

class LNEditorCell : public KSTableCellViewDesignSupported, public KSTextInputViewPasteDelegate
{
    Q_OBJECT
public:
    explicit LNEditorCell(QWidget *parent = nullptr);
    ~LNEditorCell() override;

    // ---- constants ------------------------------------------------------------------------------
    static constexpr int DefaultHeight = 25;
    // The longest part of a title that a row lays out while it is not edited: the rest stays in
    // the row (and in every file) and shows as "…", so that measuring and painting a row costs
    // the same whatever the length of its title. Editing shows the whole title.
    static constexpr qsizetype LongestShownTitle = 10000;
    // The title as a row shows it: whole up to LongestShownTitle characters, cut there otherwise.
    static QString shownTitle(const QString &title);
    // The width taken left of the title by the disclosure button and, when shown, the checkbox.
    static int leftItemsWidth_checkboxHidden(bool checkboxHidden);
    // The least of its title that a row shows however deep it lies, and the least a numbering
    // label keeps of its end ("…3. 1. 2."): the indentation stops growing, and a long numbering
    // loses its start, where the title would keep less.
    static constexpr int MinimumTitleWidth = 200;
    static constexpr int MinimumNumberingWidth = 80;
    // The indentation of a row of this level in a row this wide: LevelOffset per level below the
    // first, held back where the title would keep less than MinimumTitleWidth (and a numbering
    // less than MinimumNumberingWidth); deeper rows stay at that depth.
    static int indentation(qint64 level, qreal rowWidth, bool checkboxHidden, bool numbered);
    // The width of the numbering label of a text this wide (the text and 4; 0 for no text) in a
    // row so wide and indented: no more than leaves the title MinimumTitleWidth.
    static qreal numberingWidth(qreal textWidth, qreal rowWidth, int indentation, bool checkboxHidden);
    // The vertical shift of the title box for a font size.
    static int fontOffsetForSize(qint32 size);
    // The size the row fonts use for a size of 0 or less.
    static qreal effectiveFontSize(qint32 size) { return size > 0 ? size : 14; }
    // Colours of the design style: title and numbering text of a colour index, note text, links;
    // each the design's colour, darker or lighter where it would not read at 4.5:1 on a row.
    static QColor titleColor(KSDesignStyle style, qint64 colorIndex);
    static QColor noteColor(KSDesignStyle style);
    static QColor linkColor(KSDesignStyle style);
    // The ranges of the text that become links, with their addresses: web addresses ("www." read
    // as http) and e-mail addresses (as mailto); no other scheme.
    struct DetectedLink
    {
        int position = 0;
        int length = 0;
        QString url;
    };
    static QList<DetectedLink> detectedLinks(QStringView text);

    // The indentation of each level below the first.
    static constexpr int LevelOffset = 20;
    int levelOffset() const override { return LevelOffset; }
    int indentationForLevel(qint64 level) const override;
    // The outline's one-line title height: the first line is centred on it.
    int defaultHeight() const override { return m_defaultHeight; }
    void setDefaultHeight(int height) { m_defaultHeight = height; }
    // The height of a title of more than LongestShownTitle characters while it is typed: such a
    // title is never measured (that lays it out whole); it scrolls in this height.
    qreal longTitleHeight() const { return m_longTitleHeight; }
    void setLongTitleHeight(qreal height) { m_longTitleHeight = height; }
    int mainViewOffset() const override { return 0; }
    QMargins titleEdgeInsets() const override;

    // ---- settings the outline gives before each configuration -----------------------------------
    qint32 fontSize() const { return m_fontSize; }
    void setFontSize(qint32 size);
    qint64 numerationStyle() const { return m_numerationStyle; }
    void setNumerationStyle(qint64 style) { m_numerationStyle = style; }
    bool needShowCheckBox() const { return m_needShowCheckBox; }
    void setNeedShowCheckBox(bool show) { m_needShowCheckBox = show; }
    bool resizeToFitText() const { return m_resizeToFitText; }
    void setResizeToFitText(bool on) { m_resizeToFitText = on; }
    bool showNotesOnlyForSelected() const { return m_showNotesOnlyForSelected; }
    void setShowNotesOnlyForSelected(bool on) { m_showNotesOnlyForSelected = on; }
    QString searchingString() const { return m_searchingString; }
    void setSearchingString(const QString &text) { m_searchingString = text; }
    quint64 fontStyle() const { return m_fontStyle; }
    void setFontStyle(quint64 style) { m_fontStyle = style; }
    qint64 textColorIndex() const { return m_textColorIndex; }
    void setTextColorIndex(qint64 index);
    // Not owned; the outline's, which outlives its cells.
    void setTextMeasurer(const KSTextMeasurer *measurer) { m_measurer = measurer; }

    // ---- state ----------------------------------------------------------------------------------
    // While the title is typed, what the title view holds (read from it on each call).
    QString titleOfItem() const;
    void setTitleOfItem(const QString &title);
    // The title view holds a title being typed (or whose edit is ending) of more than
    // LongestShownTitle characters: it scrolls in longTitleHeight.
    bool editsLongTitle() const;
    // The title up to its first line feed; none when it has none.
    std::optional<QString> firstLine() const { return m_firstLine; }
    bool selected() const { return m_selected; }
    // The row view's selection: the note and its icon follow it.
    void setSelected(bool selected);
    // Sets the flag alone, before a configuration that lays everything out anyway.
    void setSelectedFlag(bool selected) { m_selected = selected; }
    bool isEditing() const { return m_isEditing; }
    bool isTitleEditingNow() const { return m_isTitleEditingNow; }
    bool needUpdateTitle() const { return m_needUpdateTitle; }
    void setIsActive(bool active) override;

    // ---- the views (owned by the widget tree) ---------------------------------------------------
    KSDesignSupportedButton *folderButton() const { return m_folderButton; }
    KSDesignSupportedButton *checkBoxButton() const { return m_checkBoxButton; }
    QLabel *numerationField() const { return m_numerationField; }
    LNScrollView *noteContainer() const { return m_noteContainer; }
    LNNoteTextView *noteView() const { return m_noteView; }
    KSImageViewDesignSupported *noteIcon() const { return m_noteIcon; }
    QString noteText() const;

    // ---- configuration --------------------------------------------------------------------------
    // Rewrites everything shown from the item (a DMDocumentInnerObject) and the settings, except
    // the texts being edited.
    void configureViewWithItem(const KSTreeItemWithTitle *item) override;
    void updateSubviewsWithItem(const DMDocumentInnerObject &item);
    void updateCheckingState(const DMDocumentInnerObject &item);
    // Puts the text into the title view and rebuilds the title.
    void setTitle(const QString &title);
    // Rebuilds the title: the selection decides between the whole title and its first line. A
    // title being typed shows whole whatever the selection.
    void updateLineBreakMode()
    {
        if (!m_isTitleEditingNow)
            generateTitleAttributedString();
    }
    void generateTitleAttributedString();
    void setNoteString(const QString &note);
    void layoutCellItems();

    // What lies under a point of the cell (laid out), for clicks on a painted row.
    enum class Part { None, FolderButton, CheckBox, Title, Note };
    Part partAtPoint(const QPoint &cellPoint) const;

    // ---- buttons --------------------------------------------------------------------------------
    void folderButtonPressed();
    void checkBoxButtonPressed();

    // ---- editing --------------------------------------------------------------------------------
    void startEditingTitle() override;
    void startEditingNote();
    bool isEditingNotes() const;
    // A line feed at the end of the title or note being edited, wherever the caret is.
    void goToNewLine();
    void breakEditing() override;
    // The keyboard's input source changed: the title is restyled while typing unless it is
    // Chinese or Japanese (their input composes text first).
    void inputSourceChanged();

    void textViewDidBecomeFirstResponder(LNTextView *textView) override;
    void textDidEndEditing(LNTextView *textView) override;
    // Return never breaks a line; Escape ends the edit.
    bool textViewDoCommand(LNTextView *textView, LNTextViewCommand command) override;

    // ---- paste into the title -------------------------------------------------------------------
    bool textInputShouldBreakEditingAfterPaste(QWidget *view) override;
    void textInputViewWillPaste(QWidget *view) override;
    std::optional<bool> textInputShouldPasteAsUsual(QWidget *view) override;
    void textInputCustomPaste(QWidget *view) override;
    void textInputViewDidPaste(QWidget *view) override;

    void applyDesignStyle(KSDesignStyle style) override;

protected:
    // The frames of the buttons and the icon, then the title and the note.
    void layoutTitleItem() override;
    // A title or note being typed wraps anew at another width: its row asks for its height again.
    void resizeEvent(QResizeEvent *event) override;
    // Notes text that an input method commits into the title.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LNEditorCellDelegate *editorDelegate() const;
    LNEditorCellDataSource *editorDataSource() const;
    void textDidChange(LNTextView *textView);
    void updateNoteVisibility();
    void setNoteEditable(bool editable);
    void configureNumeration();
    void layoutButtons();
    QRect topDown(const QRectF &bottomUpFrame) const;
    static QColor readableColor(KSDesignStyle style, quint32 hex);
    bool showsWholeTitle() const;
    bool isComposing() const;
    QFont titleFont() const;
    QFont noteFont() const;
    qreal titleWidth() const;
    qreal measuredHeight(const QString &text, const QFont &font, qreal width) const;
    // The edit begins: the title view takes the whole title, the caret where it was.
    void putWholeTitleForEditing();
    // heldText: the text the title view was just given, whole (read in place of the document).
    void styleTitleDocument(bool highlightSearch, QStringView heldText = {});
    // The title view's font (with the row's style bits) and text colour: the title's own, so that
    // a text of any length takes them at once. Links and search matches are formats of their own.
    void applyTitleLook();
    // The links of the paragraphs that hold the document's characters [from, to), found again.
    void styleTitleLinks(int from, int to, QStringView heldText = {});
    // Restyles the paragraphs the changes since the last restyle touched.
    void styleChangedTitle();
    void styleNoteDocument();
    void applyTextPalettes();

    KSDesignSupportedButton *m_folderButton;
    KSDesignSupportedButton *m_checkBoxButton;
    QLabel *m_numerationField;
    LNScrollView *m_noteContainer;
    LNNoteTextView *m_noteView;
    KSImageViewDesignSupported *m_noteIcon;
    const KSTextMeasurer *m_measurer;  // Not owned.

    qint32 m_fontSize = 18;
    qint64 m_numerationStyle = 0;
    bool m_needShowCheckBox = true;
    int m_defaultHeight = DefaultHeight;
    bool m_resizeToFitText = false;
    bool m_showNotesOnlyForSelected = false;
    QString m_searchingString;
    quint64 m_fontStyle = 0;
    qint64 m_textColorIndex = 0;

    QString m_titleOfItem;  // while the title is typed, as it was when the edit began
    bool m_titleViewHoldsEdit = false;  // the title view holds the whole title being typed
    int m_changedFrom = INT_MAX;        // the document's range the changes since the last
    int m_changedTo = -1;               // restyle touched
    qreal m_longTitleHeight = 200;
    std::optional<QString> m_firstLine;
    bool m_selected = false;
    bool m_isEditing = false;
    bool m_isTitleEditingNow = false;
    bool m_needUpdateTitle = false;
    bool m_shouldPasteUsingDefault = true;  // the last answer for a paste into the title
    bool m_updatingText = false;            // the cell itself changes a text view
    bool m_inputMethodCommitted = false;    // an input method is committing text into the title
    QSize m_folderSize;
    QRectF m_checkBoxFrame;  // bottom-up, in the main view
    qreal m_cutForWidth = -1;  // the title width the shown first line was cut for; -1 for none
    KSScheduler m_scheduler{this};
};
