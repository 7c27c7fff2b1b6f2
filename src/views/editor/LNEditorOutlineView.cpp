/*
 * Measures the rows of an open document, runs the edit of one row's title or note in a live cell,
 * and turns clicks, menus and the cell's reports into calls on the delegate, the data source and
 * the model. Row heights come from heightOfRow, which answers from m_measuredRows by item ID; the
 * row being edited takes the height its live cell reports. m_editingIndex, m_editingCellHeight and
 * the base's editing cell describe that edit and change together. updateEditorViewSettings makes
 * the fonts and default heights that measuring uses, so it has to run first. Delayed work holds on
 * to an item's ID and looks the row up again.
 */
#include "LNEditorOutlineView.h"

#include "foundation/core/KSTypes.h"
#include "foundation/design/FontMostUsed.h"
#include "foundation/system/KSLangSource.h"
#include "model/document/DMDocumentInnerObject.h"
#include "views/editor/LNEditorCell.h"
#include "views/editor/LNEditorOutlineViewDataSource.h"
#include "views/editor/LNEditorOutlineViewDelegate.h"
#include "views/editor/LNEditorRowView.h"
#include "foundation/text/KSTextMeasurer.h"
#include "views/outline/KSOutlineViewItemSource.h"
#include "views/outline/KSOutlineItemModel.h"
#include "views/outline/KSOutlineViewDelegate.h"
#include "views/table/KSTableView.h"
#include "views/table/LNScrollView.h"
#include "views/text/LNNoteTextView.h"
#include "views/text/LNTextView.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace {

constexpr int LineBreakDelay = 50;
constexpr int FrameUpdateDelay = 100;
constexpr int MenuDelay = 200;
constexpr int ExpandSelectionDelay = 200;
constexpr int FreeUpdatingPeriod = 2000;
// How much taller than one line a title may measure and still count as one line, when
// m_needUpdateTitle is set (see measureHeightOfRow).
constexpr qreal CJKTolerance = 7;
// The bit of an item's fontStyle() that asks for the bold font. Bold text wraps differently, so
// this bit is also one of the inputs a measured height is kept for.
constexpr quint64 BoldBit = 8;

}  // namespace

LNEditorOutlineView::LNEditorOutlineView(QWidget *parent)
    : KSOutlineView(parent)
    , m_measurer(&KSTextMeasurer::fontMeasurer())
    , m_needUpdateTitle(KSLangSource::mayTypeChineseOrJapanese())
{
    scrollBug_addObserver();
    // A click on the selected row keeps it selected, as in every item view of the desktop (Ctrl+click
    // deselects): a row that a second click dropped left the next command nothing to act on.
    tableView()->viewport()->installEventFilter(this);
    // Selection changes from the mouse, the keyboard and code arrive through this one signal, so
    // the delegate hears of them in one place.
    connect(tableView()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LNEditorOutlineView::outlineViewSelectionDidChange);
    registerDesignItem();
}

LNEditorOutlineView::~LNEditorOutlineView()
{
    // The base and its table are torn down after this body; events that reach the viewport then no
    // longer pass through a filter whose class part is already gone.
    tableView()->viewport()->removeEventFilter(this);
}

LNEditorOutlineViewDelegate *LNEditorOutlineView::editorDelegate() const
{
    // Null when the delegate is unset or does not implement the editor's protocol; callers test
    // the result before using it.
    return dynamic_cast<LNEditorOutlineViewDelegate *>(delegate());
}

LNEditorOutlineViewDataSource *LNEditorOutlineView::editorDataSource() const
{
    return dynamic_cast<LNEditorOutlineViewDataSource *>(dataSource());
}

void LNEditorOutlineView::setTextMeasurer(const KSTextMeasurer &measurer)
{
    // Kept as a pointer and handed on to the cells, so the measurer has to outlive this view. The
    // fonts and default heights stay those of the old measurer until updateEditorViewSettings
    // runs; it notices the change through m_settingsMeasurer.
    m_measurer = &measurer;
    m_measuredRows.clear();
    noteHeightOfAllRowsChanged();
}

std::shared_ptr<DMDocumentInnerObject> LNEditorOutlineView::rowItem(qsizetype row) const
{
    // Null also when the item at the row is not a DMDocumentInnerObject, so one test by the caller
    // covers a missing row, a missing data source and a foreign item.
    if (!isFound(row) || !dataSource())
        return nullptr;
    return std::dynamic_pointer_cast<DMDocumentInnerObject>(dataSource()->outlineViewItemAtIndex(row));
}

std::shared_ptr<DMDocumentInnerObject> LNEditorOutlineView::itemWithID(const QString &id) const
{
    if (id.isEmpty() || !dataSource())
        return nullptr;
    return std::dynamic_pointer_cast<DMDocumentInnerObject>(dataSource()->outlineViewItemById(id));
}

LNEditorCell *LNEditorOutlineView::editingEditorCell() const
{
    return qobject_cast<LNEditorCell *>(editingCell());
}

// ---- cells and settings -------------------------------------------------------------------------

KSCellView *LNEditorOutlineView::defaultCellClass() const
{
    return new LNEditorCell;
}

KSRowViewDesignSupported *LNEditorOutlineView::defaultRowView() const
{
    return new LNEditorRowView;
}

void LNEditorOutlineView::configureCellView(KSCellView *cell)
{
    KSOutlineView::configureCellView(cell);
    // The cell reaches the editor's own protocols by casting these two pointers, so the object set
    // here has to implement both the base's protocols and the editor's.
    cell->setDelegate(this);
    cell->setDataSource(this);
}

