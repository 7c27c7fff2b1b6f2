/*
 * Shows the open document in the editor pane: its rows go to the outline controller, and a reading
 * view, an unreadable notice, a search bar or a PIN overlay joins them as the document's state
 * asks. setDocument is the way in; attachContent then hands over the rows at once, from
 * openingEnded after a pending reading, or from hidePassword after the PIN. shownDocument tells
 * whether rows are really on show, and keeping the display state, export and printing depend on
 * it. The pane also answers its controller, search bar, history and save panel, and passes on to
 * its own delegates what it cannot decide.
 */
#include "views/panes/LNEditorViewController.h"

#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "foundation/controls/KSDesignSupportedButton.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/KSLog.h"
#include "foundation/text/StringPlus.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMSettingsForDevice.h"
#include "model/document/KSContentReading.h"
#include "platform/KSNotificationCenter.h"
#include "sync/KSSyncManager.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/editor/LNEditorOutlineView.h"
#include "views/editor/LNEditorRowView.h"
#include "views/kit/KSCommandDispatcher.h"
#include "shell/export/LNFileEditorOutlineViewModelExport.h"
#include "shell/export/LNSavePanel.h"
#include "shell/lock/LNEnterPasswordView.h"
#include "views/panes/EditorPaneImages.h"
#include "views/panes/LNOpeningView.h"
#include "views/panes/LNUnreadableView.h"
#include "views/search/LNEditorSearchViewDesignSupported.h"
#include "views/search/LNSearchView.h"
#include "shell/syncbutton/LNSyncControl.h"
#include "views/table/KSTableView.h"
#include "views/table/LNScroller.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>  // the outline controller's header returns its menu
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString ServiceStateChangedNotification = QStringLiteral("LNServiceStateChangedNotification");
// Both in pixels; layoutControls places the three buttons of the bottom strip with them.
constexpr int kButtonSize = 20;
constexpr int kButtonMargin = 8;

// The settings of a document that change how its rows show.
bool changesShownRows(const QString &key)
{
    // Built once, on the first call. A setting that alters the rows has to be listed here, or
    // updateDocumentValue returns before it reloads anything for it.
    static const QStringList keys{
        DMDocument::fontSizeKey().name,          DMDocument::numerationStyleKey().name,
        DMDocument::showCheckBoxKey().name,      DMDocument::hideCheckedElementsKey().name,
        DMDocument::hideUncheckedElementsKey().name, DMDocument::resizableLineForTextSizeKey().name,
        DMDocument::showNotesOnlyForSelectedRowKey().name, DMDocument::readOnlyKey().name};
    return keys.contains(key);
}

}  // namespace

// The base takes ownership of the controller; the buttons and the two overlay views are children
// of the pane, so Qt deletes them with it.
LNEditorViewController::LNEditorViewController(QWidget *parent)
    : LNBaseEditorViewController(new LNEditorOutlineViewController, parent)
    , m_arrowButton(new KSDesignSupportedButton(this))
    , m_syncControl(new LNSyncControl(this))
    , m_newsButton(new KSDesignSupportedButton(this))
    , m_openingView(new LNOpeningView(this))
    , m_unreadableView(new LNUnreadableView(this))
{
    ensureEditorPaneImagesLoaded();
    setObjectName(QStringLiteral("editorViewController"));
    setAutoFillBackground(true);

    LNEditorOutlineViewController *controller = editorOutlineViewController();
    controller->setDelegate(this);
    controller->setDataSource(this);
    // The search finds its results in steps and off the main thread, so that the window answers
    // while a large outline is searched; the first result is selected once they are in.
    LNFileEditorOutlineViewModel *model = editorModel();
    model->setFindsResultsInSteps(true);
    // The signal may come again for the same text; the flag lets the first result be selected
    // once, so that a later report does not move the selection.
    connect(model, &KSOutlineViewModel::searchResultsUpdated, this, [this] {
        if (m_selectsFirstSearchResult)
            selectFirstSearchResult();
    });
    // Likewise the rows of an outline shown: a slice in each turn of the event loop, so that one
    // saved expanded opens without stopping the window. What acts on the rows meanwhile first
    // takes the rest in: the model for changes of the tree, this filter for keys and clicks, and
    // the main menu's items and the toolbar's buttons (Select All must select every row).
    model->setTakesRowsInSteps(true);
    LNEditorOutlineView *outline = editorOutlineView();
    // Keys arrive at the table itself and mouse presses at its viewport, so the filter has to sit
    // on both.
    outline->tableView()->installEventFilter(this);
    outline->tableView()->viewport()->installEventFilter(this);
    connect(&KSCommandDispatcher::instance(), &KSCommandDispatcher::commandsAboutToAct, model,
            &LNFileEditorOutlineViewModel::finishTakingRowsIn);
    outline->setVerticalScroller(LNScroller::verticalScroller());
    outline->setHorizontalScroller(LNScroller::horizontalScroller());
    m_backForwardManager.setDelegate(this);

    m_arrowButton->setObjectName(QStringLiteral("arrowButton"));
    m_arrowButton->setImageName(QStringLiteral("back"));
    m_arrowButton->setAccessibleName(tr("Show/Hide Manager"));
    connect(m_arrowButton, &QAbstractButton::clicked, this, &LNEditorViewController::openHideManager);
    m_syncControl->setObjectName(QStringLiteral("syncControl"));
    m_syncControl->setAccessibleName(tr("Sync"));
    connect(m_syncControl, &QAbstractButton::clicked, this, &LNEditorViewController::syncControlPressed);
    m_newsButton->setObjectName(QStringLiteral("newsButton"));
    m_newsButton->setImageName(QStringLiteral("editor_news"));
    m_newsButton->setAccessibleName(tr("News & Offers"));
    // Stays hidden until setNewsButtonVisible shows it.
    m_newsButton->hide();
    connect(m_newsButton, &QAbstractButton::clicked, this, &LNEditorViewController::newsButtonPressed);

    // Ends the pause that setIgnoreEvents(true) begins: one shot, after which events count again.
    m_restoreEventsTimer.setSingleShot(true);
    m_restoreEventsTimer.setInterval(kIgnoreEventsInterval);
    connect(&m_restoreEventsTimer, &QTimer::timeout, this, [this] { m_ignoreEvents = false; });

    // The callback holds a bare pointer to the pane, which is why the destructor removes the
    // observer.
    KSNotificationCenter::defaultCenter().addObserver(this, ServiceStateChangedNotification,
                                                      [this](const KSNotification &) { updateSyncControl(); });
    // The notification reports later changes; the state at the start has to be fetched here.
    updateSyncControl();
    layoutControls();
    // applyDesignStyle touches the opening view, the notice and the outline, so the pane registers
    // once all of them exist.
    registerDesignItem();
}

