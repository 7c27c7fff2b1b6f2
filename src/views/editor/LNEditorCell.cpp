#include "LNEditorCell.h"

#include "foundation/controls/KSDesignSupportedButton.h"
#include "foundation/controls/KSImageViewDesignSupported.h"
#include "foundation/core/KSTypes.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/FontMostUsed.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/KSImageStore.h"
#include "foundation/system/KSLangSource.h"
#include "model/document/DMDocumentInnerObject.h"
#include "views/editor/LNEditorCellDataSource.h"
#include "views/editor/LNEditorCellDelegate.h"
#include "views/editor/LNEditorRowView.h"
#include "views/kit/FlipY.h"
#include "foundation/text/KSTextMeasurer.h"
#include "views/table/KSCellViewDataSource.h"
#include "views/table/KSCellViewDelegate.h"
#include "views/table/LNScrollView.h"
#include "views/text/AdvancedPaste.h"
#include "views/text/LNNoteTextView.h"

#include <QGuiApplication>
#include <QHash>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Style bits of a row (LNFontStyleMask).
constexpr quint64 StrikethroughBit = 1;
constexpr quint64 UnderlineBit = 2;
constexpr quint64 FontBits = 4 | 8;  // italic, bold

constexpr int PasteMeasureDelay = 100;

const QString FolderImage = QStringLiteral("arrow");
const QString FolderClosedImage = QStringLiteral("arrow1");
const QString NoGroupImage = QStringLiteral("circle");

// Whether the colour index means the style's own text colour.
bool isNoColor(qint64 index)
{
    return index == 0 || index == -1 || index == INT_MIN || index == KSNotFound;
}

void setTextViewReadOnly(LNTextView *view)
{
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::NoTextInteraction);
    view->setFocusPolicy(Qt::NoFocus);
}

void moveCaretToEnd(QPlainTextEdit *view)
{
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
}

// Every case-insensitive occurrence of the text, searching on after each match.
QList<int> occurrences(const QString &text, const QString &needle)
{
    QList<int> found;
    if (needle.isEmpty())
        return found;
    for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
        found << int(at);
    return found;
}

void highlight(QTextDocument *document, const QString &needle)
{
    QTextCharFormat format;
    // Red on yellow, the red as dark as it takes to read there.
    static const QColor red = ColorPlus::readableOn(QColor(Qt::red), {QColor(Qt::yellow)});
    format.setForeground(red);
    format.setBackground(QColor(Qt::yellow));
    for (const int at : occurrences(document->toPlainText(), needle)) {
        QTextCursor cursor(document);
        cursor.setPosition(at);
        cursor.setPosition(at + int(needle.size()), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
}

}  // namespace

LNEditorCell::LNEditorCell(QWidget *parent)
    : KSTableCellViewDesignSupported(parent)
    , m_folderButton(new KSDesignSupportedButton(mainView()))
    , m_checkBoxButton(new KSDesignSupportedButton(mainView()))
    , m_numerationField(new QLabel(mainView()))
    , m_noteContainer(new LNScrollView(mainView()))
    , m_noteView(new LNNoteTextView)
    , m_noteIcon(new KSImageViewDesignSupported(mainView()))
    , m_measurer(&KSTextMeasurer::fontMeasurer())
{
    m_numerationField->setTextFormat(Qt::PlainText);
    m_numerationField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_numerationField->setTextInteractionFlags(Qt::NoTextInteraction);
    m_numerationField->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_numerationField->hide();

    titleView()->document()->setDocumentMargin(0);
    AdvancedPaste::setCopyPasteDelegate(titleView(), this);
    connect(titleView(), &QPlainTextEdit::textChanged, this, [this] { textDidChange(titleView()); });
    // What each change of the title touched, for restyling only that while the title is typed.
    connect(titleView()->document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        if (m_updatingText || titleView()->isFilling() || titleView()->isUndoing())
            return;
        m_changedFrom = std::min(m_changedFrom, from);
        m_changedTo = std::max(m_changedTo, from + added);
    });
    titleView()->installEventFilter(this);

    m_noteContainer->setWidget(m_noteView);
    m_noteContainer->setWidgetResizable(true);
    // The row paints behind the note: QScrollArea gives its widget a background otherwise.
    m_noteView->setAutoFillBackground(false);
    m_noteContainer->setAutoFillBackground(false);
    m_noteContainer->viewport()->setAutoFillBackground(false);
    m_noteView->document()->setDocumentMargin(0);
    m_noteView->setTextViewDelegate(this);
    setTextViewReadOnly(m_noteView);
    setNoteEditable(false);
    connect(m_noteView, &QPlainTextEdit::textChanged, this, [this] { textDidChange(m_noteView); });

    m_noteIcon->setImageName(QStringLiteral("notes"));
    m_noteIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_folderButton->setFocusPolicy(Qt::NoFocus);
    m_checkBoxButton->setFocusPolicy(Qt::NoFocus);
    m_checkBoxButton->setImageName(QStringLiteral("box"));
    m_folderSize = folderIconSize(FolderImage, FolderClosedImage, NoGroupImage);
    connect(m_folderButton, &QAbstractButton::clicked, this, &LNEditorCell::folderButtonPressed);
    connect(m_checkBoxButton, &QAbstractButton::clicked, this, &LNEditorCell::checkBoxButtonPressed);

    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application->inputMethod(), &QInputMethod::localeChanged, this, &LNEditorCell::inputSourceChanged);
    }
    registerDesignItem();
}

