/*
 * Shows and edits one row of the file tree: icon, title, date, lock or spinner, and a coloured
 * strip at the left edge. configureViewWithItem() copies an item's state into the cell, and
 * layoutCellItems() then shares out the width, which depends on whether the lock or the spinner is
 * showing. The full title lives in m_title while the text view shows an elided copy, which
 * setEditingState() swaps for the full one during an edit. Clicks and menu commands go to the
 * delegate, and the data source is asked for the row's state.
 */
#include "LNFileCell.h"

#include "foundation/controls/KSProgressIndicator.h"
#include "foundation/core/KSTypes.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/FontMostUsed.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/KSImageStore.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInfo.h"
#include "platform/KSSharingService.h"
#include "views/folders/LNFileCellDataSource.h"
#include "views/folders/LNFileCellDelegate.h"
#include "views/text/LNManagerTextView.h"
#include "views/text/LNTextView.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QWidgetAction>

#include <cmath>

namespace {

const QString openFolderImage = QStringLiteral("open_folder");
const QString folderImage = QStringLiteral("folder");
const QString fileImage = QStringLiteral("file");

constexpr int downloadPollMilliseconds = 500;
constexpr int titleHeight = 16;
constexpr int dateHeight = 14;
constexpr int markWidth = 3;
constexpr int spinnerSide = 16;
constexpr int iconTitleGap = 4;

QSizeF imageSize(const QString &name)
{
    // The size in logical pixels: an image 32 pixels wide with a device pixel ratio of 2 counts as
    // 16, which is what widget geometry needs.
    return KSImageStore::image(name).deviceIndependentSize();
}

// The frame of a view `height` high whose bottom edge lies `bottom` above the container's bottom.
int topFromBottom(qreal containerHeight, qreal bottom, qreal height)
{
    // Turns a distance from the bottom into Qt's y, which grows downwards: in a container 40 high,
    // a view 16 high with bottom 20 gets 40 - 20 - 16 = 4.
    return int(containerHeight - bottom - height);
}

}  // namespace

LNFileCell::LNFileCell(QWidget *parent)
    : KSTableCellViewDesignSupported(parent, new LNManagerTextView)
    , m_markView(new QWidget(this))
    , m_folderButton(new KSDesignSupportedButton(mainView()))
    , m_lockButton(new KSDesignSupportedButton(mainView()))
    , m_progressIndicator(new KSProgressIndicator(mainView()))
    , m_dateLabel(new QLabel(mainView()))
    , m_updateTimer(new QTimer(this))
{
    // A plain child widget paints its palette's Window colour only with this set, and
    // setMarkColor() changes nothing but that colour.
    m_markView->setAutoFillBackground(true);
    // 0 is the value for no mark, the same one segmentSelected() reports when no segment is
    // chosen.
    setMarkColor(0);
    m_folderButton->setDataSource(this);
    m_lockButton->setDataSource(this);
    m_lockButton->hide();
    m_progressIndicator->resize(spinnerSide, spinnerSide);
    m_progressIndicator->hide();
    m_dateLabel->setFont(FontMostUsed::helveticaNeueOfSize(10));
    m_dateLabel->hide();
    m_updateTimer->setInterval(downloadPollMilliseconds);
    // The timer runs only while a download is shown; each timeout asks the data source again and
    // so either goes on polling or ends it.
    connect(m_updateTimer, &QTimer::timeout, this, &LNFileCell::checkDownloadingState);
    connect(m_folderButton, &QAbstractButton::clicked, this, &LNFileCell::folderButtonPressed);
    connect(m_lockButton, &QAbstractButton::clicked, this, &LNFileCell::lockButtonPressed);

    // titleEdgeInsets() and updateIconPosition() work from these sizes, so they are set before any
    // layout.
    calculateDefaultIconSizes();
    QFont font = titleView()->font();
    font.setPixelSize(13);
    titleView()->setFont(font);
    titleView()->setLineWrapMode(QPlainTextEdit::NoWrap);
    // showTitle() elides to the full inner width of the frame; Qt's default margin would push the
    // end of the text out of view and take height from the 16 pixel title.
    titleView()->document()->setDocumentMargin(0);
    setEditingState(false);
    registerDesignItem();
}

void LNFileCell::setFileCellDelegate(LNFileCellDelegate *delegate)
{
    // Kept here for the calls only a file cell makes; the base gets the same object for its own
    // reports.
    m_delegate = delegate;
    setDelegate(delegate);
}