LNEditorViewController::~LNEditorViewController()
{
    // The observer and the history's delegate are cut off first, so that nothing deleted below can
    // lead to a call into a pane that is half gone.
    KSNotificationCenter::defaultCenter().removeObserver(static_cast<QObject *>(this));
    m_backForwardManager.setDelegate(nullptr);
    // The bar and the overlay call back into the pane: they go while it is whole.
    delete m_searchView.data();
    delete m_passwordView;
    delete m_savePanel.data();
}

LNEditorOutlineViewController *LNEditorViewController::editorOutlineViewController() const
{
    // The cast is unchecked and holds because the constructor hands the base a controller of
    // exactly this type.
    return static_cast<LNEditorOutlineViewController *>(outlineViewController());
}

LNEditorOutlineView *LNEditorViewController::editorOutlineView() const
{
    // Typed access for the rest of the class; the view belongs to the controller.
    return editorOutlineViewController()->editorView();
}

LNFileEditorOutlineViewModel *LNEditorViewController::editorModel() const
{
    return editorOutlineViewController()->editorModel();
}

LNEditorSearchViewDesignSupported *LNEditorViewController::currentSearchView() const
{
    return m_searchView;
}

QFileDialog *LNEditorViewController::savePanel() const
{
    return m_savePanel;
}

std::shared_ptr<DMDocument> LNEditorViewController::shownDocument() const
{
    // Three things must agree: a document is open, the model's rows are that document's, and it is
    // unlocked. During a reading or behind the PIN overlay the rows are not attached, so the
    // result is null although document() is set.
    const std::shared_ptr<DMDocument> open = document();
    return open && open == editorModel()->ownerDocument() && open->isUnLocked() ? open : nullptr;
}

// ---- opening a document -------------------------------------------------------------------------