void LNEditorOutlineView::configureCellForItem(KSCellView *tableCell, const KSTreeItemPtr &item)
{
    auto *cell = qobject_cast<LNEditorCell *>(tableCell);
    LNEditorOutlineViewDataSource *source = editorDataSource();
    if (!cell || !source)
        return;
    // The settings go in before the cell is configured from its item, because the cell lays itself
    // out from them. A new setting that changes the layout belongs here and, if it changes the
    // height, among the inputs in heightOfRow too.
    cell->setTextMeasurer(m_measurer);
    cell->setFontSize(source->editorOutlineViewFontSize());
    cell->setNumerationStyle(source->editorOutlineViewNumerationStyle());
    cell->setNeedShowCheckBox(source->editorOutlineViewNeedShowCheckBoxes());
    // The default title height is 0 until updateEditorViewSettings has run; the cell's own
    // constant, 25, stands in until then.
    cell->setDefaultHeight(m_defaultTitleHeight > 0 ? int(m_defaultTitleHeight) : LNEditorCell::DefaultHeight);
    cell->setLongTitleHeight(longTitleHeight());
    cell->setResizeToFitText(m_adjustCellHeightToFitText);
    cell->setShowNotesOnlyForSelected(m_showNotesOnlyForSelected);
    cell->setSearchingString(filteredString());
    // One cell paints row after row, so the style bits left by the last row are cleared; otherwise
    // a plain row could come out in the bold of the row before it.
    cell->setFontStyle(0);
    // The row view's selection, which the cell follows for its note and icon.
    const QModelIndex index = item ? indexOfRow(dataSource()->outlineViewRowOfItem(item->ID())) : QModelIndex();
    cell->setSelectedFlag(index.isValid() && tableView()->selectionModel()->isSelected(index));
}

void LNEditorOutlineView::updateEditorViewSettings()
{
    LNEditorOutlineViewDataSource *source = editorDataSource();
    if (!source)
        return;
    const qint32 fontSize = source->editorOutlineViewFontSize();
    const bool adjust = source->rowHeightFitsText();
    const bool notesOnlyForSelected = source->showsNotesOfSelectedRowOnly();
    // Settings asked again as they were change no row.
    if (m_settingsMeasurer == m_measurer && fontSize == m_fontSize && adjust == m_adjustCellHeightToFitText
        && notesOnlyForSelected == m_showNotesOnlyForSelected)
        return;
    // Remembered apart from m_measurer so that a measurer set later makes the early return above
    // fail, even when the other settings are the same.
    m_settingsMeasurer = m_measurer;
    m_fontSize = fontSize;
    // A size of 0 or less counts as 14 here, which gives the notes a font of 12.
    const qreal size = LNEditorCell::effectiveFontSize(m_fontSize);
    m_editorFont = FontMostUsed::helveticaWithSize(size);
    m_boldEditorFont = FontMostUsed::styledHelvetica(int(BoldBit), size);
    m_notesFont = FontMostUsed::helveticaWithSize(size - 2);
    const QString sample = QStringLiteral("Default");
    // One line of sample text at a width it cannot fill gives the height of a single line, rounded
    // down and at least 19: a measured 22.6 gives 22, a measured 16.4 gives 19.
    m_defaultTitleHeight = qMax<qreal>(19, std::floor(m_measurer->textHeightForWidth(sample, m_editorFont, 600)));
    m_defaultNotesHeight = std::floor(m_measurer->textHeightForWidth(sample, m_notesFont, 600) - 3);
    m_adjustCellHeightToFitText = adjust;
    m_showNotesOnlyForSelected = notesOnlyForSelected;
    // New fonts give every row a new height; a row not yet measured counts for one line.
    m_measuredRows.clear();
    tableView()->setEstimatedRowHeight(int(m_defaultTitleHeight));
    noteHeightOfAllRowsChanged();
}

void LNEditorOutlineView::setTableViewBackgroundColor(const QColor &color)
{
    KSOutlineView::setTableViewBackgroundColor(color);
    setBackColor(color);
}

void LNEditorOutlineView::applyDesignStyle(KSDesignStyle)
{
    // The painted rows take the new colours when they are painted again.
    tableView()->viewport()->update();
}

// ---- row heights --------------------------------------------------------------------------------

bool LNEditorOutlineView::containsJapaneseCharacter(const QString &text)
{
    // One matching UTF-16 unit is enough, and empty text gives false. The first range holds the
    // ideographs that Chinese shares with Japanese, so Chinese text matches too; the other two are
    // hiragana and katakana. Ideographs stored as surrogate pairs do not match.
    return std::any_of(text.cbegin(), text.cend(), [](QChar character) {
        const char16_t c = character.unicode();
        return (c >= 0x4E00 && c <= 0x9FBE) || (c >= 0x3040 && c <= 0x309E) || (c >= 0x30A0 && c <= 0x30FE);
    });
}

qreal LNEditorOutlineView::fieldWidthForRow(const DMDocumentInnerObject &item, qsizetype row)
{
    LNEditorOutlineViewDataSource *source = editorDataSource();
    const bool numbered = source && source->editorOutlineViewNumerationStyle() != 0;
    qreal numerationWidth = 0;
    if (numbered) {
        // A non-null source is the data source itself under another type, so dataSource() can be
        // used here without a test of its own.
        const KSTreeItemPtr shown = rowItem(row);
        numerationWidth = m_measurer->textWidth(dataSource()->outlineViewNumbering(shown), m_editorFont);
    }
    const bool checkboxHidden = source && !source->editorOutlineViewNeedShowCheckBoxes();
    const qreal left = LNEditorCell::leftItemsWidth_checkboxHidden(checkboxHidden);
    const qreal width = measuringWidth();
    // As the row's cell lays it out.
    const int indentation = LNEditorCell::indentation(item.level(), width, checkboxHidden, numbered);
    const qreal numbering = LNEditorCell::numberingWidth(numerationWidth, width, indentation, checkboxHidden);
    // With a width of 600, 50 for the items at the left, 30 of numbering and 40 of indentation,
    // the text gets floor(480) - 10 = 470.
    return std::floor(width - left - numbering - indentation) - 10;
}

bool LNEditorOutlineView::MeasuredRow::hasInputsOf(const MeasuredRow &other) const
{
    // Compares the inputs and leaves out the height, which is the answer they lead to. The numbers
    // and flags come before the strings, so most differences are found without reading text.
    // Selection and search are not compared by themselves; they act through whether title and
    // notes were filled in. Fonts and the measurer are not inputs either: a change of those clears
    // m_measuredRows.
    return level == other.level && width == other.width && bold == other.bold && editingRow == other.editingRow
           && notesEditing == other.notesEditing && checkboxHidden == other.checkboxHidden
           && numerationStyle == other.numerationStyle && title == other.title && notes == other.notes
           && numeration == other.numeration;
}