LNEditorCell::~LNEditorCell()
{
    m_noteView->setTextViewDelegate(nullptr);
}

// ---- constants ----------------------------------------------------------------------------------

int LNEditorCell::leftItemsWidth_checkboxHidden(bool checkboxHidden)
{
    int width = int(KSImageStore::image(FolderImage).deviceIndependentSize().width()) + 10;
    if (!checkboxHidden)
        width += int(KSImageStore::image(QStringLiteral("checkbox")).deviceIndependentSize().width()) + 10 + 2;
    return width;
}

namespace {

// What a row keeps right of its title besides it: the note icon, and 10 of gaps.
qreal widthRightOfTitle()
{
    return KSImageStore::image(QStringLiteral("notes")).deviceIndependentSize().width() + 10;
}

// The end of the text that fits the width behind "…": a numbering's last numbers are the row's
// own and its parents'.
QString elidedAtStart(const QString &text, const QFont &font, qreal width, const KSTextMeasurer &measurer)
{
    const QString ellipsis = QStringLiteral("…");
    qsizetype low = 1;
    qsizetype high = text.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (measurer.textWidth(ellipsis + text.mid(middle), font) <= width)
            high = middle;
        else
            low = middle + 1;
    }
    return ellipsis + text.mid(low);
}

}  // namespace

int LNEditorCell::indentation(qint64 level, qreal rowWidth, bool checkboxHidden, bool numbered)
{
    const qint64 step = LevelOffset;
    const qint64 full = step * qMax<qint64>(level - 1, 0);
    const qreal room = rowWidth - leftItemsWidth_checkboxHidden(checkboxHidden) - widthRightOfTitle()
                       - MinimumTitleWidth - (numbered ? MinimumNumberingWidth : 0);
    const qint64 deepest = room > 0 ? qint64(room) / step * step : 0;
    return int(qMin(full, deepest));
}

qreal LNEditorCell::numberingWidth(qreal textWidth, qreal rowWidth, int indentation, bool checkboxHidden)
{
    if (textWidth <= 0)
        return 0;
    const qreal room = rowWidth - leftItemsWidth_checkboxHidden(checkboxHidden) - widthRightOfTitle()
                       - MinimumTitleWidth - indentation;
    return std::clamp(room, 0.0, textWidth + 4);
}

int LNEditorCell::indentationForLevel(qint64 level) const
{
    return indentation(level, width(), !m_needShowCheckBox, m_numerationStyle != 0);
}

int LNEditorCell::fontOffsetForSize(qint32 size)
{
    switch (size) {
    case 12:
        return -3;
    case 16:
        return -2;
    case 23:
        return 0;
    default:
        return -1;
    }
}

// Each text colour of the design style, made to read on the rows' grounds (plain, selected in an
// active window and in one that is not) at 4.5:1, its hue kept; worked out once.
QColor LNEditorCell::readableColor(KSDesignStyle style, quint32 hex)
{
    static QHash<quint64, QColor> made;
    const quint64 key = (quint64(style == KSDesignStyleDark) << 32) | hex;
    const auto found = made.constFind(key);
    if (found != made.cend())
        return *found;
    const QList<QColor> grounds{LNEditorRowView::groundColor(style), LNEditorRowView::selectionColor(style, true),
                                LNEditorRowView::selectionColor(style, false)};
    return made.insert(key, ColorPlus::readableOn(ColorPlus::colorWithHEX(hex), grounds)).value();
}

QColor LNEditorCell::titleColor(KSDesignStyle style, qint64 colorIndex)
{
    if (!isNoColor(colorIndex))
        return readableColor(style, ColorPlus::hex(ColorPlus::ksFontColorColorForIntegerColor(colorIndex)));
    return readableColor(style, style == KSDesignStyleDark ? 0xC7C8CB : 0x535353);
}

QColor LNEditorCell::noteColor(KSDesignStyle style)
{
    return readableColor(style, style == KSDesignStyleDark ? 0x919191 : 0x909296);
}

QColor LNEditorCell::linkColor(KSDesignStyle style)
{
    return readableColor(style, style == KSDesignStyleDark ? 0x8AABFF : 0x002EFF);
}