void LNFileCell::setFileCellDataSource(LNFileCellDataSource *dataSource)
{
    m_dataSource = dataSource;
    setDataSource(dataSource);
}

void LNFileCell::calculateDefaultIconSizes()
{
    // The icon buttons are a little larger than their images: a folder's by 2 in both directions,
    // a document's by 2 in height only.
    const QSizeF folder = imageSize(openFolderImage);
    const QSizeF file = imageSize(fileImage);
    m_folderSize = QSize(int(folder.width()) + 2, int(folder.height()) + 2);
    m_fileSize = QSize(int(file.width()), int(file.height()) + 2);
}

// ---- configuration --------------------------------------------------------------------------------

void LNFileCell::configureViewWithItem(const KSTreeItemWithTitle *item)
{
    // Stored before the base is configured, so that a showTitle() reached from there already finds
    // the new title. Without an item the title is empty.
    m_title = item ? item->title() : QString();
    KSTableCellViewDesignSupported::configureViewWithItem(item);
    const auto *info = dynamic_cast<const DMDocumentInfo *>(item);
    // Also taken for a null item, since the cast of a null pointer is null.
    if (!info) {
        showTitle();
        return;
    }
    const bool folder = info->isGroup();
    // Folders have no date, and without a data source no row has one.
    const bool showsDate = !folder && m_dataSource && m_dataSource->fileCellShouldShowModificationDate();
    m_dateLabel->setVisible(showsDate);
    // The time of the outline's last change, which it carries with it (to other computers, through
    // an export and an import), not the date of its file here, which is unknown until it is saved.
    const auto *document = dynamic_cast<const DMDocument *>(info);
    // 0 stands for an unknown time; dateText() turns it into an empty text.
    m_modificationTime = showsDate && document ? document->lastModificationTime() : 0;

    // The order matters: setIsSecure() shows the lock of any protected item, then
    // setIsDownLoading() hides it again during a download, or reads the new m_isSecure when there
    // is none.
    setIsSecure(info->isSecure());
    setIsDownLoading(info->isDownloading());
    m_isUnlocked = info->isUnLocked();
    setMarkColor(info->markColor());
    updateSubviewsWithItem(*info);
    // Laid out last, because the visibility of the date, the lock and the spinner, settled above,
    // decides where the title goes and how wide it is.
    layoutCellItems();
}

QString LNFileCell::dateText(double secondsSince1970, const QFontMetrics &metrics, int width)
{
    // Zero and negative times count as unknown.
    if (secondsSince1970 <= 0)
        return {};
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(secondsSince1970 * 1000)).toLocalTime();
    const QLocale locale;
    const QString withTime = locale.toString(date, QStringLiteral("d MMM yyyy, HH:mm"));
    // The time of day is dropped first: where "4 Mar 2024, 09:05" is too wide, "4 Mar 2024" is
    // tried, and only that is cut with an ellipsis if it still does not fit.
    if (metrics.horizontalAdvance(withTime) <= width)
        return withTime;
    return metrics.elidedText(locale.toString(date, QStringLiteral("d MMM yyyy")), Qt::ElideRight, width);
}

void LNFileCell::updateSubviewsWithItem(const DMDocumentInfo &item)
{
    const bool folder = item.isGroup();
    // A folder's icon keeps its state between clicks (shown open or closed); a document's only
    // changes while pressed.
    m_folderButton->setCheckable(folder);
    const QString openName = folder ? openFolderImage : fileImage;
    const QString closedName = folder ? folderImage : fileImage;
    // Read before the icons are chosen, and kept because folderButtonPressed() must know it too.
    m_shouldExpandAll = m_dataSource && m_dataSource->tableViewCellShouldExpandAll(this);
    if (m_folderButton->imageName() != openName)
        m_folderButton->setImageName(openName);
    // Always set: a search that ends must give collapsed folders their closed icon back.
    const QString alternative = m_shouldExpandAll ? openName : closedName;
    if (m_folderButton->alternativeImageName() != alternative)
        m_folderButton->setAlternativeImageName(alternative);
    m_iconName = openName;
    updateIconPosition();
    // Checked means collapsed and shows the alternative image. A collapsed folder is checked and
    // shows "folder", an expanded one is unchecked and shows "open_folder"; while everything is
    // expanded the item's own state is ignored. On a document the button is not checkable, so this
    // has no effect.
    m_folderButton->setChecked(!m_shouldExpandAll && !item.isExpanded());

    if (item.isSecure()) {
        const bool unlocked = item.isUnLocked();
        m_lockButton->setImageName(unlocked ? QStringLiteral("unlock") : QStringLiteral("lock"));
        m_lockButton->setAlternativeImageName(unlocked ? QStringLiteral("unlock_press") : QStringLiteral("lock_press"));
    }
    // The spinner and the lock share the right edge, so a protected document shows its lock only
    // when it is not downloading.
    m_lockButton->setHidden(!item.isSecure() || m_isDownLoading);
}