int LNEditorOutlineView::heightOfRow(qsizetype row)
{
    // While a row is edited its stored title and note are the old ones, so the height reported by
    // the live cell counts. A height of 0 means that the cell has reported none yet, and the row
    // is then measured from its item.
    if (row == m_editingIndex && m_editingCellHeight > 0)
        return int(m_editingCellHeight);
    const std::shared_ptr<DMDocumentInnerObject> item = rowItem(row);
    const int defaultHeight = int(m_defaultTitleHeight > 0 ? m_defaultTitleHeight : LNEditorCell::DefaultHeight);
    if (!item)
        return defaultHeight;
    const bool searching = !filteredString().isEmpty();
    const bool editingRow = row == m_editingIndex;
    // These two conditions repeat those in measureHeightOfRow. If they drift apart, a row is
    // either answered with one line although it shows more, or kept under inputs that do not
    // describe it.
    const bool measuresTitle = m_defaultTitleHeight != 0 && (m_adjustCellHeightToFitText || item->selected() || searching);
    const bool countsNotes = (!m_showNotesOnlyForSelected || item->selected() || editingRow || searching)
                             && !item->notes().isEmpty();
    // Most rows are one line high and measure nothing.
    if (!measuresTitle && !countsNotes)
        return defaultHeight;
    // Rows are measured once for what they show; a row asked again as it was is answered from
    // the last measuring.
    MeasuredRow inputs;
    // Cut as the row shows it, so a title of 12000 characters is compared and measured by its
    // first 10000; typing beyond them leaves the kept height valid.
    inputs.title = measuresTitle ? LNEditorCell::shownTitle(item->title()) : QString();
    inputs.notes = countsNotes ? item->notes() : QString();
    inputs.level = item->level();
    inputs.width = measuringWidth();
    inputs.bold = measuresTitle && (item->fontStyle() & BoldBit);
    inputs.editingRow = editingRow;
    inputs.notesEditing = editingRow && isNotesEditing();
    if (LNEditorOutlineViewDataSource *source = editorDataSource()) {
        inputs.checkboxHidden = !source->editorOutlineViewNeedShowCheckBoxes();
        inputs.numerationStyle = source->editorOutlineViewNumerationStyle();
        // The numbering takes width from the title, so a row whose number changes from 9 to 10 is
        // measured again although its own text is the same.
        if (inputs.numerationStyle != 0)
            inputs.numeration = dataSource()->outlineViewNumbering(item);
    }
    // Looked up by ID and not by row, so heights stay usable when rows are inserted, removed or
    // moved above the item.
    const auto measured = m_measuredRows.constFind(item->ID());
    if (measured != m_measuredRows.constEnd() && measured->hasInputsOf(inputs))
        return measured->height;
    inputs.height = measureHeightOfRow(*item, row);
    // Replaces what was kept for this item before: one set of inputs is held per item, the latest.
    m_measuredRows.insert(item->ID(), inputs);
    return inputs.height;
}

int LNEditorOutlineView::measureHeightOfRow(const DMDocumentInnerObject &item, qsizetype row)
{
    const bool searching = !filteredString().isEmpty();
    const bool editingRow = row == m_editingIndex;
    // The width is worked out on first use and then shared by title and note. It can cost a
    // measuring of the numbering text, which a row that needs no width should not pay for.
    std::optional<qreal> fieldWidth;
    const auto width = [&] {
        if (!fieldWidth)
            fieldWidth = fieldWidthForRow(item, row);
        return *fieldWidth;
    };

    qreal titlePart = m_defaultTitleHeight;
    if (m_defaultTitleHeight == 0) {
        titlePart = LNEditorCell::DefaultHeight;
    } else if (m_adjustCellHeightToFitText || item.selected() || searching) {
        // Measured as the row shows it: the whole title unless it is extremely long.
        const QString title = LNEditorCell::shownTitle(item.title());
        qreal w = width();
        // Measuring such a title 7 narrower makes it wrap a little sooner, so the height errs
        // towards one line more rather than text cut off at the bottom.
        if (m_needUpdateTitle && containsJapaneseCharacter(title))
            w -= 7;
        const QFont &font = item.fontStyle() & BoldBit ? m_boldEditorFont : m_editorFont;
        titlePart = qMax(m_defaultTitleHeight, std::floor(m_measurer->textHeightForWidth(title, font, w)));
        if (m_needUpdateTitle) {
            // A row that is not edited snaps to one line, and so does a row with a note whose
            // title is being typed. The row being edited gets 4 more instead when it has no note
            // or its note is the text being typed. With a default of 22, a snapping title measured
            // at 29 becomes 22, while one of 30 stays 30.
            const bool snaps = !editingRow || (!item.notes().isEmpty() && !isNotesEditing());
            if (!snaps)
                titlePart += 4;
            else if (titlePart - m_defaultTitleHeight <= CJKTolerance)
                titlePart = m_defaultTitleHeight;
        }
    }

    // An edited row counts its note even when notes are shown for the selected row alone, so
    // opening an edit does not depend on the selection having arrived first.
    const bool notesCounted = !m_showNotesOnlyForSelected || item.selected() || editingRow || searching;
    if (!notesCounted || item.notes().isEmpty())
        return int(titlePart);
    qreal n = m_measurer->textHeightForWidth(item.notes(), m_notesFont, width());
    if (m_needUpdateTitle && containsJapaneseCharacter(item.notes()))
        n -= 4;
    // With a title part of 22 and a note measured at 34.6, the note adds floor(37.6) = 37 and the
    // row is 59 high. The default note height is the least a note adds.
    return int(titlePart + qMax(m_defaultNotesHeight, std::floor(n + 3)));
}