QList<LNEditorCell::DetectedLink> LNEditorCell::detectedLinks(QStringView text)
{
    // An address starts at a word boundary (so "ftp://www.x" and "xhttp://" give nothing) and
    // ends before white space, quotes, angle brackets and trailing punctuation.
    static const QRegularExpression pattern(QStringLiteral(
        R"((?<![\w/.@:+-])(?:(https?://[^\s<>"']+)|(www\.[^\s<>"']+)|([\w.%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,})))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QString trailing = QStringLiteral(".,;:!?)]}");
    QList<DetectedLink> links;
    // Every address holds one of these: a text without any is not searched.
    if (!text.contains(u'@') && !text.contains(QLatin1String("://"))
        && !text.contains(QLatin1String("www."), Qt::CaseInsensitive))
        return links;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString address = match.captured(0);
        while (!address.isEmpty() && trailing.contains(address.back()))
            address.chop(1);
        QString url = address;
        if (!match.captured(2).isEmpty())
            url = QStringLiteral("http://") + address;
        else if (!match.captured(3).isEmpty())
            url = QStringLiteral("mailto:") + address;
        else if (address.size() <= address.indexOf(QStringLiteral("://")) + 3)
            continue;  // a scheme with nothing after it
        links.append({int(match.capturedStart(0)), int(address.size()), url});
    }
    return links;
}

QMargins LNEditorCell::titleEdgeInsets() const
{
    if (!m_numerationField->isHidden()) {
        const QRect label = m_numerationField->geometry();
        return QMargins(label.x() + label.width() - 1 + 5, 0, 0, 0);
    }
    if (!m_needShowCheckBox)
        return QMargins(m_folderSize.width() + 5 + 5, 0, 0, 0);
    return QMargins(int(m_checkBoxFrame.x() + m_checkBoxFrame.width() + 2 + 5), 0, 0, 0);
}

// ---- delegate and data source -------------------------------------------------------------------

LNEditorCellDelegate *LNEditorCell::editorDelegate() const
{
    return dynamic_cast<LNEditorCellDelegate *>(delegate());
}

LNEditorCellDataSource *LNEditorCell::editorDataSource() const
{
    return dynamic_cast<LNEditorCellDataSource *>(dataSource());
}

// ---- settings and state -------------------------------------------------------------------------

void LNEditorCell::setFontSize(qint32 size)
{
    m_fontSize = size;
    m_noteView->setFont(noteFont());
}

void LNEditorCell::setTextColorIndex(qint64 index)
{
    m_textColorIndex = index;
    QPalette palette = m_numerationField->palette();
    palette.setColor(QPalette::WindowText, titleColor(KSDesignStyleManager::instance().designStyle(), index));
    m_numerationField->setPalette(palette);
}

QString LNEditorCell::shownTitle(const QString &title)
{
    if (title.size() <= LongestShownTitle)
        return title;
    qsizetype end = LongestShownTitle;
    if (title.at(end - 1).isHighSurrogate())
        --end;  // a character is never cut in two
    return title.left(end) + QChar(0x2026);
}

void LNEditorCell::setTitleOfItem(const QString &title)
{
    m_titleOfItem = title;
    // Only the part a row can show is looked at: a line feed further on ends no line it shows.
    const QStringView shown = QStringView(title).first(std::min(title.size(), LongestShownTitle));
    const qsizetype lineFeed = shown.indexOf(QLatin1Char('\n'));
    m_firstLine = lineFeed < 0 ? std::nullopt : std::optional<QString>(title.left(lineFeed));
}

QFont LNEditorCell::titleFont() const
{
    return FontMostUsed::styledHelvetica(int(m_fontStyle & FontBits), effectiveFontSize(m_fontSize));
}

QFont LNEditorCell::noteFont() const
{
    return FontMostUsed::helveticaWithSize(effectiveFontSize(m_fontSize) - 2);
}

QString LNEditorCell::noteText() const
{
    return m_noteView->text();
}

void LNEditorCell::setIsActive(bool active)
{
    if (active == isActive())
        return;
    KSTableCellViewDesignSupported::setIsActive(active);
    setSelected(m_selected);
}

void LNEditorCell::setSelected(bool selected)
{
    m_selected = selected;
    updateNoteVisibility();
    layoutCellItems();
}

void LNEditorCell::updateNoteVisibility()
{
    const bool searching = !m_searchingString.isEmpty();
    const bool noNote = noteText().isEmpty();
    if (isEditingNotes())
        m_noteContainer->show();
    else
        m_noteContainer->setHidden(noNote || (m_showNotesOnlyForSelected && !searching && !m_selected));
    // The icon stands for a note that is not shown.
    bool iconHidden = noNote || searching;
    if (!iconHidden)
        iconHidden = !m_showNotesOnlyForSelected || m_selected;
    m_noteIcon->setHidden(iconHidden);
}

// ---- configuration ------------------------------------------------------------------------------

void LNEditorCell::configureViewWithItem(const KSTreeItemWithTitle *titled)
{
    const auto *item = dynamic_cast<const DMDocumentInnerObject *>(titled);
    // The text being typed stays in the title view; the title view may show a cut first line
    // otherwise, which is never read back.
    if (!m_isTitleEditingNow)
        setTitleOfItem(item ? item->title() : QString());
    m_numerationField->setHidden(m_numerationStyle == 0);
    // The base's configuration without its title: the styled title below replaces it.
    setID(item ? item->ID() : QString());
    setLevel(item ? item->level() : 0);
    if (item) {
        updateSubviewsWithItem(*item);
        setTextColorIndex(item->color());
        m_fontStyle = item->fontStyle();
    }
    setNoteString(m_isEditing ? noteText() : (item ? item->notes() : QString()));
    updateNoteVisibility();
    generateTitleAttributedString();
    layoutTitleItem();
}