void LNFileCell::setMarkColor(qint64 markColor)
{
    QPalette palette = m_markView->palette();
    palette.setColor(QPalette::Window, ColorPlus::ksColorForIntegerColor(markColor));
    m_markView->setPalette(palette);
}

// ---- downloading and lock -------------------------------------------------------------------------

void LNFileCell::setIsDownLoading(bool downloading)
{
    m_isDownLoading = downloading;
    if (downloading) {
        m_lockButton->hide();
        // Stopping and starting again gives a full interval from now: a call at 300 ms moves the
        // next poll to 800 ms instead of 500.
        m_updateTimer->stop();
        m_progressIndicator->startAnimation();  // shows it
        m_updateTimer->start();
        layoutCellItems();
        return;
    }
    // Once the download is over, the lock comes back if the item is protected.
    m_lockButton->setHidden(!m_isSecure);
    m_progressIndicator->stopAnimation();  // hides it
    // A running timer means that a download was being shown until now, so the title's room has
    // changed; otherwise no layout is needed.
    if (m_updateTimer->isActive()) {
        m_updateTimer->stop();
        layoutCellItems();
    }
}

void LNFileCell::checkDownloadingState()
{
    // Without a data source the answer is false, which also ends the polling.
    setIsDownLoading(m_dataSource && m_dataSource->fileCellISDownloading(this));
}

void LNFileCell::setIsSecure(bool secure)
{
    // The lock takes width from the title, so a new layout is needed only when the state really
    // changes.
    const bool changed = secure != m_isSecure;
    m_isSecure = secure;
    m_lockButton->setHidden(!secure);
    if (changed)
        layoutCellItems();
}

void LNFileCell::folderButtonPressed()
{
    // The click has already flipped a folder's icon; the tree decides what it shows.
    if (m_shouldExpandAll || !m_delegate) {
        // Undoes the flip: unchecked is the open icon, the only one right while all folders are
        // expanded.
        m_folderButton->setChecked(false);
        return;
    }
    // The delegate answers with the row's state after the click; the icon follows that answer, so
    // a folder that did not change keeps its icon.
    const bool expanded = m_delegate->fileCellExpandCollapse(this);
    m_folderButton->setChecked(!expanded);
}

void LNFileCell::lockButtonPressed()
{
    if (m_delegate)
        m_delegate->fileCellLock(this);
}

// ---- title editing ------------------------------------------------------------------------------

void LNFileCell::startEditingTitle()
{
    KSTableCellViewDesignSupported::startEditingTitle();
    // In a window that is not active the focus moves without focus events.
    if (!m_editing)
        setEditingState(true);
    // Comes after the editing state is set, since replacing the elided text with the full title
    // would drop the selection.
    titleView()->selectAll();
}

void LNFileCell::textViewDidBecomeFirstResponder(LNTextView *textView)
{
    KSTableCellViewDesignSupported::textViewDidBecomeFirstResponder(textView);
    if (textView == titleView())
        setEditingState(true);
}

void LNFileCell::textDidEndEditing(LNTextView *textView)
{
    // Taken before the delegate hears of the new title: a reload it makes sets the item's own.
    if (textView == titleView() && !textView->isReadOnly())
        m_title = textView->text();
    // m_editing is still true during this call, so a showTitle() caused by a reload returns at
    // once and the typed text stays whole; only afterwards is it elided again.
    KSTableCellViewDesignSupported::textDidEndEditing(textView);
    if (textView == titleView())
        setEditingState(false);
}

bool LNFileCell::textViewDoCommand(LNTextView *textView, LNTextViewCommand command)
{
    const bool handled = KSTableCellViewDesignSupported::textViewDoCommand(textView, command);
    // Return ends the edit instead of adding a line. The command counts as handled whatever the
    // base answered, so no newline gets into the title.
    if (textView == titleView() && command == LNTextViewCommand::InsertNewline) {
        breakEditing();
        return true;
    }
    return handled;
}