qreal LNEditorOutlineView::longTitleHeight()
{
    // Most of the outline's height, a line or two of the rows around it left in view.
    const qreal line = m_defaultTitleHeight > 0 ? m_defaultTitleHeight : LNEditorCell::DefaultHeight;
    // With lines of 20 a viewport of 600 gives 560, while one of 80 gives 60: three lines are kept
    // even when the outline is too low to leave any row around them in view.
    return std::floor(std::max(3 * line, tableView()->viewport()->height() - 2 * line));
}

qreal LNEditorOutlineView::heightForCell(LNEditorCell *cell)
{
    // Reads the live text view and its present width instead of the item, whose text is still the
    // one from before the edit.
    const auto glyphHeight = [this](LNTextView *view, const QFont &font) {
        return m_measurer->textHeightForWidth(view->text(), font, view->width()) - 4;
    };
    const QFont titleFont = cell->fontStyle() & BoldBit ? m_boldEditorFont : m_editorFont;
    // A long title being typed scrolls in the height its cell was given; it is never measured.
    const qreal titleHeight = cell->editsLongTitle() ? cell->longTitleHeight() : glyphHeight(cell->titleView(), titleFont);
    qreal height = qMax(m_defaultTitleHeight, titleHeight);
    // An empty note that is being edited counts as well, so its row has room for the caret before
    // anything is typed.
    if (!cell->noteText().isEmpty() || cell->isEditingNotes()) {
        height += std::floor(glyphHeight(cell->noteView(), m_notesFont) + 3);
        if (m_needUpdateTitle)
            height += 4;
    }
    qreal tolerance = m_fontSize > 13 ? 7 : 5;
    if (m_needUpdateTitle && m_fontSize == 12)
        tolerance -= 2;
    const qreal current = cell->height();
    // Differences within the tolerance return the present height unchanged, and
    // editorCellDidChangeTitle then does nothing. At font size 14 a computed 50 in a cell of 45
    // keeps 45; a computed 60 gives 63, and the next keystroke that computes 60 again is 3 away
    // and stays at 63. Without this the row would shift while typing.
    if (std::abs(height - current) <= tolerance)
        return current;
    return qMax(m_defaultTitleHeight, std::floor(height + 3));
}

void LNEditorOutlineView::noteHeightOfRowChanged(qsizetype row)
{
    if (isFound(row))
        noteRowHeightsChanged({row});
}

void LNEditorOutlineView::scrollRowToVisible(qsizetype row)
{
    const QModelIndex index = indexOfRow(row);
    if (index.isValid())
        tableView()->scrollTo(index);
}

int LNEditorOutlineView::measuringWidth()
{
    // The width taken by the last updateRowsHeight holds until the next one, so during a resize
    // the rows go on being measured at one common width. Before the first such call the viewport's
    // own width is used.
    return m_measuringWidth > 0 ? m_measuringWidth : tableView()->viewport()->width();
}

void LNEditorOutlineView::updateRowsHeight()
{
    // Set before the heights are announced, because the rows asked as a result read it. The kept
    // heights need no clearing: their width no longer matches, so they are measured again.
    m_measuringWidth = tableView()->viewport()->width();
    noteHeightOfAllRowsChanged();
}

void LNEditorOutlineView::resizeEvent(QResizeEvent *event)
{
    KSOutlineView::resizeEvent(event);
    const int width = tableView()->viewport()->width();
    // A change of height alone wraps no text differently, so it sets off no measuring.
    if (std::exchange(m_lastWidth, width) != width)
        outlineViewColumnDidResize();
}

void LNEditorOutlineView::outlineViewColumnDidResize()
{
    if (m_enableFreeFrameUpdating) {
        // A delayed update may still be waiting from before free updating was turned on; it would
        // measure the rows a second time at the same width.
        m_scheduler.cancel(QStringLiteral("frame"));
        updateFrame();
        return;
    }
    m_scheduler.after(QStringLiteral("frame"), FrameUpdateDelay, [this] { updateFrame(); });
}

void LNEditorOutlineView::updateFrame()
{
    // A note being typed keeps its row as it is; the rows are measured once it ends.
    if (isNotesEditing())
        return;
    // Measuring every row again at the new width is all a reload would do here; the title being
    // edited stays open.
    updateRowsHeight();
}

void LNEditorOutlineView::turnOnTemporaryFreeInterfaceUpdating()
{
    // While this is set, outlineViewColumnDidResize measures at once instead of waiting for
    // FrameUpdateDelay. It costs a measuring for each step of the width, which is why it runs out
    // by itself.
    m_enableFreeFrameUpdating = true;
    m_scheduler.after(QStringLiteral("free updating"), FreeUpdatingPeriod,
                      [this] { m_enableFreeFrameUpdating = false; });
}

void LNEditorOutlineView::updateFontStyleForSelectedItems()
{
    // Taken once, so that the rows reloaded and the rows announced as changed in height are the
    // same even if reloading touches the selection.
    const QList<qsizetype> rows = currentSelectedRowsArray();
    for (const qsizetype row : rows)
        reloadRow(row);
    noteRowHeightsChanged(rows);
}

void LNEditorOutlineView::updateCheckBoxes()
{
    // Painted rows show their check state when painted; only a live cell holds one.
    if (auto *cell = editingEditorCell()) {
        if (const std::shared_ptr<DMDocumentInnerObject> item = itemWithID(cell->ID()))
            cell->updateCheckingState(*item);
    }
    tableView()->viewport()->update();
}

void LNEditorOutlineView::updateLineBreakMode()
{
    // A title being typed is left as it is by the cell; a live cell whose note is being edited
    // does rebuild its title here.
    if (auto *cell = editingEditorCell())
        cell->updateLineBreakMode();
    tableView()->viewport()->update();
}

// ---- editing ------------------------------------------------------------------------------------