void LNEditorCell::updateSubviewsWithItem(const DMDocumentInnerObject &item)
{
    const bool expandAll = dataSource() && dataSource()->tableViewCellShouldExpandAll(this);
    if (item.childCount() > 0) {
        m_folderButton->setImageName(FolderImage);
        // While every group shows open, the arrow never turns.
        m_folderButton->setAlternativeImageName(expandAll ? FolderImage : FolderClosedImage);
        m_folderButton->setCheckable(true);
        m_folderButton->setChecked(!(item.isExpanded() || expandAll));
    } else {
        m_folderButton->setImageName(NoGroupImage);
        m_folderButton->setAlternativeImageName(NoGroupImage);
        m_folderButton->setChecked(false);
        m_folderButton->setCheckable(false);
    }
    updateCheckingState(item);
    m_checkBoxButton->setHidden(!m_needShowCheckBox);
}

void LNEditorCell::updateCheckingState(const DMDocumentInnerObject &item)
{
    QString image = QStringLiteral("box");
    if (item.completionState() == DMCompletionStateChecked)
        image = QStringLiteral("checkbox");
    else if (item.hasCheckedSubItems())
        image = QStringLiteral("box2");
    m_checkBoxButton->setImageName(image);
}

void LNEditorCell::setTitle(const QString &title)
{
    m_updatingText = true;
    titleView()->setText(title);
    m_updatingText = false;
    setTitleOfItem(title);
    generateTitleAttributedString();
}

QString LNEditorCell::titleOfItem() const
{
    return m_isTitleEditingNow ? titleView()->text() : m_titleOfItem;
}

bool LNEditorCell::editsLongTitle() const
{
    // Until the cell shows its bounded part again, which is the last step of the edit's end.
    return m_titleViewHoldsEdit && titleView()->approximateLength() > LongestShownTitle;
}

bool LNEditorCell::showsWholeTitle() const
{
    if (m_resizeToFitText || m_isTitleEditingNow || isEditingTitle())
        return true;
    LNEditorCellDataSource *source = editorDataSource();
    if (source && source->editorIsChiefSelectedCell(const_cast<LNEditorCell *>(this)))
        return true;
    return !m_searchingString.isEmpty();
}