void LNEditorViewController::setDocument(const std::shared_ptr<DMDocument> &newDocument)
{
    editorOutlineView()->turnOnTemporaryFreeInterfaceUpdating();
    // Has to come before anything is switched: the outline still holds the old document's rows
    // here, and document() still returns the old one.
    saveDisplayState();
    if (newDocument)
        m_backForwardManager.switchToElementWithID(newDocument->ID());
    // Runs before storeDocument, so a hidePassword called from here still sees the old document.
    // If that one is locked it attaches nothing, and the new document's rows come from
    // attachContent further down.
    updateSecureState(newDocument, newDocument ? newDocument->password() : QString());

    // Only the open document's content is read: the reading of another one stops.
    if (m_opening && m_opening->document() != newDocument)
        stopOpening();
    if (newDocument && !newDocument->isContentLoaded() && !m_opening) {
        // A reading done already (one ahead of the document, at start) has taken the rows in.
        const std::shared_ptr<KSContentReading> reading = KSContentReading::of(newDocument);
        // With no reading, or one that is done, m_opening stays null and the document is attached
        // below, or shown as unreadable if its content is still not loaded.
        if (reading && !reading->isDone()) {
            m_opening = reading;
            // The weak pointer keeps the waiting callback from holding the document alive. The
            // success flag is ignored, because giveRootRow asks the document itself whether its
            // content is loaded.
            m_opening->whenDone(this, [this, opened = std::weak_ptr(newDocument)](bool) {
                if (const std::shared_ptr<DMDocument> document = opened.lock())
                    openingEnded(document);
            });
            m_openingView->setGeometry(outlineViewFrame());
            m_openingView->start(m_opening, newDocument->title());
        }
    }
    // While a reading runs the root is left alone; openingEnded calls giveRootRow when it is over.
    if (newDocument && !m_opening)
        giveRootRow(newDocument);

    // Must precede attachContent: the unreadable notice and the answers given to the controller
    // (font size, check boxes, hidden rows) are all taken from document().
    storeDocument(newDocument);
    // A locked document's rows stay out of the outline until the PIN has been entered.
    attachContent(newDocument && newDocument->isUnLocked() && !m_opening ? newDocument : nullptr);
    DMSettingsForDevice::setOpenedDocumentID(newDocument ? newDocument->ID() : QString());
    updateTitle();
    if (m_tbDelegate)
        m_tbDelegate->editorPaneDocumentDidChange(newDocument);
}

void LNEditorViewController::openingEnded(const std::shared_ptr<DMDocument> &opened)
{
    // A report that comes after stopOpening, or for a document other than the one being read, is
    // dropped.
    if (!m_opening || m_opening->document() != opened)
        return;
    // Clears m_opening before the rows are attached; updateUnreadableNotice would otherwise take
    // the reading as still running and keep the notice hidden.
    stopOpening();
    giveRootRow(opened);
    if (document() != opened)
        return;
    editorOutlineView()->turnOnTemporaryFreeInterfaceUpdating();
    // A document still behind its PIN gets no rows here. hidePassword attaches them later, which
    // it can do because m_opening is null by then.
    attachContent(opened->isUnLocked() ? opened : nullptr);
    if (m_tbDelegate)
        m_tbDelegate->editorPaneDocumentDidChange(opened);
}

// Gives a loaded document that has no tree an empty root, so that rows can be added to it. An
// unread one keeps a null context, at which attachContent stops.
void LNEditorViewController::giveRootRow(const std::shared_ptr<DMDocument> &opened)
{
    if (!opened->isContentLoaded()) {
        // No root of its own: a row typed now could otherwise be saved over the unread file.
        KSLog::log(QStringLiteral("ERROR::Document content could not be loaded, shown without rows: %1")
                       .arg(opened->ID()));
    } else if (!opened->context()) {
        opened->setContext(DMDocumentInnerObject::rootInnerObject());
    }
}

void LNEditorViewController::updateUnreadableNotice()
{
    // The notice needs all four: a document, unlocked, no reading under way, and content that did
    // not load. A locked document therefore shows its PIN overlay without a word about its file.
    const std::shared_ptr<DMDocument> open = document();
    if (open && open->isUnLocked() && !m_opening && !open->isContentLoaded())
        m_unreadableView->showFor(open->title(), open->path());
    else
        m_unreadableView->hide();
}

void LNEditorViewController::stopOpening()
{
    // The view is stopped while the reading it was started with is still held; the reset then lets
    // go of the pane's share in it.
    m_openingView->stop();
    m_opening.reset();
}

void LNEditorViewController::attachContent(const std::shared_ptr<DMDocument> &shown)
{
    // Null detaches: the tree is emptied, the notice is brought up to date and nothing is
    // restored. The same happens to a document without a root.
    LNEditorOutlineViewController *controller = editorOutlineViewController();
    controller->updateEditorControllerSettings();
    editorModel()->setTreeItem(shown ? shown->context() : nullptr);
    updateUnreadableNotice();
    if (!shown || !shown->context())
        return;
    // A copy, unlike the reference in saveDisplayState, since restoring writes nothing back;
    // `selected` refers into it.
    const DMDocumentDisplayAttribute attributes = shown->displayAttribute();
    // The place kept for the document may lie in rows still to be taken in: they come in first.
    LNFileEditorOutlineViewModel *model = editorModel();
    const QStringList &selected = attributes.selectedItemsIDS;
    // If three rows were selected and two are found so far, 2 < 3 brings in the rest. An ID whose
    // row no longer exists has the same effect, at the cost of a slower opening.
    if (model->isTakingRowsIn() && model->indexesArrayWithIDSArray(selected).size() < selected.size())
        model->finishTakingRowsIn();
    controller->setTableScrollOffset(attributes.scrollPosition);
    // The offset is read back to see whether the table could go that far. With 1200 kept and rows
    // for 400 so far, 400 < 1200, so the rest comes in and the offset is set again. Rounding keeps
    // a stored 1200.4 from counting as missed at 1200.
    if (model->isTakingRowsIn() && controller->tableScrollOffset() < qRound(attributes.scrollPosition)) {
        model->finishTakingRowsIn();
        controller->setTableScrollOffset(attributes.scrollPosition);
    }
    // Comes last, when each selected row that still exists has been taken in.
    controller->selectOutlinesWithIDS(selected);
}