void LNEditorOutlineView::startEditingCell(KSCellView *tableCell)
{
    auto *cell = qobject_cast<LNEditorCell *>(tableCell);
    if (!cell) {
        KSOutlineView::startEditingCell(tableCell);
        return;
    }
    // Where the click that started the edit landed: on the note, the note is edited. Editing
    // started by a command (or by a click on another row) edits the title.
    LNEditorCell::Part part = LNEditorCell::Part::Title;
    // The press counts when it was on this very row. A press on row A followed by a command that
    // edits row B must not be read as a place inside B.
    if (m_pressGlobalPosition && m_pressedItemID == cell->ID())
        part = cell->partAtPoint(cell->mapFromGlobal(*m_pressGlobalPosition));
    // Used up by this edit, so an edit started later by a command on the same row opens the title
    // and not the note once clicked.
    m_pressGlobalPosition.reset();
    if (part == LNEditorCell::Part::Note && !cell->noteContainer()->isHidden())
        startEditingNote(cell);
    else
        cell->startEditingTitle();
}

void LNEditorOutlineView::startEditingNote(LNEditorCell *cell)
{
    // The title typed in the row is the row's first, as at any end of its edit. Its end lets the
    // row's live cell go, so the note opens in the cell that shows the row afterwards; opened
    // under the ending title, it went with it and left the keys to a widget that shows nothing.
    if (cell->isTitleEditingNow()) {
        // The ID is copied before the edit ends, since the cell may be let go or given to another
        // row by then. The row is looked up again afterwards because ending an edit stores the
        // title, which may change the rows.
        const QString id = cell->ID();
        breakEditingCell();
        const qsizetype row = dataSource() ? dataSource()->outlineViewRowOfItem(id) : KSNotFound;
        cell = isFound(row) ? qobject_cast<LNEditorCell *>(liveCellForRow(row)) : nullptr;
        if (!cell)
            return;
    }
    cell->startEditingNote();
}

void LNEditorOutlineView::tableCellViewDidStartEditing(KSCellView *cell)
{
    KSOutlineView::tableCellViewDidStartEditing(cell);
    // Set before the height is announced: heightOfRow compares against m_editingIndex to know that
    // this row is the one being edited.
    m_editingIndex = dataSource() ? dataSource()->outlineViewRowOfItem(cell->ID()) : KSNotFound;
    noteHeightOfRowChanged(m_editingIndex);
    scrollRowToVisible(m_editingIndex);
}

void LNEditorOutlineView::editorCellDidChangeTitle(LNEditorCell *cell)
{
    const qreal height = heightForCell(cell);
    // heightForCell hands back the cell's own height when the difference is within its tolerance,
    // so this test ends most keystrokes without touching the table.
    if (qFuzzyCompare(height, qreal(cell->height())))
        return;
    // Stored first, because announcing the change makes heightOfRow answer from this value.
    // Scrolling comes last, when the row has its new height.
    m_editingCellHeight = height;
    noteHeightOfRowChanged(m_editingIndex);
    scrollRowToVisible(m_editingIndex);
}

// Once the row has its editing height and place (the next turn of the event loop): the caret
// shows in its text view, which scrolls within a long title's height, and that place in the
// outline, which scrolls by as much as it takes (a row taller than the outline shows its top
// otherwise).
void LNEditorOutlineView::editorCellShowCaret(LNEditorCell *cell)
{
    // The ID is captured and not the cell: by the next turn the edit may have ended or moved to
    // another row, and the test below then drops the request.
    const QString id = cell->ID();
    QTimer::singleShot(0, this, [this, id] {
        LNEditorCell *editing = editingEditorCell();
        if (!editing || editing->ID() != id || !editing->isEditing())
            return;
        placeLiveCell();
        LNTextView *text = editing->isEditingNotes() ? static_cast<LNTextView *>(editing->noteView()) : editing->titleView();
        text->ensureCursorVisible();
        QWidget *viewport = tableView()->viewport();
        // The caret's rectangle is in the text view's own viewport and is moved into the
        // outline's, where it can be compared with the visible height.
        const QRect caret = text->cursorRect().translated(text->viewport()->mapTo(viewport, QPoint(0, 0)));
        QScrollBar *bar = tableView()->verticalScrollBar();
        // Scrolls by what is hidden plus half a caret. In a viewport of 600, a caret 20 high whose
        // bottom is at 610 scrolls down by 610 - 600 + 1 + 10 = 21; one whose top is at -5 scrolls
        // up by 15.
        if (caret.bottom() >= viewport->height())
            bar->setValue(bar->value() + caret.bottom() - viewport->height() + 1 + caret.height() / 2);
        else if (caret.top() < 0)
            bar->setValue(bar->value() + caret.top() - caret.height() / 2);
        // The scrolling moved the rows, and the live cell has to be put over its row again.
        placeLiveCell();
    });
}

void LNEditorOutlineView::cellViewDidEndEditing(KSCellView *cell, const QString &newTitle)
{
    // The row is saved and the editing state cleared before the title is stored, so whatever the
    // model's change sets off already finds this outline without an edit. The saved row is needed
    // once more at the end, when it is measured as an ordinary row.
    const qsizetype row = m_editingIndex;
    setEditingCell(nullptr);
    m_editingIndex = -1;
    // The cell's ID names the row it edited: the live cell stays pinned to it during the edit.
    if (auto *item = dynamic_cast<KSTreeItemWithTitle *>(itemForCell(qobject_cast<LNEditorCell *>(cell)).get()))
        item->setTitle(newTitle);
    m_editingCellHeight = 0;
    hideLiveCell();
    noteHeightOfRowChanged(row);
}

void LNEditorOutlineView::editorCellDidStartEditingNotes(LNEditorCell *cell)
{
    m_editingIndex = indexOfCell(cell);
    // The base's start of editing is not called for a note, so the editing cell is set here.
    // isNotesEditing depends on it, and so does the height asked for in the next step.
    setEditingCell(cell);
    noteHeightOfRowChanged(m_editingIndex);
}

void LNEditorOutlineView::editorCellDidEndEditingNotes(LNEditorCell *cell)
{
    // Unlike at the end of a title, the note is read from the cell and stored while the cell still
    // counts as the editing one; the state is cleared afterwards. If the item is gone there is
    // nowhere to store the text, but the state is cleared all the same.
    const qsizetype row = m_editingIndex;
    if (const std::shared_ptr<DMDocumentInnerObject> item = std::dynamic_pointer_cast<DMDocumentInnerObject>(itemForCell(cell)))
        item->setNotes(cell->noteText());
    m_editingCellHeight = 0;
    setEditingCell(nullptr);
    m_editingIndex = KSNotFound;
    hideLiveCell();
    noteHeightOfRowChanged(row);
}