bool LNEditorCell::isComposing() const
{
    const QTextLayout *layout = titleView()->textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

qreal LNEditorCell::titleWidth() const
{
    const qreal width = mainView()->width();
    const QMargins insets = titleEdgeInsets();
    qreal titleWidth = width - std::floor(insets.left() + insets.right());
    if (!m_noteIcon->isHidden())
        titleWidth -= width - m_noteIcon->x();
    return titleWidth;
}

void LNEditorCell::generateTitleAttributedString()
{
    // The input method owns the text while it composes; the title follows once it commits.
    if (isComposing())
        return;
    LNTextView *view = titleView();
    m_updatingText = true;
    if (m_isTitleEditingNow) {
        // The title being typed stays as it is, restyled; the edit begins with the whole title.
        if (m_titleViewHoldsEdit)
            styleTitleDocument(false);
        else
            putWholeTitleForEditing();
        m_updatingText = false;
        return;
    }
    // Otherwise a bounded part of the title.
    const bool whole = showsWholeTitle();
    QString text = shownTitle(whole || !m_firstLine ? m_titleOfItem : *m_firstLine);
    m_cutForWidth = -1;
    if (!whole) {
        const qreal width = titleWidth();
        if (width > 0) {
            // No glyph is narrower than a pixel: more characters than pixels never fit the line.
            const qsizetype fits = qsizetype(width) + 2;
            if (text.size() > fits)
                text = text.left(fits) + QChar(0x2026);
            text = QFontMetrics(titleFont()).elidedText(text, Qt::ElideRight, int(width));
            m_cutForWidth = width;
        }
    }
    // A title that was just typed is not read back to be compared.
    if (std::exchange(m_titleViewHoldsEdit, false) || view->text() != text)
        view->setText(text);
    styleTitleDocument(!m_searchingString.isEmpty());
    moveCaretToEnd(view);
    view->verticalScrollBar()->setValue(0);
    setTextViewReadOnly(view);
    m_updatingText = false;
}

void LNEditorCell::putWholeTitleForEditing()
{
    LNTextView *view = titleView();
    const QTextCursor remembered = view->textCursor();
    const int shownEnd = view->document()->characterCount() - 1;
    // The caret stays where it was in the part shown; at the end of that part, it goes to the end
    // of the title.
    const bool toEnd = remembered.position() >= shownEnd && !remembered.hasSelection();
    const int anchor = remembered.anchor();
    const int position = remembered.position();
    applyTitleLook();
    m_titleViewHoldsEdit = true;
    m_changedFrom = INT_MAX;
    m_changedTo = -1;
    // A long title goes in over several turns of the event loop, each part styled as it comes;
    // the view holds the keys typed meanwhile until the caret is in place. The styling is no step
    // of the edit's undo.
    const auto styled = [this](int from, int to, QStringView text) {
        const bool updating = std::exchange(m_updatingText, true);
        titleView()->document()->setUndoRedoEnabled(false);
        styleTitleLinks(from, to, text);
        titleView()->document()->setUndoRedoEnabled(true);
        m_updatingText = updating;
    };
    const auto placeCaret = [this, toEnd, anchor, position] {
        LNTextView *view = titleView();
        const int end = view->document()->characterCount() - 1;
        QTextCursor cursor(view->document());
        if (toEnd || anchor > end || position > end) {
            cursor.movePosition(QTextCursor::End);
        } else {
            cursor.setPosition(anchor);
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        }
        view->setTextCursor(cursor);
        if (LNEditorCellDelegate *delegate = editorDelegate())
            delegate->editorCellShowCaret(this);
    };
    view->setTextInSteps(m_titleOfItem, styled, placeCaret);
}

void LNEditorCell::styleTitleDocument(bool highlightSearch, QStringView heldText)
{
    applyTitleLook();
    styleTitleLinks(0, titleView()->document()->characterCount() - 1, heldText);
    if (highlightSearch)
        highlight(titleView()->document(), m_searchingString);
}

void LNEditorCell::applyTitleLook()
{
    QFont font = titleFont();
    font.setStrikeOut(m_fontStyle & StrikethroughBit);
    font.setUnderline(m_fontStyle & UnderlineBit);
    if (titleView()->font() != font)
        titleView()->setFont(font);
    const QColor colour = titleColor(KSDesignStyleManager::instance().designStyle(), m_textColorIndex);
    if (titleView()->palette().color(QPalette::Active, QPalette::Text) != colour)
        applyTextPalettes();
}

void LNEditorCell::styleTitleLinks(int from, int to, QStringView heldText)
{
    QTextDocument *document = titleView()->document();
    QTextCursor cursor(document);
    // Restyling while typing joins the typing's undo step, so undo never stops at a restyle.
    cursor.joinPreviousEditBlock();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.setCharFormat(QTextCharFormat());  // the view's font and colour, no link
    QTextCharFormat link;
    link.setAnchor(true);
    link.setForeground(linkColor(KSDesignStyleManager::instance().designStyle()));
    link.setFontUnderline(true);
    // Paragraph by paragraph: no address runs over a line feed, nor over a break between pieces
    // (made at spaces where a piece has one). The paragraphs' text is read from the text the view
    // was given when there is one, rather than copied out of the document.
    qsizetype held = 0;  // where the paragraph begins in heldText
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const qsizetype length = block.length() - 1;
        QString copied;
        QStringView paragraph;
        if (heldText.isNull()) {
            copied = block.text();
            paragraph = copied;
        } else {
            paragraph = heldText.mid(held, length);
            held += length;
            if (block.next().isValid() && !LNTextView::continuesLine(block.next()))
                held += LNTextView::lineBreakLength(heldText, held);
        }
        for (const DetectedLink &detected : detectedLinks(paragraph)) {
            link.setAnchorHref(detected.url);
            cursor.setPosition(block.position() + detected.position);
            cursor.setPosition(block.position() + detected.position + detected.length, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(link);
        }
    }
    cursor.endEditBlock();
}

void LNEditorCell::styleChangedTitle()
{
    const int from = std::exchange(m_changedFrom, INT_MAX);
    const int to = std::exchange(m_changedTo, -1);
    if (from > to)
        return;
    // The paragraphs the change touched, whole: an address typed into one is found there.
    QTextDocument *document = titleView()->document();
    const QTextBlock first = document->findBlock(from);
    const QTextBlock last = document->findBlock(std::min(to, document->characterCount() - 1));
    if (first.isValid() && last.isValid())
        styleTitleLinks(first.position(), last.position() + last.length() - 1);
}

void LNEditorCell::setNoteString(const QString &note)
{
    m_updatingText = true;
    if (m_noteView->text() != note)
        m_noteView->setText(note);
    m_updatingText = false;
    if (m_isEditing)
        return;
    if (note.isEmpty()) {
        m_noteContainer->hide();
        return;
    }
    styleNoteDocument();
}

void LNEditorCell::styleNoteDocument()
{
    m_updatingText = true;
    QTextCharFormat format;
    format.setFont(noteFont());
    format.setForeground(noteColor(KSDesignStyleManager::instance().designStyle()));
    QTextCursor cursor(m_noteView->document());
    cursor.select(QTextCursor::Document);
    cursor.setCharFormat(format);
    if (!m_searchingString.isEmpty() && m_noteView->isReadOnly())
        highlight(m_noteView->document(), m_searchingString);
    m_updatingText = false;
}

// ---- layout -------------------------------------------------------------------------------------

QRect LNEditorCell::topDown(const QRectF &bottomUpFrame) const
{
    return flipY(bottomUpFrame, mainView()->height()).toRect();
}

qreal LNEditorCell::measuredHeight(const QString &text, const QFont &font, qreal width) const
{
    // The measurer's heights carry 4 points of padding; a glyph box has none.
    return m_measurer->textHeightForWidth(text, font, width) - 4;
}

void LNEditorCell::layoutTitleItem()
{
    // Text layout is synchronous here, so the texts are laid out with the frame at once.
    layoutButtons();
    layoutCellItems();
}

void LNEditorCell::resizeEvent(QResizeEvent *event)
{
    KSTableCellViewDesignSupported::resizeEvent(event);
    // The outline's scroll bar coming or going changes the width of the row being edited: its
    // text takes more lines or fewer, and a row kept at the old height would cut the last lines
    // off, the caret with them.
    if (event->size().width() == event->oldSize().width() || !(m_isTitleEditingNow || isEditingNotes()))
        return;
    if (LNEditorCellDelegate *delegate = editorDelegate())
        delegate->editorCellDidChangeTitle(this);
}

void LNEditorCell::layoutButtons()
{
    const qreal width = mainView()->width();
    const qreal centre = std::floor(mainView()->height() - m_defaultHeight * 0.5);
    m_folderButton->setGeometry(topDown(QRectF(6, std::floor(centre - m_folderSize.height() * 0.5),
                                               m_folderSize.width(), m_folderSize.height())));
    const QSizeF box = m_checkBoxButton->image().deviceIndependentSize();
    m_checkBoxFrame = QRectF(6 + m_folderSize.width() + 5, centre - box.height() * 0.5, box.width(), box.height());
    m_checkBoxButton->setGeometry(topDown(m_checkBoxFrame));
    const QSizeF icon = KSImageStore::image(QStringLiteral("notes")).deviceIndependentSize();
    m_noteIcon->setGeometry(
        topDown(QRectF(width - icon.width(), std::floor(centre - icon.height() * 0.5), icon.width(), icon.height())));
}

void LNEditorCell::configureNumeration()
{
    if (m_numerationStyle == 0) {
        m_numerationField->hide();
        return;
    }
    m_numerationField->show();
    const QString text = editorDataSource() ? editorDataSource()->editorCell_NumerationString(this) : QString();
    const QFont font = titleFont();
    const qreal textWidth = m_measurer->textWidth(text, font);
    const qreal labelWidth = numberingWidth(textWidth, width(), indentationForLevel(level()), !m_needShowCheckBox);
    const QString shown = labelWidth < textWidth + 4 ? elidedAtStart(text, font, labelWidth - 4, *m_measurer) : text;
    if (m_numerationField->text() != shown)
        m_numerationField->setText(shown);
    m_numerationField->setFont(font);
    const qreal textHeight = measuredHeight(text, font, 1e6);
    const qreal centre = std::floor(mainView()->height() - m_defaultHeight * 0.5);
    const qreal height = std::floor(textHeight + 2);
    const qreal x = m_needShowCheckBox ? std::floor(m_checkBoxFrame.x() + m_checkBoxFrame.width() + 5 + 3)
                                       : std::floor(m_checkBoxFrame.x());
    m_numerationField->setGeometry(
        topDown(QRectF(x, std::floor(centre - height * 0.5), std::floor(labelWidth), height)));
}

void LNEditorCell::layoutCellItems()
{
    configureNumeration();
    const QMargins insets = titleEdgeInsets();
    const qreal width = mainView()->width();
    const qreal cellHeight = mainView()->height();
    const qreal left = std::floor(insets.left());

    const qreal shownWidth = titleWidth();
    // A cut first line is one line, whatever the measurer makes of the cut text. A long title
    // being typed is not measured: it scrolls in the height the outline gives it.
    const bool scrolls = editsLongTitle();
    qreal t = 0;
    if (scrolls)
        t = m_longTitleHeight;
    else if (m_cutForWidth >= 0)
        t = measuredHeight(QStringLiteral("X"), titleFont(), 1e6);
    else
        t = measuredHeight(titleView()->text(), titleFont(), shownWidth);
    const qreal titleHeight = t >= 3 ? std::floor(t) + 5 : 15;
    const qreal titleY = cellHeight - titleHeight + fontOffsetForSize(m_fontSize);
    const Qt::ScrollBarPolicy scrollBar = scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (titleView()->verticalScrollBarPolicy() != scrollBar)
        titleView()->setVerticalScrollBarPolicy(scrollBar);
    titleView()->setGeometry(topDown(QRectF(left, titleY, shownWidth, titleHeight)));
    titleView()->fitDocumentToWidth();

    const qreal noteWidth = width - std::floor(insets.left() + insets.right());
    const QString note = noteText();
    const qreal n = note.isEmpty() && !m_isEditing ? 0 : measuredHeight(note, noteFont(), noteWidth) + 2;
    const qreal noteHeight = n >= 3 ? std::floor(n) + 5 : 15;
    m_noteContainer->setGeometry(topDown(QRectF(left, titleY - 3 - noteHeight + 5, noteWidth, noteHeight)));
    // A cell that is not shown gets no resize events: the note view follows by hand.
    m_noteView->setGeometry(QRect(QPoint(), m_noteContainer->size()));
    m_noteView->fitDocumentToWidth();

    // The cut first line follows the title's width.
    if (m_cutForWidth >= 0 && !qFuzzyCompare(m_cutForWidth, shownWidth) && !m_updatingText)
        generateTitleAttributedString();
}

LNEditorCell::Part LNEditorCell::partAtPoint(const QPoint &cellPoint) const
{
    const QPoint point = cellPoint - mainView()->pos();
    const auto hits = [&](const QWidget *widget) { return !widget->isHidden() && widget->geometry().contains(point); };
    if (hits(m_folderButton))
        return Part::FolderButton;
    if (hits(m_checkBoxButton))
        return Part::CheckBox;
    if (hits(titleView()))
        return Part::Title;
    if (hits(m_noteContainer))
        return Part::Note;
    return Part::None;
}

bool LNEditorCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == titleView() && event->type() == QEvent::InputMethod)
        m_inputMethodCommitted = !static_cast<QInputMethodEvent *>(event)->commitString().isEmpty();
    return KSTableCellViewDesignSupported::eventFilter(watched, event);
}