bool LNEditorViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends ShortcutOverride ahead of the key press, so a shortcut also finds the rows
    // complete. The event is not consumed here; the base decides on it.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        editorModel()->finishTakingRowsIn();
        break;
    default:
        break;
    }
    return LNBaseEditorViewController::eventFilter(watched, event);
}

void LNEditorViewController::saveDisplayState()
{
    // Only rows that are shown have a state to keep; an overlay or a failed load shows none.
    const std::shared_ptr<DMDocument> shown = shownDocument();
    // Without this check a document still being read or locked would have its kept place
    // overwritten by that of an outline without its rows.
    if (!shown)
        return;
    const LNEditorOutlineViewController *controller = editorOutlineViewController();
    // A reference: the two assignments below write into the document itself. No selection is kept
    // as an empty list, which also clears an older one.
    DMDocumentDisplayAttribute &attributes = shown->displayAttribute();
    attributes.scrollPosition = controller->tableScrollOffset();
    attributes.selectedItemsIDS = controller->selectedOutlinesIDS().value_or(QStringList());
}

// ---- title and document settings ----------------------------------------------------------------

void LNEditorViewController::updateTitle()
{
    const std::shared_ptr<DMDocument> open = document();
    if (QWidget *topLevel = window())
        topLevel->setWindowTitle(open ? stringOrEmpty(open->title()) : BundleAppParameters::appName());
    // The notice shows the document's title too, so a renamed document needs it filled in again.
    updateUnreadableNotice();
}

void LNEditorViewController::updateDocumentValue(const QString &key)
{
    // The document's other values (its date, its size, its link to a note) change nothing on
    // screen: every edit moves the date, and must not reload every row for it.
    if (!changesShownRows(key))
        return;
    // The settings go to the controller before the reload, so that the rows are built again with
    // the new values.
    LNEditorOutlineViewController *controller = editorOutlineViewController();
    controller->updateEditorControllerSettings();
    editorOutlineView()->prepareForReloadData();
    controller->reloadData();
    // Another font size can change the height of the rows above the selected one and push it out
    // of view.
    if (key == QLatin1String("fontSize"))
        editorOutlineView()->scrollSelectedRowToVisibleRect();
}

void LNEditorViewController::setCheckBoxHidden(bool hidden)
{
    // The document stores the opposite sense: hidden true becomes showCheckBox false. Without a
    // document nothing happens.
    if (const std::shared_ptr<DMDocument> open = document()) {
        open->setShowCheckBox(!hidden);
        editorOutlineViewController()->reloadData();
    }
}

void LNEditorViewController::setNumerationStyle(qint64 style)
{
    if (const std::shared_ptr<DMDocument> open = document())
        open->setNumerationStyle(style);
}

qint64 LNEditorViewController::numerationStyle() const
{
    const std::shared_ptr<DMDocument> open = document();
    // Gives 0 without a document, which callers cannot tell from a stored style of 0.
    return open ? open->numerationStyle() : 0;
}

// ---- PIN overlay --------------------------------------------------------------------------------

void LNEditorViewController::updateSecureState(const std::shared_ptr<DMDocument> &locked,
                                               const QString &password)
{
    Q_UNUSED(password)  // The overlay compares with the document's PIN as stored.
    if (locked && locked->isSecure() && !locked->isUnLocked()) {
        LNEnterPasswordView *overlay = passwordView();
        // Covers the whole pane, bottom strip included, and is raised above siblings such as an
        // open search bar.
        overlay->setGeometry(rect());
        overlay->show();
        overlay->raise();
        // Hidden and disabled, the outline can neither take the focus nor be reached otherwise.
        QWidget *outline = editorOutlineViewController()->mainView();
        outline->hide();
        outline->setEnabled(false);
        // The overlay keeps this callback until the PIN check ends; the guarded pointer turns the
        // call into nothing if the pane is gone by then.
        const QPointer<LNEditorViewController> self(this);
        overlay->setDocumentAndCompletion(locked, [self](bool) {
            if (self)
                self->hidePassword();
        });
    } else if (m_passwordView) {
        // The new document needs no PIN, or there is none: an overlay left from the previous
        // document goes.
        hidePassword();
    }
}

LNEnterPasswordView *LNEditorViewController::passwordView()
{
    // Made on demand. Going from one locked document straight to another reuses the overlay, which
    // is then given the new document; after hidePassword a new one is made.
    if (!m_passwordView) {
        m_passwordView = new LNEnterPasswordView(this);
        m_passwordView->setObjectName(QStringLiteral("passwordView"));
        m_passwordView->setGeometry(rect());
    }
    return m_passwordView;
}