void LNFileCell::setEditingState(bool editing)
{
    m_editing = editing;
    LNTextView *title = titleView();
    if (editing) {
        // A title shown as "Meeting no…" must be put back in full, or the ellipsis would be edited
        // as part of the name. When the text already matches it is left alone, which keeps the
        // caret and the selection.
        if (title->text() != m_title) {
            title->setText(m_title);
            title->moveCursor(QTextCursor::End);
        }
        title->ensureCursorVisible();
        return;
    }
    showTitle();
}

void LNFileCell::showTitle()
{
    // While the user types, the view holds text that m_title does not have yet; setting it here
    // would lose that text.
    if (m_editing)
        return;
    LNTextView *title = titleView();
    // From the view's own frame: the rows are painted from a cell that is never shown, whose
    // views get no resize events, so the viewport keeps the width it had when it was made.
    const int width = title->contentsRect().width();
    // Before the first layout the width can be 0, and eliding to that would leave nothing of the
    // title.
    const QString shown =
        width > 0 ? QFontMetrics(title->font()).elidedText(m_title, Qt::ElideRight, width) : m_title;
    if (title->text() != shown)
        title->setText(shown);
    // An edit of a long title may have scrolled the view sideways; at rest the row shows its
    // beginning.
    title->horizontalScrollBar()->setValue(0);
}

// ---- layout --------------------------------------------------------------------------------------

QMargins LNFileCell::titleEdgeInsets() const
{
    QMargins insets = KSTableCellViewDesignSupported::titleEdgeInsets();
    // A small gap keeps the title off the folder icon, which ends where the base inset does.
    insets.setLeft(insets.left() + m_folderSize.width() + iconTitleGap);
    // The title ends before the spinner or the lock, whichever shows: the 16 pixel spinner takes
    // 16 + 5 = 21 more on the right. isHidden() is asked because isVisible() would be false for
    // everything in a cell that is itself never shown.
    if (m_isDownLoading)
        insets.setRight(insets.right() + m_progressIndicator->width() + 5);
    else if (!m_lockButton->isHidden())
        insets.setRight(insets.right() + m_lockButton->width() + 5);
    return insets;
}

void LNFileCell::layoutTitleItem()
{
    // The icon and the lock get their geometry first, because titleEdgeInsets(), used by
    // layoutCellItems(), reads the lock button's width.
    updateIconPosition();
    placeLockButton();
    layoutCellItems();
}

void LNFileCell::updateIconPosition()
{
    const QSize icon = m_iconName == fileImage ? m_fileSize : m_folderSize;
    // Centred, with an odd pixel left above: in a row 41 high an icon 18 high gets bottom 11 and
    // so top 12.
    const int bottom = int(std::floor(height() / 2.0 - icon.height() / 2.0));
    m_folderButton->setGeometry(5, topFromBottom(height(), bottom, icon.height()), icon.width(), icon.height());
}

void LNFileCell::placeLockButton()
{
    // The closed lock's image sets the size for both states, so the button does not move when the
    // document is unlocked.
    const QSizeF image = imageSize(QStringLiteral("lock"));
    const int mainWidth = mainView()->width();
    const int mainHeight = mainView()->height();
    const int lockHeight = int(image.height()) + 2;
    const int x = int(std::floor(mainWidth - image.width())) - 5;
    // The final 1 puts the lock one pixel below the centre: with height 40 and a button 16 high,
    // bottom is 11 and top is 13, where 12 would be centred.
    const int bottom = int(std::floor(mainHeight / 2.0 - lockHeight / 2.0)) - 1;
    m_lockButton->setGeometry(x, topFromBottom(mainHeight, bottom, lockHeight), int(image.width()), lockHeight);
}

void LNFileCell::layoutCellItems()
{
    const QMargins insets = titleEdgeInsets();
    const int mainWidth = mainView()->width();
    const int mainHeight = mainView()->height();
    const int x = insets.left();
    // In a very narrow pane the insets can exceed the width; the title then gets 0 rather than a
    // negative width.
    const int width = qMax(mainWidth - (insets.left() + insets.right()), 0);
    const bool showsDate = !m_dateLabel->isHidden();
    // With a date the title's top is 4 whatever the height, and the date follows directly at 20.
    // Without one the title sits near the middle: for height 40, bottom is 13 and top is 11.
    const int bottom = showsDate ? mainHeight - 20 : int(std::floor(mainHeight / 2.0 - 7));
    const int top = topFromBottom(mainHeight, bottom, titleHeight);
    titleView()->setGeometry(x, top, width, titleHeight);
    m_dateLabel->setGeometry(x, top + titleHeight, width, dateHeight);
    // The date's form depends on the width, so its text is made again at each layout.
    if (showsDate)
        m_dateLabel->setText(dateText(m_modificationTime, m_dateLabel->fontMetrics(), width));
    m_progressIndicator->move(mainWidth - spinnerSide - 5, (mainHeight - spinnerSide) / 2);
    m_markView->setGeometry(0, 0, markWidth, height());
    // Last, because the elision reads the width the title view was given above.
    showTitle();
}