// ---- buttons ------------------------------------------------------------------------------------

void LNEditorCell::folderButtonPressed()
{
    if (dataSource() && dataSource()->tableViewCellShouldExpandAll(this)) {
        m_folderButton->setChecked(false);  // a search shows every group open
        return;
    }
    if (LNEditorCellDelegate *delegate = editorDelegate())
        delegate->editorCellExpandCollapse(this);
}

void LNEditorCell::checkBoxButtonPressed()
{
    if (LNEditorCellDelegate *delegate = editorDelegate())
        delegate->editorCellToggleCheck(this, ID());
}

// ---- editing ------------------------------------------------------------------------------------

void LNEditorCell::startEditingTitle()
{
    // The whole title is edited, never the cut first line.
    m_isTitleEditingNow = true;
    generateTitleAttributedString();
    layoutCellItems();
    KSTableCellViewDesignSupported::startEditingTitle();
}

void LNEditorCell::setNoteEditable(bool editable)
{
    // A read-only note lets clicks through to the row, which selects it.
    m_noteContainer->setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
    if (!editable) {
        setTextViewReadOnly(m_noteView);
        return;
    }
    m_noteView->setReadOnly(false);
    m_noteView->setFocusPolicy(Qt::StrongFocus);
}

void LNEditorCell::startEditingNote()
{
    m_noteContainer->show();
    m_isEditing = true;
    setNoteEditable(true);
    layoutCellItems();
    // The note goes on where it ends.
    moveCaretToEnd(m_noteView);
    m_noteView->setFocus(Qt::OtherFocusReason);
    if (LNEditorCellDelegate *delegate = editorDelegate()) {
        delegate->editorCellDidStartEditingNotes(this);
        delegate->editorCellDidChangeTitle(this);
    }
}