void LNEditorViewController::hidePassword()
{
    if (m_passwordView) {
        // The overlay may be the caller (its PIN check ends here): it goes once that has returned.
        const bool hadFocus = m_passwordView->isAncestorOf(QApplication::focusWidget());
        // Hidden at once, because deleteLater leaves the widget alive until control is back in the
        // event loop.
        m_passwordView->hide();
        m_passwordView->deleteLater();
        // Cleared right away, as layoutControls, typeIntoPasswordControl and passwordView take a
        // set pointer to mean that the overlay is in use.
        m_passwordView = nullptr;
        QWidget *outline = editorOutlineViewController()->mainView();
        // Has to happen before makeFirstResponder below: a disabled or hidden widget cannot take
        // the focus.
        outline->setEnabled(true);
        outline->show();
        // The document just unlocked: its rows come in now, or once they are read.
        const std::shared_ptr<DMDocument> open = document();
        // Attaches only what is missing: the document is unlocked, the model holds another tree or
        // none, and no reading runs. During a reading openingEnded does it instead.
        if (open && open->isUnLocked() && editorModel()->ownerDocument() != open && !m_opening)
            attachContent(open);
        if (hadFocus)
            makeFirstResponder();
    }
    // The pause begins on each call, even if no overlay was there to remove.
    setIgnoreEvents(true);
}

void LNEditorViewController::setIgnoreEvents(bool ignore)
{
    // Starting a running timer begins its interval anew, so a second true halfway through lasts a
    // full interval from that second call. False ends the pause at once.
    m_ignoreEvents = ignore;
    if (ignore)
        m_restoreEventsTimer.start();
    else
        m_restoreEventsTimer.stop();
}

bool LNEditorViewController::typeIntoPasswordControl(QKeyEvent *event)
{
    // False without an overlay or an event; otherwise the overlay says whether it took the key.
    return m_passwordView && event && m_passwordView->insertEvent(event);
}

// ---- search -------------------------------------------------------------------------------------

bool LNEditorViewController::isSearching() const
{
    // An open bar counts even while its text is empty, whereas the outline's own isSearching, set
    // in searchViewSearchStringChanged, needs some text.
    return m_searchView || LNBaseEditorViewController::isSearching();
}

void LNEditorViewController::startSearch()
{
    if (m_searchView) {
        LNEditorSearchViewDesignSupported *bar = m_searchView;
        m_searchView = nullptr;
        bar->hide();
        bar->deleteLater();
        layoutOutlineView();
        editorModel()->cancelPreparedSearch();
        return;
    }
    // No bar is open at this point, so this makes a new one and sets m_searchView. The layout has
    // to follow, as outlineViewFrame leaves room at the top once that pointer is set.
    LNEditorSearchViewDesignSupported *bar = searchView();
    bar->show();
    layoutOutlineView();
    bar->searchBar()->startSearching();
    // The search's rows are walked while the user types its text, and the text compared with them:
    // its report then takes what is ready.
    editorModel()->prepareSearch();
}

LNEditorSearchViewDesignSupported *LNEditorViewController::searchView()
{
    if (!m_searchView) {
        m_searchView = new LNEditorSearchViewDesignSupported(this);
        m_searchView->setObjectName(QStringLiteral("searchView"));
        m_searchView->setGeometry(0, 0, width(), kSearchBarHeight);
        m_searchView->setDelegate(this);
    }
    return m_searchView;
}

void LNEditorViewController::searchViewSearchStringChanged(LNSearchView *searchView, const QString &text)
{
    // Only the open bar filters: one that was closed may still report the text typed last.
    if (!m_searchView || searchView != m_searchView->searchBar())
        return;
    // The outline gets the text to mark matches and the model gets it to choose the rows; both
    // need the same one. An emptied field ends the search while the bar stays open.
    LNEditorOutlineView *outline = editorOutlineView();
    outline->setIsSearching(!text.isEmpty());
    outline->setFilteredString(text);
    editorModel()->setFilteredString(text);
    // A newer text that leaves the rows as they were marks its matches in the rows in view.
    outline->repaintRows();
    // Set before the call below: results that are ready are selected now, and for later ones the
    // flag stays up until searchResultsUpdated arrives.
    m_selectsFirstSearchResult = true;
    selectFirstSearchResult();
    // With the text cleared all the filtered rows are back, and the selected one may have moved
    // out of view.
    if (!outline->isSearching())
        outline->scrollSelectedRowToVisibleRect();
}

// Only prepares: the filter and the selection are left to searchViewSearchStringChanged.
void LNEditorViewController::searchViewSearchStringEdited(LNSearchView *searchView)
{
    // Again after a search ended, or after a change of the tree let the rows walked go; the text
    // is compared with them meanwhile.
    if (m_searchView && searchView == m_searchView->searchBar())
        editorModel()->prepareSearch(searchView->textField()->text());
}