// ---- colours -------------------------------------------------------------------------------------

QColor LNFileCell::titleColorForStyle(KSDesignStyle style, bool selected) const
{
    // White needs the strong selection of an active tree; a selected row in an inactive one keeps
    // the normal text colour.
    if (selected && isActive())
        return Qt::white;
    return ColorPlus::colorWithHEX(style == KSDesignStyleDark ? 0xC7C8CB : 0x5D5D5D);
}

void LNFileCell::setIsActive(bool active)
{
    if (active == isActive())
        return;
    // The base must hold the new value first: the colours set next ask isActive(). The selection
    // has not changed, so the remembered one is applied again.
    KSTableCellViewDesignSupported::setIsActive(active);
    setBackgroundStyle(m_rowSelected);
}

void LNFileCell::setBackgroundStyle(bool rowSelected)
{
    m_rowSelected = rowSelected;
    const bool highlighted = rowSelected && isActive();
    m_folderButton->setHighlighted(highlighted);
    m_lockButton->setHighlighted(highlighted);
    // A selection change brings no style with it, so the current one is taken from the manager.
    applyColors(KSDesignStyleManager::instance().designStyle());
}

void LNFileCell::applyDesignStyle(KSDesignStyle style)
{
    applyColors(style);
}

void LNFileCell::applyColors(KSDesignStyle style)
{
    const bool dark = style == KSDesignStyleDark;
    QPalette title = titleView()->palette();
    title.setColor(QPalette::Text, titleColorForStyle(style, m_rowSelected));
    titleView()->setPalette(title);
    // White only where the selection is drawn strongly: on the inactive tree's pale selection a
    // white date would not be readable. The greys are the design's (0x919BA3, 0x8A8A8A) made
    // lighter and darker in their hue until they read as text (4.5:1) on the pane and on the
    // pale selection.
    QPalette date = m_dateLabel->palette();
    date.setColor(QPalette::WindowText, m_rowSelected && isActive() ? QColor(Qt::white)
                                                                     : ColorPlus::colorWithHEX(dark ? 0xACB4BA : 0x686868));
    m_dateLabel->setPalette(date);
    titleView()->viewport()->update();
}

std::optional<QString> LNFileCell::buttonImageName(KSDesignSupportedButton *,
                                                                                            const QString &name,
                                                                                            KSDesignStyle)
{
    // A name that already asks for the white image is used as it stands, in both design styles;
    // for other names the cell makes no choice.
    if (name.endsWith(QLatin1String("_white")))
        return name;
    return std::nullopt;
}

// ---- context menu and mark colour ------------------------------------------------------------------

QMenu *LNFileCell::theMenu() const
{
    return m_theMenu.data();
}

void LNFileCell::showContextMenuWithEvent(const QPoint &globalPosition)
{
    // popup() returns at once, so the commands run later from the event loop; the menu therefore
    // has to outlive this call and is kept in m_theMenu.
    buildContextMenu()->popup(globalPosition);
}