bool LNEditorCell::isEditingNotes() const
{
    return !m_noteView->isReadOnly();
}

void LNEditorCell::goToNewLine()
{
    LNTextView *view = nullptr;
    if (m_isTitleEditingNow && !titleView()->isReadOnly())
        view = titleView();
    else if (isEditingNotes())
        view = m_noteView;
    if (!view)
        return;
    view->finishFilling();
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    view->insertText(cursor, QStringLiteral("\n"));
    view->setTextCursor(cursor);
    if (LNEditorCellDelegate *delegate = editorDelegate())
        delegate->editorCellDidChangeTitle(this);
}

void LNEditorCell::breakEditing()
{
    KSTableCellViewDesignSupported::breakEditing();
    // In a window that is not active the focus moves without focus events: the note's edit ends
    // all the same.
    if (isEditingNotes())
        textDidEndEditing(m_noteView);
}

void LNEditorCell::inputSourceChanged()
{
    m_needUpdateTitle = !KSLangSource::isChineseOrJapaneseInput();
}

void LNEditorCell::textViewDidBecomeFirstResponder(LNTextView *textView)
{
    m_isEditing = true;
    if (textView == m_noteView) {
        // One undo stack serves the edit: typing undo starts with it.
        m_noteView->document()->clearUndoRedoStacks();
        if (LNEditorCellDelegate *delegate = editorDelegate())
            delegate->editorCellDidStartEditingNotes(this);
        return;
    }
    if (textView != titleView())
        return;
    inputSourceChanged();
    KSTableCellViewDesignSupported::textViewDidBecomeFirstResponder(textView);
    if (LNEditorCellDelegate *delegate = editorDelegate())
        delegate->editorCellDidChangeTitle(this);
}

void LNEditorCell::textDidChange(LNTextView *textView)
{
    // A text going in is no change of the user's: each part is styled as it comes.
    if (m_updatingText || textView->isReadOnly() || textView->isFilling())
        return;
    if (textView == titleView()) {
        // The title typed so far is read from the view when it is needed, not copied at each key.
        // Composed text is styled once committed, even while the title is not restyled per key;
        // only the paragraphs the change touched are.
        const bool committed = std::exchange(m_inputMethodCommitted, false);
        if ((m_needUpdateTitle || committed) && !isComposing()) {
            m_updatingText = true;
            styleChangedTitle();
            m_updatingText = false;
        }
    }
    if (LNEditorCellDelegate *delegate = editorDelegate())
        delegate->editorCellDidChangeTitle(this);
}