void LNEditorViewController::selectFirstSearchResult()
{
    // Until the results are in the selection stays; the search's first one is selected once.
    if (editorModel()->isFindingResults())
        return;
    // Lowered before selecting, so that further reports of the same search leave the user's
    // selection alone.
    m_selectsFirstSearchResult = false;
    editorOutlineViewController()->selectFirstSearchingResult();
}

bool LNEditorViewController::searchViewShouldMoveForward(LNSearchView *)
{
    // The keys of the field move among rows that must all be there.
    editorModel()->finishTakingRowsIn();
    // The user now picks the row; results that come in later must not pull the selection back to
    // the first one.
    m_selectsFirstSearchResult = false;
    editorOutlineView()->selectNextRow();
    return true;
}

bool LNEditorViewController::searchViewShouldMoveBack(LNSearchView *)
{
    // The same two steps as in moving forward, for the same reasons.
    editorModel()->finishTakingRowsIn();
    m_selectsFirstSearchResult = false;
    editorOutlineView()->selectPreviousRow();
    return true;
}

void LNEditorViewController::editorSearchViewDidHide(LNEditorSearchView *searchView)
{
    // A bar already replaced by another one has nothing left to close.
    if (searchView != m_searchView.data())
        return;
    // Cleared before the layout: outlineViewFrame then starts at 0 again and the outline takes
    // over the bar's space.
    m_searchView = nullptr;
    m_selectsFirstSearchResult = false;
    layoutOutlineView();
    LNEditorOutlineView *outline = editorOutlineView();
    // Undone in the outline and in the model alike; one left alone would go on marking matches or
    // hiding rows.
    outline->setIsSearching(false);
    outline->setFilteredString(QString());
    editorModel()->setFilteredString(QString());
    editorModel()->cancelPreparedSearch();
    // The focus was in the bar's field, so it is handed back to the table.
    makeFirstResponder();
}

bool LNEditorViewController::isNoteEditing() const
{
    return editorOutlineView()->isNotesEditing();
}

bool LNEditorViewController::isSomeFieldEditing() const
{
    return LNBaseEditorViewController::isSomeFieldEditing() || isNoteEditing();
}

bool LNEditorViewController::doesSelectedItemHasNote() const
{
    const auto row = std::dynamic_pointer_cast<DMDocumentInnerObject>(editorModel()->_currentSelectedItem());
    // Also true when no document row is current, so true is no proof that there is a row with a
    // note.
    return !row || !row->notes().isEmpty();
}

// ---- sync, manager and news buttons -------------------------------------------------------------

void LNEditorViewController::updateSyncControl()
{
    m_syncControl->setVisible(KSSyncManager::instance().isSyncAvailable());
}

void LNEditorViewController::syncControlPressed()
{
    KSSyncManager::syncWithConnectionChecking();
}

void LNEditorViewController::setAnimateLoader(bool animate)
{
    // Passes on changes only; repeated calls with the same value do not reach the control.
    if (animate == m_animateLoader)
        return;
    m_animateLoader = animate;
    m_syncControl->setSyncing(animate);
}

void LNEditorViewController::setSyncControlToolTip(const QString &text)
{
    m_syncControl->setToolTip(text);
}

void LNEditorViewController::setShowHideOutlineManagerToolTip(const QString &text)
{
    m_arrowButton->setToolTip(text);
}

void LNEditorViewController::openHideManager()
{
    // The pane only asks. Its arrow changes when updateManagerButton is told whether the manager
    // is shown.
    if (LNEditorViewControllerDelegate *paneDelegate = delegate())
        paneDelegate->editorViewController_showHideManager(this);
}

void LNEditorViewController::updateManagerButton(bool managerShown)
{
    m_arrowButton->setImageName(managerShown ? QStringLiteral("back") : QStringLiteral("back1"));
}

void LNEditorViewController::setNewsButtonVisible(bool visible)
{
    m_newsButton->setVisible(visible);
}

// ---- history ------------------------------------------------------------------------------------

void LNEditorViewController::back()
{
    m_backForwardManager.back();
}

void LNEditorViewController::forward()
{
    m_backForwardManager.forward();
}

bool LNEditorViewController::canBack() const
{
    return m_backForwardManager.canBack();
}

bool LNEditorViewController::canForward() const
{
    return m_backForwardManager.canForward();
}

void LNEditorViewController::pruneBackForwardHistory()
{
    m_backForwardManager.updateAfterPotentialDeletion();
}

void LNEditorViewController::openDocumentWithID(const QString &id)
{
    // A proposal, not a switch: the pane goes on showing its document until setDocument is called.
    if (LNEditorViewControllerDataSource *source = dataSource())
        source->editorPaneProposesDocument(this, id);
}

void LNEditorViewController::historySwitchedTo(LNBackForwardManager *, const QString &id)
{
    openDocumentWithID(id);
}