void LNEditorOutlineView::addNotesForSelectedItem()
{
    addNoteForRow(currentSelectedRowIndex());
}

void LNEditorOutlineView::addNoteByID(const QString &id)
{
    addNoteForRow(dataSource() ? dataSource()->outlineViewRowOfItem(id) : KSNotFound);
}

void LNEditorOutlineView::addNoteForRow(qsizetype row)
{
    if (!isFound(row))
        return;
    auto *cell = qobject_cast<LNEditorCell *>(liveCellForRow(row));
    if (!cell)
        return;
    // Works as a switch: the same command that opens the note closes it when it is already being
    // edited in this row.
    if (cell->isEditingNotes())
        breakEditingCell();
    else
        startEditingNote(cell);
}

bool LNEditorOutlineView::isNotesEditing() const
{
    const LNEditorCell *cell = editingEditorCell();
    return cell && cell->isEditingNotes();
}

// Collects the text being typed for the recovery journal without ending the edit. held gives, by
// row ID, the stamps of the text the journal already has, so a long text can be answered by its
// change alone. Nothing is returned when no edit is open or the row's item is gone; a title or
// note that is not being edited stays unset in the result.
std::optional<KSRecoveryJournal::TypedText>
LNEditorOutlineView::typedText(const QHash<QString, KSRecoveryJournal::TypedStamps> &held) const
{
    const LNEditorCell *cell = editingEditorCell();
    if (!cell || !cell->isEditing())
        return std::nullopt;
    KSRecoveryJournal::TypedText typed;
    const std::shared_ptr<DMDocumentInnerObject> row = itemWithID(cell->ID());
    if (!row)
        return std::nullopt;
    typed.row = row;
    const KSRecoveryJournal::TypedStamps stamps = held.value(cell->ID());
    // A short text whole; a long one as what changed since the journal last had it, or, before
    // it has any of it, as the row's value it was opened with while it is still that.
    const auto field = [](LNTextView *view, quint64 since, const QString &value) {
        if (since == 0) {
            std::optional<LNTextView::GivenText> given = view->givenText();
            // Comparing the addresses of the two strings shows that they share one buffer, which
            // proves a very long text unchanged without reading it. An equal text in another
            // buffer fails the test and is answered by textSince below, which is slower but just
            // as right.
            if (given && given->text.size() > KSRecoveryJournal::kWholeTypedText
                && given->text.constData() == value.constData() && given->text.size() == value.size())
                return KSRecoveryJournal::TypedField{given->stamp, std::nullopt, std::nullopt, std::move(given->text)};
        }
        LNTextView::TextSince answer = view->textSince(since, KSRecoveryJournal::kWholeTypedText);
        KSRecoveryJournal::TypedField typed{answer.stamp, std::nullopt, std::nullopt};
        // The edit is given relative to the stamp passed in, so it goes into the result with that
        // stamp; whoever applies it needs the text of exactly that moment.
        if (answer.edit)
            typed.edit = {since, answer.edit->start, answer.edit->removed, std::move(answer.edit->inserted)};
        else
            typed.whole = std::move(answer.whole);
        return typed;
    };
    // A read-only title view holds nothing typed, so its text is not reported as such.
    if (cell->isTitleEditingNow() && !cell->titleView()->isReadOnly())
        typed.title = field(cell->titleView(), stamps.title, row->title());
    if (cell->isEditingNotes())
        typed.notes = field(cell->noteView(), stamps.notes, row->notes());
    return typed;
}

KSTreeItemPtr LNEditorOutlineView::rowWithTypedText() const
{
    const LNEditorCell *cell = editingEditorCell();
    const std::shared_ptr<DMDocumentInnerObject> row = cell && cell->isEditing() ? itemWithID(cell->ID()) : nullptr;
    if (!row)
        return nullptr;
    // An edit that was opened but left the text as stored does not count, so a row comes back when
    // there is something that would be lost.
    const bool title = cell->isTitleEditingNow() && !cell->titleView()->isReadOnly()
        && cell->titleView()->text() != row->title();
    const bool note = cell->isEditingNotes() && cell->noteView()->text() != row->notes();
    return title || note ? row : nullptr;
}

void LNEditorOutlineView::goToNewLine()
{
    if (LNEditorCell *cell = editingEditorCell())
        cell->goToNewLine();
}

void LNEditorOutlineView::prepareForReloadData()
{
    // Remembered before the base prepares the reload: once the edit has ended there, no editing
    // cell is left to ask for its row.
    if (LNEditorCell *cell = editingEditorCell(); cell && cell->isEditingNotes())
        m_editingNoteItemID = cell->ID();
    KSOutlineView::prepareForReloadData();
}

void LNEditorOutlineView::reloadData()
{
    KSOutlineView::reloadData();
    if (!m_editingNoteItemID.isEmpty())
        restoreEditingNote();
}

void LNEditorOutlineView::restoreEditingNote()
{
    // Emptied before anything else happens, so a reload set off by the steps below does not
    // restore the note a second time. If the row did not survive the reload, the request is simply
    // dropped.
    const QString id = std::exchange(m_editingNoteItemID, QString());
    const qsizetype row = dataSource() ? dataSource()->outlineViewRowOfItem(id) : KSNotFound;
    if (!isFound(row))
        return;
    // Selected first because the note may be shown for the selected row alone, and a hidden note
    // could not be edited.
    selectRowAtIndexPath(KSIndexPath{row});
    if (auto *cell = qobject_cast<LNEditorCell *>(liveCellForRow(row)))
        cell->startEditingNote();
}

// ---- cell reports and questions -----------------------------------------------------------------