bool LNEditorCell::textViewDoCommand(LNTextView *textView, LNTextViewCommand command)
{
    if (KSTableCellViewDesignSupported::textViewDoCommand(textView, command))
        return true;
    if (command == LNTextViewCommand::CancelOperation && textView == m_noteView) {
        breakEditing();
        return true;
    }
    if (command == LNTextViewCommand::DeleteBackwardInEmptyText) {
        LNEditorCellDelegate *delegate = editorDelegate();
        return textView == titleView() && delegate && delegate->editorCellDeleteEmptyRow(this);
    }
    // A row's title and note are one paragraph each; Go to new line adds line feeds.
    return command == LNTextViewCommand::InsertNewline;
}

void LNEditorCell::textDidEndEditing(LNTextView *textView)
{
    if (textView == m_noteView) {
        if (m_noteView->isReadOnly())
            return;
        moveCaretToEnd(m_noteView);
        setNoteEditable(false);
        m_isEditing = false;
        const bool empty = noteText().isEmpty();
        m_noteContainer->setHidden(empty || (m_showNotesOnlyForSelected && !m_selected));
        if (!empty)
            styleNoteDocument();
        if (LNEditorCellDelegate *delegate = editorDelegate())
            delegate->editorCellDidEndEditingNotes(this);
        return;
    }
    if (textView != titleView() || titleView()->isReadOnly())
        return;
    // The title typed is the row's from now on, and what the cell shows.
    const QString title = titleView()->text();
    if (titleView()->isReadOnly())
        return;  // the keys held while a long title went in ended the edit themselves
    setTitleOfItem(title);
    m_isEditing = false;
    m_isTitleEditingNow = false;
    endTitleEditing(title);
    generateTitleAttributedString();
}

// ---- paste into the title -----------------------------------------------------------------------

bool LNEditorCell::textInputShouldBreakEditingAfterPaste(QWidget *view)
{
    LNEditorCellDelegate *delegate = editorDelegate();
    return view == titleView() && delegate && delegate->cellShouldBreakEditingAfterPaste(this);
}

void LNEditorCell::textInputViewWillPaste(QWidget *view)
{
    LNEditorCellDelegate *delegate = editorDelegate();
    if (view != titleView() || !delegate)
        return;
    // What was typed so far is kept before the paste changes the rows.
    if (auto *item = dynamic_cast<KSTreeItemWithTitle *>(delegate->itemForCell(this).get())) {
        const QString typed = titleView()->text();
        if (item->title() != typed)
            item->setTitle(typed);
    }
    delegate->cellTextFieldWillPaste(this);
}

std::optional<bool> LNEditorCell::textInputShouldPasteAsUsual(QWidget *view)
{
    LNEditorCellDelegate *delegate = editorDelegate();
    m_shouldPasteUsingDefault = view == titleView() && delegate && delegate->cellTextFieldShouldPaste(this);
    return m_shouldPasteUsingDefault;
}

void LNEditorCell::textInputCustomPaste(QWidget *)
{
}

void LNEditorCell::textInputViewDidPaste(QWidget *view)
{
    LNEditorCellDelegate *delegate = editorDelegate();
    if (view != titleView() || !delegate)
        return;
    if (!m_shouldPasteUsingDefault) {
        // The outline took the text as rows: the title shows its item's title again.
        const auto *item = dynamic_cast<const KSTreeItemWithTitle *>(delegate->itemForCell(this).get());
        if (!item)
            return;
        setTitle(item->title());
    }
    if (titleView()->document()->isEmpty())
        return;
    if (!m_isTitleEditingNow)
        setTitleOfItem(titleView()->text());
    generateTitleAttributedString();
    m_scheduler.after(QStringLiteral("paste"), PasteMeasureDelay, [this] {
        if (LNEditorCellDelegate *delegate = editorDelegate())
            delegate->editorCellDidChangeTitle(this);
    });
}

// ---- design style -------------------------------------------------------------------------------

void LNEditorCell::applyTextPalettes()
{
    const KSDesignStyle style = KSDesignStyleManager::instance().designStyle();
    QPalette palette = titleView()->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, ColorPlus::colorWithHEX(0xA9D1FF));
        palette.setColor(group, QPalette::HighlightedText,
                         ColorPlus::colorWithHEX(style == KSDesignStyleDark ? 0x000000 : 0x082B39));
        palette.setColor(group, QPalette::Text, titleColor(style, m_textColorIndex));
        palette.setColor(group, QPalette::Link, linkColor(style));
    }
    titleView()->setPalette(palette);
    QPalette notePalette = m_noteView->palette();
    notePalette.setColor(QPalette::Text, noteColor(style));
    m_noteView->setPalette(notePalette);
}

void LNEditorCell::applyDesignStyle(KSDesignStyle style)
{
    KSTableCellViewDesignSupported::applyDesignStyle(style);
    setTextColorIndex(m_textColorIndex);
    applyTextPalettes();
    if (!m_isTitleEditingNow) {
        generateTitleAttributedString();
    } else {
        m_updatingText = true;
        styleTitleDocument(false);
        m_updatingText = false;
    }
    if (!noteText().isEmpty())
        styleNoteDocument();
}