bool LNEditorViewController::historyElementExists(LNBackForwardManager *, const QString &id)
{
    // With no m_tbDelegate every ID is reported as gone, so the delegate has to be set before the
    // history is used or pruned.
    return m_tbDelegate && m_tbDelegate->editorHasDocument(this, id);
}

// ---- export and print ---------------------------------------------------------------------------

void LNEditorViewController::saveWithType(LNSaveType type)
{
    // Asks the user for a place and a type; with a type and a URL at hand, saveFileWithUrlSaveType
    // is the call to use.
    if (type == LNSaveTypeUserSelected)
        saveWithUserSelectedType();
}

void LNEditorViewController::saveWithUserSelectedType()
{
    const std::shared_ptr<DMDocument> shown = shownDocument();
    // One panel at a time: the pointer is guarded and turns null when the panel, set to delete
    // itself on closing, is gone.
    if (!shown || m_savePanel)
        return;
    auto *panel = new LNSavePanel(this, tr("Export"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->accessory()->setDelegate(this);
    // The user's documents folder, or the home folder where there is none (never the folder the
    // program happened to be started in).
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    panel->setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
    panel->selectFile(StringPlus::safeFileName(shown->title()));
    m_savePanel = panel;
    // The panel is the sender, so it still exists while this runs and can be asked for its file
    // and type.
    connect(panel, &QFileDialog::accepted, this, [this, panel] {
        const QStringList files = panel->selectedFiles();
        if (!files.isEmpty())
            saveFileWithUrlSaveType(QUrl::fromLocalFile(files.first()), panel->saveType());
    });
    // show() returns at once, and the saving happens in the handler above. The document is
    // therefore looked up again in saveFileWithUrlSaveType rather than captured here.
    panel->setWindowModality(Qt::ApplicationModal);
    panel->show();
}

void LNEditorViewController::saveFileWithUrlSaveType(const QUrl &url, LNSaveType type,
                                                     std::function<void(bool written)> done)
{
    // Without rows on show `done` hears false before this returns. Otherwise it is moved to the
    // exporter, so it must not be used after that call.
    const std::shared_ptr<DMDocument> shown = shownDocument();
    if (!shown) {
        if (done)
            done(false);
        return;
    }
    // The copy of the document file takes the file as the store wrote it last.
    if (type == LNSaveTypeDocument && delegate())
        delegate()->editorPaneWillCopy(this, shown);
    LNFileEditorOutlineViewModelExport::saveFileWithUrlSaveType(*editorModel(), url, type, m_scheduler,
                                                                std::move(done));
}

void LNEditorViewController::saveTypeChanged(LNSavePanelView *, LNSaveType type)
{
    // The accessory's report is applied to the panel that is open; after it has closed there is
    // nothing to change.
    if (m_savePanel)
        LNSavePanelView::applySaveType(*m_savePanel, type);
}

void LNEditorViewController::printDocument()
{
    if (shownDocument())
        LNFileEditorOutlineViewModelExport::printDocument(*editorModel(), window());
}

// ---- plain forwards -----------------------------------------------------------------------------

bool LNEditorViewController::addItem()
{
    return editorOutlineViewController()->addItem();
}

bool LNEditorViewController::addInnerItem()
{
    return editorOutlineViewController()->addInnerItem();
}

void LNEditorViewController::addNoteForSelectedItem()
{
    editorOutlineViewController()->addNotesForSelectedItem();
}

void LNEditorViewController::editNote()
{
    // The same controller call as for adding a note: one entry serves a row with a note and one
    // without.
    editorOutlineViewController()->addNotesForSelectedItem();
}

void LNEditorViewController::setSelectionFontColor(qint64 color)
{
    editorOutlineViewController()->setFontColor(color);
}

void LNEditorViewController::setSelectionFontStyle(quint64 style)
{
    editorOutlineViewController()->setFontStyle(style);
}

void LNEditorViewController::clearFontStyle()
{
    editorOutlineViewController()->clearFontStyle();
}

void LNEditorViewController::undoSelectionFontStyle(quint64 style)
{
    editorOutlineViewController()->undoFontStyle(style);
}

qint64 LNEditorViewController::colorOfSelectedItems() const
{
    return editorOutlineViewController()->colorOfSelectedItems();
}

quint64 LNEditorViewController::fontStyleOfSelectedItems() const
{
    return editorOutlineViewController()->fontStyleOfSelectedItems();
}

bool LNEditorViewController::canClearStyle() const
{
    return editorOutlineViewController()->canClearStyle();
}

void LNEditorViewController::shareMainMenuItemSelector(QAction *item)
{
    editorOutlineViewController()->shareMainMenuItemSelector(item);
}

void LNEditorViewController::pasteItemsArray(const KSTreeItemList &items)
{
    editorOutlineViewController()->pasteItemsArray(items);
}

bool LNEditorViewController::splitRow()
{
    return editorOutlineViewController()->splitRow();
}

void LNEditorViewController::goToNewLine()
{
    editorOutlineViewController()->goToNewLine();
}

void LNEditorViewController::extractToNewOutlineSelected()
{
    editorOutlineViewController()->extractToNewOutlineSelected();
}

// ---- design style -------------------------------------------------------------------------------

void LNEditorViewController::applyDesignStyle(KSDesignStyle style)
{
    m_openingView->applyDesignStyle(style);
    m_unreadableView->applyDesignStyle(style);
    // One colour for the table and for the pane around it, so that the bottom strip matches the
    // rows.
    const QColor color = LNEditorRowView::groundColor(style);
    LNEditorOutlineView *outline = editorOutlineView();
    outline->setTableViewBackgroundColor(color);
    // The window colour is painted because the constructor turned on autoFillBackground.
    QPalette background = palette();
    background.setColor(QPalette::Window, color);
    setPalette(background);
    // Rows already built keep their old look until they are made again.
    outline->prepareForReloadData();
    outline->reloadData();
}

// ---- the outline controller's data source -------------------------------------------------------

bool LNEditorViewController::editorShowsCheckBoxes()
{
    const std::shared_ptr<DMDocument> open = document();
    return open && open->showCheckBox();
}

qint32 LNEditorViewController::editorOutlineViewControllerFontSize()
{
    const std::shared_ptr<DMDocument> open = document();
    // Without a document the size is 0, which stands for none.
    return open ? qint32(open->fontSize()) : 0;
}

bool LNEditorViewController::editorRowHeightFitsText()
{
    const std::shared_ptr<DMDocument> open = document();
    return open && open->resizableLineForTextSize();
}

bool LNEditorViewController::editorShowsNotesOfSelectedRowOnly()
{
    const std::shared_ptr<DMDocument> open = document();
    return open && open->showNotesOnlyForSelectedRow();
}

bool LNEditorViewController::isOutlineControllerLocked(KSOutlineViewController *)
{
    // Locked covers more than a PIN: it also holds with no document, during a reading and for
    // content without rows.
    return !shownDocument();
}

// ---- the outline controller's delegate ----------------------------------------------------------

void LNEditorViewController::editorCreateOutline(
    LNEditorOutlineViewControllerBase *, const KSTreeItemList &items)
{
    if (LNEditorViewControllerDelegate *paneDelegate = delegate())
        paneDelegate->editorPaneCreateOutline(this, items);
}

std::optional<bool> LNEditorViewController::fileEditorShouldHideChecked(LNEditorOutlineViewControllerBase *)
{
    const std::shared_ptr<DMDocument> open = document();
    // The optional always carries a value; without a document it is false, so nothing is hidden.
    return open && open->hideCheckedElements();
}

std::optional<bool> LNEditorViewController::fileEditorShouldHideUnchecked(LNEditorOutlineViewControllerBase *)
{
    const std::shared_ptr<DMDocument> open = document();
    return open && open->hideUncheckedElements();
}

void LNEditorViewController::editorNeedsToolBarUpdate()
{
    if (m_tbDelegate)
        m_tbDelegate->editorNeedsToolBarUpdate();
}

// ---- layout -------------------------------------------------------------------------------------

QRect LNEditorViewController::outlineViewFrame() const
{
    // The height is cut at 0: in a pane lower than the strip and the bar together the subtraction
    // would turn negative.
    const int top = m_searchView ? kSearchBarHeight : 0;
    return QRect(0, top, width(), qMax(0, height() - kBottomStripHeight - top));
}

void LNEditorViewController::resizeEvent(QResizeEvent *event)
{
    // The base places the outline view first; the controls of this class then follow the new size.
    LNBaseEditorViewController::resizeEvent(event);
    layoutControls();
}

void LNEditorViewController::layoutControls()
{
    // Both views cover just the outline's area, so the buttons below and an open search bar stay
    // in reach.
    m_openingView->setGeometry(outlineViewFrame());
    m_unreadableView->setGeometry(outlineViewFrame());
    if (m_searchView)
        m_searchView->setGeometry(0, 0, width(), kSearchBarHeight);
    if (m_passwordView)
        m_passwordView->setGeometry(rect());
    // Centres the buttons in the strip: were it 30 high, (30 - 20) / 2 = 5 would put them 5 below
    // its top.
    const int y = height() - kBottomStripHeight + (kBottomStripHeight - kButtonSize) / 2;
    m_arrowButton->setGeometry(kButtonMargin, y, kButtonSize, kButtonSize);
    // 8 * 2 + 20 = 36: the arrow takes 8 to 27, and another margin of 8 follows.
    m_syncControl->setGeometry(kButtonMargin * 2 + kButtonSize, y, kButtonSize, kButtonSize);
    // Measured from the right edge: in a pane 400 wide it starts at 400 - 8 - 20 = 372.
    m_newsButton->setGeometry(width() - kButtonMargin - kButtonSize, y, kButtonSize, kButtonSize);
}