bool LNEditorOutlineView::editorCellExpandCollapse(LNEditorCell *cell)
{
    const KSTreeItemPtr item = itemForCell(cell);
    if (!item)
        return false;
    // While everything is shown open, the item's own state is left untouched and the row is
    // reported as expanded.
    if (shouldExpandAll())
        return true;
    if (item->isExpanded()) {
        collapseItemWithID(item->ID());
        return false;
    }
    expandItemWithID(item->ID());
    return true;
}

void LNEditorOutlineView::editorCellToggleCheck(LNEditorCell *, const QString &id)
{
    if (LNEditorOutlineViewDelegate *delegate = editorDelegate())
        delegate->editorViewToggleCheck(this, id);
}

QString LNEditorOutlineView::editorCell_NumerationString(LNEditorCell *cell)
{
    const KSTreeItemPtr item = itemForCell(cell);
    return item && dataSource() ? dataSource()->outlineViewNumbering(item) : QString();
}

bool LNEditorOutlineView::editorIsChiefSelectedCell(LNEditorCell *cell)
{
    const std::shared_ptr<DMDocumentInnerObject> item = itemWithID(cell->ID());
    return item && item->selected();
}

KSTreeItemPtr LNEditorOutlineView::itemForCell(LNEditorCell *cell)
{
    if (!cell || cell->ID().isEmpty() || !dataSource())
        return nullptr;
    // Looking the item up also tidies the cell: once its ID is cleared, later questions from it
    // stop at the test above without asking the data source.
    const KSTreeItemPtr item = dataSource()->outlineViewItemById(cell->ID());
    if (!item)
        cell->setID(QString());  // the row's item is gone: the cell shows no row any more
    return item;
}

namespace {

// A row whose title is empty that Backspace may take away: it holds no note and no rows. (Its
// stored title is the one from before the edit until the edit ends.)
bool holdsNothingButItsTitle(const KSTreeItemPtr &item)
{
    const auto *row = dynamic_cast<const DMDocumentInnerObject *>(item.get());
    return row && row->notes().isEmpty() && item->childCount() == 0;
}

}  // namespace

bool LNEditorOutlineView::editorCellDeleteEmptyRow(LNEditorCell *cell)
{
    // The first row stays, as there is no title above it to go on editing. The answer is given
    // now, but the row goes in the next turn of the event loop: the call comes from the cell being
    // edited, and ending its edit here would let that cell go in the middle of its own work.
    const qsizetype row = indexOfCell(cell);
    if (!delegate() || !isFound(row) || row == 0 || !holdsNothingButItsTitle(itemForCell(cell)))
        return false;
    const QString id = cell->ID();
    QTimer::singleShot(0, this, [this, id] {
        KSOutlineViewItemSource *source = dataSource();
        const qsizetype row = source ? source->outlineViewRowOfItem(id) : KSNotFound;
        // Checked again, since between the two turns the row may have moved to the top, been given
        // a note or rows, or disappeared.
        if (!delegate() || !isFound(row) || row == 0 || !holdsNothingButItsTitle(source->outlineViewItemById(id)))
            return;
        // Both rows are followed by ID from here on, because ending the edit and deleting may each
        // shift the positions. If row 4 was emptied, the item at row 3 is remembered, row 4 is
        // found again and deleted, and the remembered item is edited wherever it is then.
        const QString aboveID = source->outlineViewItemAtIndex(row - 1)->ID();
        breakEditingCell();
        const qsizetype emptied = source->outlineViewRowOfItem(id);
        if (!isFound(emptied))
            return;
        delegate()->outlineViewDeleteRow(this, emptied);
        const qsizetype above = source->outlineViewRowOfItem(aboveID);
        if (!isFound(above))
            return;
        startCellEditing(KSIndexPath{above}, true);
        // The caret goes to the end of the title above, where Backspace in running text would have
        // taken it.
        if (KSCellView *editing = editingCell())
            editing->titleView()->moveCursor(QTextCursor::End);
    });
    return true;
}

qsizetype LNEditorOutlineView::indexOfCell(LNEditorCell *cell)
{
    return dataSource() && cell ? dataSource()->outlineViewRowOfItem(cell->ID()) : KSNotFound;
}

void LNEditorOutlineView::cellTextFieldWillPaste(LNEditorCell *cell)
{
    if (KSOutlineViewDelegate *delegate = this->delegate())
        delegate->outlineViewPasteText(this, indexOfCell(cell));
}

bool LNEditorOutlineView::cellTextFieldShouldPaste(LNEditorCell *cell)
{
    KSOutlineViewDelegate *delegate = this->delegate();
    // Without a delegate the text pastes as usual.
    return !delegate || delegate->outlineViewShouldPasteText(this, indexOfCell(cell));
}

bool LNEditorOutlineView::cellShouldBreakEditingAfterPaste(LNEditorCell *cell)
{
    KSOutlineViewDelegate *delegate = this->delegate();
    const bool shouldBreak = delegate && delegate->outlineShouldBreakEditingAfterPaste(this, indexOfCell(cell));
    // The answer is kept in the base as well as returned, so both sides act on one decision and
    // the delegate is asked once.
    setShouldBreakEditingAfterPaste(shouldBreak);
    return shouldBreak;
}

// ---- selection, menus and events ----------------------------------------------------------------

void LNEditorOutlineView::outlineViewSelectionDidChange()
{
    // The delegate learns of the selection at once, so the model's flags can follow it; the titles
    // are rebuilt after LineBreakDelay, as that is mere display.
    if (LNEditorOutlineViewDelegate *delegate = editorDelegate())
        delegate->editorViewSelectRows(this, currentSelectedRowsArray());
    m_scheduler.after(QStringLiteral("line break"), LineBreakDelay, [this] { updateLineBreakMode(); });
}

void LNEditorOutlineView::_showContextMenuForCellAtRowWithEvent(KSCellView *cell, qsizetype row,
                                                                const QMouseEvent *event)
{
    const std::shared_ptr<DMDocumentInnerObject> item = itemWithID(cell->ID());
    // A row that is already selected keeps the selection as it is, so a menu opened on one of
    // several selected rows leaves the others selected.
    if (!item || !item->selected())
        selectRowAtIndexPath(KSIndexPath{row});
    // The menu comes after the selection has settled; by then the row may be gone, and the cell
    // and the event with it: only the row's ID and the place of the click are kept.
    const QString id = cell->ID();
    const QPoint globalPosition = event->globalPosition().toPoint();
    m_scheduler.after(QStringLiteral("menu"), MenuDelay,
                      [this, id, globalPosition] { showItemContextMenu(id, globalPosition); });
}