QMenu *LNFileCell::buildContextMenu()
{
    // The previous menu may still be handling an event, so it is deleted later and not on the
    // spot.
    if (m_theMenu)
        m_theMenu->deleteLater();
    auto *menu = new QMenu(tr("Contextual Menu"), this);
    m_theMenu = menu;
    // Closing only hides the menu; it stays until the next one is built or the cell goes.
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    menu->setFont(FontMostUsed::helveticaNeueOfSize(14));
    // Puts a yes or no question to the data source about this cell; without a data source the
    // answer is no.
    const auto ask = [this](bool (LNFileCellDataSource::*question)(LNFileCell *)) {
        return m_dataSource && (m_dataSource->*question)(this);
    };
    // Wraps a command so that the delegate is looked up when the entry is chosen, not when the
    // menu is built; without a delegate the entry does nothing.
    const auto tell = [this](auto command) {
        return [this, command] {
            if (m_delegate)
                command(m_delegate);
        };
    };
    const bool folder = ask(&LNFileCellDataSource::fileCellISFolder);

    menu->addAction(tr("Rename"), this, [this] { startEditingTitle(); });
    if (!folder)
        menu->addAction(tr("Duplicate"), this, tell([this](LNFileCellDelegate *d) { d->fileCellDuplicate(this); }));
    // Sharing is offered only for a document that is unlocked at the moment the menu is built.
    if (!folder && ask(&LNFileCellDataSource::fileCellISUnlocked)) {
        QMenu *share = menu->addMenu(tr("Share"));
        for (const std::shared_ptr<KSSharingService> &service : KSSharingService::sharingServices()) {
            // The lambda holds the shared pointer, which keeps the service alive as long as the
            // menu entry, beyond the list it came from.
            share->addAction(service->title(), this, tell([this, service](LNFileCellDelegate *d) {
                                 d->fileCellShare(this, service.get());
                             }));
        }
    }
    menu->addSeparator();
    menu->addAction(tr("New Folder"), this,
                    tell([this](LNFileCellDelegate *d) { d->fileCellAddNewItemGroup(this, true); }));
    menu->addAction(tr("New Outline"), this,
                    tell([this](LNFileCellDelegate *d) { d->fileCellAddNewItemGroup(this, false); }));
    menu->addSeparator();
    if (ask(&LNFileCellDataSource::fileCellHavePassword)) {
        menu->addAction(tr("Reset Password"), this,
                        tell([this](LNFileCellDelegate *d) { d->fileCellResetPassword(this); }));
        menu->addAction(tr("Change Password"), this,
                        tell([this](LNFileCellDelegate *d) { d->fileCellShouldChangePassword(this); }));
    } else {
        QAction *set = menu->addAction(tr("Set Password"), this,
                                       tell([this](LNFileCellDelegate *d) { d->fileCellSetPassword(this); }));
        // The entry stays in the menu but is greyed out when the data source says no, or when
        // there is none.
        set->setEnabled(ask(&LNFileCellDataSource::fileCellCanSetPassword));
    }
    menu->addSeparator();
    menu->addAction(tr("Move to Trash"), this,
                    tell([this](LNFileCellDelegate *d) { d->fileCellMoveToTrash(this); }));
    menu->addSeparator();
    auto *colors = new QWidgetAction(menu);
    colors->setText(QStringLiteral("MarcColor"));
    // The action takes ownership of the widget and the menu owns the action, so the colour row is
    // deleted together with its menu.
    colors->setDefaultWidget(colorControlView());
    menu->addAction(colors);
    return menu;
}

QWidget *LNFileCell::colorControlView()
{
    // Made without a parent, because the widget action it is given to takes it over.
    auto *view = new QWidget;
    view->setFixedSize(210, 30);
    auto *control = new KSColorSegmentControl(view);
    control->setGeometry(20, 4, 170, 26);
    control->setBorderType(1);
    control->setDelegate(this);
    control->setDataSource(this);
    const qint64 mark = m_dataSource ? m_dataSource->markColorCell(this) : -1;
    control->setSelectedIndex(mark < 0 ? KSNotFound : qsizetype(mark));
    return view;
}

qsizetype LNFileCell::segmentCount(KSColorSegmentControl *)
{
    return 7;
}

QColor LNFileCell::segmentColor(KSColorSegmentControl *, qsizetype index)
{
    // Segments count from 0 and marks from 1, as 0 means no mark: the seven segments 0 to 6 stand
    // for the marks 1 to 7.
    return ColorPlus::ksColorForIntegerColor(index + 1);
}

QColor LNFileCell::segmentBorderColor(KSColorSegmentControl *, qsizetype index)
{
    return ColorPlus::ksBorderColorForIntegerColor(index + 1);
}

void LNFileCell::segmentSelected(KSColorSegmentControl *, qsizetype index)
{
    // The third segment, index 2, gives mark 3; a choice taken back arrives as KSNotFound and
    // gives 0, which clears the mark.
    const qint64 mark = index == KSNotFound ? 0 : qint64(index) + 1;
    if (m_delegate)
        m_delegate->fileCellMarkColorChanged(this, mark);
    // Colours the strip at once, without waiting for the row to be configured again.
    setMarkColor(mark);
    // A click inside a widget embedded in a menu does not close the menu by itself.
    if (m_theMenu)
        m_theMenu->close();
}