void LNEditorOutlineView::showItemContextMenu(const QString &id, const QPoint &globalPosition)
{
    KSOutlineViewDelegate *delegate = this->delegate();
    const qsizetype row = dataSource() ? dataSource()->outlineViewRowOfItem(id) : KSNotFound;
    if (!delegate || !isFound(row))
        return;
    KSCellView *cell = laidOutCellForRow(row);
    if (!cell)
        return;
    const QRect rowRect = tableView()->visualRect(indexOfRow(row));
    const QPointF local = tableView()->viewport()->mapFromGlobal(globalPosition) - rowRect.topLeft();
    // The press that asked for the menu is long gone, so one is made up from the kept place. Its
    // local point is relative to the row: a click at (15, 52) in the viewport on a row whose top
    // left is (0, 40) becomes (15, 12).
    const QMouseEvent event(QEvent::MouseButtonPress, local, globalPosition, Qt::RightButton, Qt::RightButton,
                            Qt::NoModifier);
    delegate->showRowMenu(this, cell, &event, id);
}

void LNEditorOutlineView::_addNewItemIfNeed()
{
    if (LNEditorOutlineViewDelegate *delegate = editorDelegate())
        delegate->editorOutlineViewAddNewItem(this);
}

void LNEditorOutlineView::willCollapseAllItems()
{
    KSOutlineView::willCollapseAllItems();
    // Collapsing all hides every row below the top level: none of them stays selected.
    for (const qsizetype row : currentSelectedRowsArray()) {
        const std::shared_ptr<DMDocumentInnerObject> item = rowItem(row);
        if (item && item->level() > 1)
            item->setSelected(false);
    }
}

void LNEditorOutlineView::treeItemDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    KSOutlineView::treeItemDidEvent(item, event);
    if (event == KSTreeItemEventTypeCollapse) {
        // Told at once on collapsing, since no new rows have to appear first; expanding waits, for
        // the reason given below.
        if (LNEditorOutlineViewDelegate *delegate = editorDelegate())
            delegate->editorOutlineViewNeedUpdateSelection();
    } else if (event == KSTreeItemEventTypeExpand) {
        // The rows of an expanded group are in the table only after its opening.
        m_scheduler.after(QStringLiteral("expand selection"), ExpandSelectionDelay, [this] {
            if (LNEditorOutlineViewDelegate *delegate = editorDelegate())
                delegate->editorOutlineViewNeedUpdateSelection();
        });
    }
}

// Finds the search result after or before the selected row, wrapping around at both ends. Without
// any result, or without the editor's data source, the path of the selected row comes back; its
// index is negative when no row is selected, so callers must be ready for that.
KSIndexPath LNEditorOutlineView::adjacentRowPath(bool forward)
{
    LNEditorOutlineViewDataSource *source = editorDataSource();
    const int selected = tableView()->selectedRow();
    if (!source)
        return KSIndexPath{selected};
    const qsizetype count = source->searchResultTotalCount();
    if (selected >= 0) {
        qsizetype position = source->searchPositionForGlobalIndex(selected);
        if (!isFound(position))
            position = forward ? count - 1 : 0;
        else
            position += forward ? 1 : -1;
        if (position < 0)
            position = count - 1;
        // Going forward from the last result fails this test and falls through to the first one.
        // With 5 results, forward from position 4 gives 5 and so result 0; backward from 0 gives
        // -1, which became 4 above.
        if (position >= 0 && position < count) {
            const qsizetype row = source->searchResultPosition(position);
            if (isFound(row))
                return KSIndexPath{row};
        }
    }
    if (count > 0) {
        const qsizetype first = source->searchResultPosition(0);
        if (isFound(first))
            return KSIndexPath{first};
    }
    return KSIndexPath{selected};
}

// ---- clicks on painted rows ---------------------------------------------------------------------

bool LNEditorOutlineView::handleButtonClick(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const QModelIndex index = tableView()->indexAt(point);
    if (!index.isValid())
        return false;
    const qsizetype row = rowOfIndex(index);
    // Kept for any button and before the tests below, because startEditingCell reads the row and
    // the place to tell a click on the note from one on the title.
    m_pressedItemID = KSOutlineItemModel::idForIndex(index);
    m_pressGlobalPosition = event->globalPosition().toPoint();
    if (event->button() != Qt::LeftButton)
        return false;
    auto *cell = qobject_cast<LNEditorCell *>(laidOutCellForRow(row));
    // A live cell's buttons take their own clicks.
    if (!cell || cell->isVisible())
        return false;
    const QPoint cellPoint = point - tableView()->visualRect(index).topLeft();
    switch (cell->partAtPoint(cellPoint)) {
    case LNEditorCell::Part::FolderButton:
        // The second press of a double click arrives as a double-click event. It is taken too but
        // presses nothing, so a quick double click on a checkbox toggles it once and does not open
        // an edit.
        if (event->type() == QEvent::MouseButtonPress)
            cell->folderButtonPressed();
        return true;
    case LNEditorCell::Part::CheckBox:
        if (event->type() == QEvent::MouseButtonPress)
            cell->checkBoxButtonPressed();
        return true;
    default:
        return false;
    }
}

bool LNEditorOutlineView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != tableView()->viewport())
        return KSOutlineView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // When the press was taken by a button, its release has to be kept from the table as well;
        // the table would otherwise see a release without the press that belongs to it.
        m_swallowsRelease = handleButtonClick(static_cast<QMouseEvent *>(event));
        return m_swallowsRelease;
    case QEvent::MouseButtonRelease:
        // Reading the flag also clears it, so one taken press swallows one release.
        return std::exchange(m_swallowsRelease, false);
    default:
        return false;
    }
}
