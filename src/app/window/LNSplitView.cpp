/*
 * Lays out the manager pane and the editor pane with a movable divider, and serves as delegate to
 * both, so that an event in one reaches the other through here. The open document is held by the
 * editor pane and read back from it rather than kept twice. The manager's width is stored in the
 * user defaults as a share of the whole, beside a flag for hidden, and both are applied at the
 * first resize that gives a width. Steps that must wait for a pane to settle go through a
 * scheduler and check the open document again when they run.
 */
#include "LNSplitView.h"

#include "LNBuildInformation.h"
#include "LNNewsButtonBinding.h"

#include "app/preferences/LNPreferencesWindowController.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/LintavoBuild.h"
#include "foundation/system/WindowPlacement.h"
#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "editing/folders/LNFileManagerViewModel.h"
#include "model/document/DMDocument.h"
#include "platform/KSNotificationCenter.h"
#include "platform/KSSharingService.h"
#include "platform/KSUserDefaults.h"
#include "services/analytics/KSAnalytics.h"
#include "services/contact/KSDaltrine.h"
#include "shell/import/LNExportManager.h"
#include "store/KSDocumentManager.h"
#include "sync/KSSyncLimits.h"
#include "sync/KSSyncManager.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/LNShortcutsManager.h"
#include "views/kit/MenuItemShortcut.h"
#include "views/kit/ShortcutMenuItem.h"
#include "views/panes/LNEditorViewController.h"
#include "views/panes/LNFileManagerViewController.h"
#include "views/panes/LNManagerViewController.h"

#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDividerAnimationMs = 200;
// On the next turn of the event loop, once the title's edit has ended: the keys typed after its
// Return go to the first row, so it must be there before the next key arrives.
constexpr int kAddFirstRowDelayMs = 0;
// Stands in when no width is stored. Being above 1, it cannot be taken for a share of the window,
// so the constructor replaces it with the default fraction just as it replaces an old width in
// points.
constexpr double kAbsentManagerWidth = 260;
// Names the pending task, so that opening another document can cancel it.
const QString kAddFirstRowKey = u"addFirstRow"_s;

// The divider: one point wide, drawn as a solid fill of the controller's colour. Qt widens the
// grab area of a thin handle over its neighbours and masks the drawing to the handle itself.
class DividerHandle : public QSplitterHandle
{
public:
    // The handle keeps the address of the colour, not a copy: a changed colour shows at the next
    // repaint, and the colour must outlive the handle.
    DividerHandle(Qt::Orientation orientation, QSplitter *parent, const QColor *color)
        : QSplitterHandle(orientation, parent)
        , m_color(color)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(contentsRect(), *m_color);
    }

private:
    const QColor *m_color;  // the controller's dividerLineColor
};

// Exists to have QSplitter make DividerHandles. QSplitter asks for a handle as each pane is added,
// so the colour has to be known from construction.
class DividerSplitter : public QSplitter
{
public:
    DividerSplitter(const QColor *color, QWidget *parent)
        : QSplitter(Qt::Horizontal, parent)
        , m_color(color)
    {
    }

protected:
    QSplitterHandle *createHandle() override { return new DividerHandle(orientation(), this, m_color); }

private:
    const QColor *m_color;
};

// A container that keeps its one pane at its own size, with no minimum of its own: the divider may
// narrow the manager pane to any width down to nothing (a layout would hold it at the pane's
// minimum).
class PaneContainer : public QWidget
{
public:
    // Does not reparent: the pane must already be a child of this container. Its geometry is set
    // at once, because a container that has its final size gets no further resize event.
    void setPane(QWidget *pane)
    {
        m_pane = pane;
        m_pane->setGeometry(rect());
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // A resize can arrive before setPane.
        if (m_pane)
            m_pane->setGeometry(rect());
    }

private:
    QWidget *m_pane = nullptr;  // a child
};

KSUserDefaults &defaults()
{
    return KSUserDefaults::standardUserDefaults();
}

// The manager's share of the split view's width, such as 0.25 for a quarter. Once the constructor
// has replaced values above 1, callers can multiply the result by a width.
double storedManagerFraction()
{
    const QVariant value = defaults().objectForKey(QString::fromLatin1(LNSplitView::kOpenManagerWidthKey));
    return value.isValid() ? value.toDouble() : kAbsentManagerWidth;
}

// Reads the tip from the command's menu item, so that the tip follows the shortcut the item has
// now; empty if the command has no item. With validateFirst the dispatcher validates the item
// before its text is read, for callers that have just changed the state of the manager pane.
QString toolTipOfCommand(LNShortcutType type, bool validateFirst)
{
    ShortcutMenuItem *item = LNShortcutsManager::menuItemForIdentifier(LNShortcutsManager::identifierForType(type));
    if (!item)
        return QString();
    if (validateFirst)
        KSCommandDispatcher::instance().validateMenuItem(item);
    return MenuItemShortcut::toolTipText(item);
}

// The open panel starts in the user's documents folder, or home where there is none; later it
// stays where the user last looked.
QString openPanelStartFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt can name a documents folder that does not exist, hence the check on the disk as well as
    // for an empty path.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// A display name shown in a menu item's title, with "&" kept as a character.
QString menuTitle(const QString &format)
{
    // A copy, because replace() changes the string in place. A name "Pen & Ink" gives "About Pen
    // && Ink", which the menu shows with one "&" and no mnemonic.
    QString name = BundleAppParameters::displayName();
    return format.arg(name.replace(u'&', u"&&"_s));
}

}  // namespace

// Builds the view in an order that later steps rely on: splitter and containers, then the panes
// inside them, then the commands, then the tips. The stored width and hidden flag are not applied
// here, since a share of the width means nothing until the view has one.
LNSplitView::LNSplitView(KSDocumentManager *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_dividerLineColor(0xDD, 0xDD, 0xDD)
    , m_dividerAnimation(new QVariantAnimation(this))
{
    setMinimumWidth(kMinimumWidth);
    m_splitter = new DividerSplitter(&m_dividerLineColor, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    m_leftView = new PaneContainer;
    m_rightView = new PaneContainer;
    m_splitter->addWidget(m_leftView);
    m_splitter->addWidget(m_rightView);
    m_splitter->setHandleWidth(1);
    // The manager may be dragged shut; the editor may not.
    m_splitter->setCollapsible(0, true);
    m_splitter->setCollapsible(1, false);
    // Width gained or lost in a resize goes to the editor at first; resizeEvent then restores the
    // manager's share if that pane is open.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // QSplitter emits this for a dragged handle but not for setSizes, so the animation and window
    // resizes do not overwrite the share the user chose.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { userDidChangeManagerSize(); });

    m_dividerAnimation->setDuration(kDividerAnimationMs);
    m_dividerAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_dividerAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setDividerPosition(value.toInt()); });

    // A fresh installation (or a width stored in points by an older version) starts at 0.2.
    if (storedManagerFraction() > 1) {
        defaults().setDouble(kDefaultManagerFraction, QString::fromLatin1(kOpenManagerWidthKey));
        defaults().synchronize();
    }

    // The panes come before anything that talks to them: updateToolTips writes to the editor pane,
    // and focusChanged marks both panes active or inactive. configureMultipleMenus in turn needs
    // the commands object that configureToolBarItems creates.
    buildPanes();
    configureToolBarItems();
    configureMultipleMenus();
    connect(qApp, &QApplication::focusChanged, this, &LNSplitView::focusChanged);

    updateToolTips();
    KSSyncManager::instance().addDelegate(this);
    // The tips contain shortcuts, so they are rebuilt when the shortcuts are loaded or changed.
    for (const char *name : {LNShortcutsManagerShortcutsDidChangeNotification,
                             LNShortcutsManagerShortcutsDidLoadNotification})
        KSNotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(name),
                                                          [this](const KSNotification &) { updateToolTips(); });
    // The stored state is applied once the split view has a width (resizeEvent).
}

// The panes are child widgets, which QWidget's destructor deletes after this body has run. Calls
// they make while going away would reach a half-destroyed object, so the links back to this view
// are cut here, while both sides still exist.
LNSplitView::~LNSplitView()
{
    KSSyncManager::instance().removeDelegate(this);
    KSNotificationCenter::defaultCenter().removeObserver(static_cast<QObject *>(this));
    // Deleting child widgets can move the focus, and focusChanged would then use the panes.
    disconnect(qApp, &QApplication::focusChanged, this, &LNSplitView::focusChanged);
    m_dividerAnimation->stop();
    // The panel is a child of the top-level window rather than of this view, so it is deleted
    // explicitly.
    if (m_openPanel)
        delete m_openPanel;
    // Waiting tasks hold a plain pointer to this view.
    m_scheduler.cancelAll();
    m_managerViewController->setSyncDelegate(nullptr);
    m_managerViewController->setDelegate(nullptr);
    m_managerViewController->setDataSource(nullptr);
    m_managerViewController->setCallBack(nullptr);
    m_managerViewController->setTb_delegate(nullptr);
    m_editorViewController->setDelegate(nullptr);
    m_editorViewController->setDataSource(nullptr);
    m_editorViewController->setCallBack(nullptr);
    m_editorViewController->setTbDelegate(nullptr);
}

// ---- parts ---------------------------------------------------------------------------------------

void LNSplitView::buildPanes()
{
    // The containers are held as plain QWidgets; the cast is valid because the constructor makes
    // both of them as PaneContainer.
    auto fill = [](QWidget *container, QWidget *pane) { static_cast<PaneContainer *>(container)->setPane(pane); };

    // The manager pane is made first, because the editor's model is connected to the manager's
    // list at the end of this method.
    m_managerViewController = new LNManagerViewController(m_store, m_leftView);
    m_managerViewController->setSyncDelegate(this);
    fill(m_leftView, m_managerViewController);
    m_managerViewController->setDelegate(this);
    m_managerViewController->setDataSource(this);
    m_managerViewController->setCallBack(this);
    m_managerViewController->setTb_delegate(this);

    m_editorViewController = new LNEditorViewController(m_rightView);
    fill(m_rightView, m_editorViewController);
    m_editorViewController->setDelegate(this);
    m_editorViewController->setDataSource(this);
    m_editorViewController->setCallBack(this);
    m_editorViewController->setTbDelegate(this);
    // No pointer is kept: the pane is its QObject parent and deletes it.
    new LNNewsButtonBinding(m_editorViewController);
    // Needs both panes, so it stays last.
    m_editorViewController->editorModel()->followDocumentsList(
        *m_managerViewController->fileManagerController()->model());
}

QFileDialog *LNSplitView::openPanel() const
{
    return m_openPanel;
}

void LNSplitView::setDividerLineColor(const QColor &color)
{
    // The handles read this member through their pointer, so a repaint is enough to show the new
    // colour.
    m_dividerLineColor = color;
    for (int i = 0; i < m_splitter->count(); ++i)
        m_splitter->handle(i)->update();
}

// Wires the main menu's actions to the view; an action that is null is skipped. Each call adds new
// connections, so call it once for a given set of actions: after a second call one click would act
// twice.
void LNSplitView::setMainMenuItems(const MainMenuItems &items)
{
    m_mainMenuItems = items;
    if (items.sendByEmail) {
        auto *menu = new QMenu(this);
        for (const std::shared_ptr<KSSharingService> &service : KSSharingService::sharingServices()) {
            QAction *item = menu->addAction(service->title());
            // The panes receive just the action that was chosen, so it carries its service. The
            // shared pointer in its data keeps that service alive as long as the action.
            item->setData(QVariant::fromValue(service));
            connect(item, &QAction::triggered, this, [this, item] { routeShareItem(item); });
        }
        // QAction does not take ownership of a menu; this view, as the menu's parent, deletes it.
        items.sendByEmail->setMenu(menu);
    }
    // Product names in these titles are not translated.
    if (items.about) {
        items.about->setText(menuTitle(u"About %1"_s));
        connect(items.about, &QAction::triggered, this, &LNSplitView::aboutButtonPressed);
    }
    if (items.quit)
        items.quit->setText(menuTitle(u"Quit %1"_s));
    // window() is looked up at the click, so it is right even if the view is placed in its window
    // after this call.
    if (items.minimize)
        connect(items.minimize, &QAction::triggered, this, [this] { window()->showMinimized(); });
    if (items.help) {
        items.help->setText(menuTitle(u"%1 Help"_s));
        // Without a help page the item would open nothing.
        const QUrl help = KSDaltrine::helpURL();
        items.help->setVisible(help.isValid());
        connect(items.help, &QAction::triggered, this, [help] { openURLInWorkspace(help); });
    }
}

// The pane is worked out from the focus at the moment of the click, not taken from the stored
// responder state.
void LNSplitView::routeShareItem(QAction *item)
{
    // A share choice goes to the pane with the focus, which shares its document.
    switch (firstResponderView()) {
    case LNResponderStateManager:
        m_managerViewController->shareMainMenuItemSelector(item);
        break;
    case LNResponderStateEditor:
        m_editorViewController->shareMainMenuItemSelector(item);
        break;
    case LNResponderStateNone:
        shareMainMenuItemSelector(item);
        break;
    }
}

// Reached when neither pane holds the focus: there is no document to pick, so the choice does
// nothing.
void LNSplitView::shareMainMenuItemSelector(QAction *)
{
}

// ---- state ---------------------------------------------------------------------------------------

LNResponderState LNSplitView::firstResponderView() const
{
    const QWidget *root = window();
    // The window's own focus widget is used rather than the application's, because a window
    // remembers it while inactive or while a popup has the keyboard.
    const QWidget *focus = KSCommandDispatcher::focusForCommands(root->focusWidget());
    // Climbs from the focused widget to the container that holds it. No focus, or a focus outside
    // both containers, ends the walk and gives LNResponderStateNone.
    for (const QWidget *view = focus; view && view != root; view = view->parentWidget()) {
        if (view == m_leftView)
            return LNResponderStateManager;
        if (view == m_rightView)
            return LNResponderStateEditor;
    }
    return LNResponderStateNone;
}

void LNSplitView::focusChanged(QWidget *, QWidget *now)
{
    // Losing activation (no focus widget) or a popup or another window taking the focus leaves
    // the window's own first responder, and so the state, as it is.
    if (!now || now->window() != window())
        return;
    setResponderState(firstResponderView());
}

// At most one pane is active afterwards; LNResponderStateNone makes both inactive.
void LNSplitView::setResponderState(LNResponderState state)
{
    m_responderState = state;
    m_managerViewController->setIsActive(state == LNResponderStateManager);
    m_editorViewController->setIsActive(state == LNResponderStateEditor);
}

// Null when nothing is open. This is the editor's document, which need not be the row selected in
// the manager.
std::shared_ptr<DMDocument> LNSplitView::selectedDocument() const
{
    return m_editorViewController->document();
}

// False with no document. A document without a password counts as unlocked, whatever its lock flag
// says.
bool LNSplitView::isUnlockedDocumentOpen() const
{
    const std::shared_ptr<DMDocument> document = selectedDocument();
    return document && (document->password().isEmpty() || document->isUnLocked());
}

// ---- the manager pane's width --------------------------------------------------------------------

int LNSplitView::managerWidth() const
{
    return m_splitter->sizes().value(0);
}

bool LNSplitView::isManagerHidden() const
{
    // Hidden is judged by the present width, not by a flag, so a pane dragged nearly shut counts
    // too. During an animation the answer can change from one step to the next.
    return managerWidth() < kManagerHiddenWidth;
}

int LNSplitView::openManagerPosition() const
{
    // With a share of 0.2 and a width of 1000 the divider opens at 200.
    return qRound(storedManagerFraction() * m_splitter->width());
}

int LNSplitView::dividerAnimationTarget() const
{
    // -1 means that nothing is moving; it cannot be 0, which is the target of a pane being hidden.
    return m_dividerAnimation->state() == QAbstractAnimation::Running ? m_dividerAnimation->endValue().toInt() : -1;
}

void LNSplitView::setDividerPosition(int position)
{
    // Both panes share what the handle leaves. At a width of 901 with a handle of 1, position 200
    // asks for 200 and 700.
    const int available = m_splitter->width() - m_splitter->handleWidth();
    // With no width yet, available is negative; std::max keeps the upper bound from falling below
    // the lower one, which std::clamp requires.
    position = std::clamp(position, 0, std::max(0, available));
    m_splitter->setSizes({position, available - position});
}

void LNSplitView::moveDividerAnimated(int position)
{
    m_dividerAnimation->stop();
    // Starts from the width of the moment, so a move that is reversed halfway turns back without a
    // jump.
    m_dividerAnimation->setStartValue(managerWidth());
    m_dividerAnimation->setEndValue(position);
    m_dividerAnimation->start();
}

// Needs a width, since the open position is a share of it; resizeEvent calls it once for that
// reason.
void LNSplitView::applyStoredState()
{
    const bool hidden = defaults().boolForKey(QString::fromLatin1(kManagerHiddenStateKey));
    moveDividerAnimated(hidden ? 0 : openManagerPosition());
    m_editorViewController->updateManagerButton(!hidden);
}

void LNSplitView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (width() <= 0)
        return;
    // The first resize with a width brings back the stored state and ends there, because setting
    // the divider directly would compete with the animation just started.
    if (m_storedStatePending) {
        m_storedStatePending = false;
        applyStoredState();
        return;
    }
    // A resized window keeps the manager pane's share of the width.
    if (m_dividerAnimation->state() != QAbstractAnimation::Running && isManagerViewControllerOpen())
        setDividerPosition(openManagerPosition());
}

void LNSplitView::setIsManagerHidden(bool hidden)
{
    // The width alone cannot tell that nothing is to be done: a pane on its way to 0 may still be
    // wide enough to count as open. A running animation therefore lets the call through, so that a
    // request to show it can turn the divider back.
    if (hidden == isManagerHidden() && dividerAnimationTarget() < 0)
        return;
    moveDividerAnimated(hidden ? 0 : openManagerPosition());
    m_editorViewController->updateManagerButton(!hidden);
    // Without this, typing would go on in a pane that can no longer be seen. With no document open
    // the editor has nothing to type into, and the focus stays.
    if (hidden && firstResponderView() == LNResponderStateManager && selectedDocument())
        m_editorViewController->makeFirstResponder();
    m_editorViewController->setShowHideOutlineManagerToolTip(toolTipOfCommand(LNShortcutTypeShowHideOutlineManager, true));
    // Stores the requested state. The divider has only begun to move, so measuring it here, as
    // storeHiddenState does, could give the old one.
    defaults().setBool(hidden, QString::fromLatin1(kManagerHiddenStateKey));
    defaults().synchronize();
}

void LNSplitView::showHideManager()
{
    // While the divider moves, the pane counts as what it is becoming.
    const int target = dividerAnimationTarget();
    // A second press during a hide sees the target 0 rather than the width reached so far, and so
    // opens the pane again.
    const bool hidden = target >= 0 ? target < kManagerHiddenWidth : isManagerHidden();
    setIsManagerHidden(!hidden);
}

// Runs while the user drags the divider, and records the result as both the share and the hidden
// flag.
void LNSplitView::userDidChangeManagerSize()
{
    const bool open = isManagerViewControllerOpen();
    if (open) {
        storeManagerFraction();
    } else {
        // A pane dragged shut cannot keep the keyboard.
        m_editorViewController->makeFirstResponder();
        // A very small width is not recorded, so the share from before the drag remains, and
        // showing the pane again gives it a useful size.
        if (managerWidth() > kManagerRecordedWidth)
            storeManagerFraction();
    }
    m_editorViewController->updateManagerButton(open);
    m_editorViewController->setShowHideOutlineManagerToolTip(toolTipOfCommand(LNShortcutTypeShowHideOutlineManager, true));
    storeHiddenState();
}

void LNSplitView::storeManagerFraction()
{
    // Guards the division below.
    if (m_splitter->width() <= 0)
        return;
    // The cast keeps the division from being done in integers: 250 of 1000 is stored as 0.25, not
    // 0.
    defaults().setDouble(double(managerWidth()) / m_splitter->width(), QString::fromLatin1(kOpenManagerWidthKey));
    defaults().synchronize();
}

// Measures the divider where it stands, so it suits a drag, not the start of an animation.
void LNSplitView::storeHiddenState()
{
    defaults().setBool(isManagerHidden(), QString::fromLatin1(kManagerHiddenStateKey));
    defaults().synchronize();
}

void LNSplitView::updateToolTips()
{
    m_editorViewController->setShowHideOutlineManagerToolTip(toolTipOfCommand(LNShortcutTypeShowHideOutlineManager, false));
    // The first line is the command's own tip; each file that is too large to sync adds a line
    // with its title.
    QStringList sync{toolTipOfCommand(LNShortcutTypeSync, false)};
    const QMap<QString, qint64> tooLarge = KSSyncManager::instance().filesTooLarge();
    for (auto it = tooLarge.cbegin(); it != tooLarge.cend(); ++it)
        sync << KSSyncLimits::tooLargeText(titleOfDocumentFile(it.key()), it.value());
    m_editorViewController->setSyncControlToolTip(sync.join(u'\n'));
}

// Turns a file name from the sync manager into the title the user knows. The name is resolved
// against the documents folder; a file with no document, or with an empty title, is shown by its
// file name.
QString LNSplitView::titleOfDocumentFile(const QString &fileName) const
{
    KSDocumentManager &store = m_store ? *m_store : KSDocumentManager::instance();
    const KSDocumentInfoPtr document = store.docByPath(QDir(store.documentsFolder()).filePath(fileName));
    return document && !document->title().isEmpty() ? document->title() : fileName;
}

// ---- commands ------------------------------------------------------------------------------------

bool LNSplitView::stopEditing()
{
    // Both panes are asked, even when the first was editing. The result tells the caller whether
    // there was an edit to end.
    bool wasEditing = false;
    if (m_editorViewController->isSomeFieldEditing()) {
        m_editorViewController->endEditing();
        wasEditing = true;
    }
    if (m_managerViewController->isSomeFieldEditing()) {
        m_managerViewController->endEditing();
        wasEditing = true;
    }
    return wasEditing;
}

void LNSplitView::showSystemPreferences()
{
    // A visible preferences window is brought forward as it is, keeping its state; one that was
    // closed is replaced by a new one below.
    if (m_preferencesWindow && m_preferencesWindow->isVisible()) {
        m_preferencesWindow->raise();
        m_preferencesWindow->activateWindow();
        return;
    }
    if (m_preferencesWindow)
        m_preferencesWindow->close();
    m_preferencesWindow = std::make_unique<LNPreferencesWindowController>(m_store);
    // The size the window is built with becomes its smallest, so its controls cannot be squeezed.
    m_preferencesWindow->setMinimumSize(m_preferencesWindow->size());
    WindowPlacement::placeCentred(m_preferencesWindow.get(), window());
    m_preferencesWindow->show();
    m_preferencesWindow->raise();
    m_preferencesWindow->activateWindow();
    KSAnalytics::instance().sendScreenEventWithValue(u"Preferences"_s);
}

void LNSplitView::aboutButtonPressed()
{
    presentWindowWithClass(KSAboutWindowController::staticMetaObject);
    KSAnalytics::instance().sendScreenEventWithValue(u"About"_s);
}

// Factories are found by the address of the class's meta-object. An empty factory removes the
// entry, which for the about window brings back the built-in one.
void LNSplitView::setWindowFactory(const QMetaObject &windowClass, WindowFactory factory)
{
    if (factory)
        m_windowFactories.insert(&windowClass, std::move(factory));
    else
        m_windowFactories.remove(&windowClass);
}

void LNSplitView::presentWindowWithClass(const QMetaObject &windowClass)
{
    // The windows opened by class: a closed list.
    WindowFactory factory = m_windowFactories.value(&windowClass);
    // A registered factory takes precedence over the built-in about window.
    if (!factory && &windowClass == &KSAboutWindowController::staticMetaObject)
        factory = [] { return new KSAboutWindowController; };
    // An unknown class changes nothing: the check comes before the present window is closed.
    if (!factory)
        return;
    // One window is held at a time, so opening any class, even the same one again, closes the
    // former.
    if (m_windowController) {
        m_windowController->close();
        m_windowController.reset();
    }
    m_windowController.reset(factory());
    if (!m_windowController)
        return;
    m_windowController->setMinimumSize(m_windowController->size());
    WindowPlacement::placeCentred(m_windowController.get(), window());
    m_windowController->show();
    m_windowController->raise();
    m_windowController->activateWindow();
    // A factory may supply a window of another type, which gets no delegate.
    if (auto *about = qobject_cast<KSAboutWindowController *>(m_windowController.get()))
        about->setDelegate(this);
}

void LNSplitView::manager_addDocument()
{
    m_managerViewController->addItem();
}

void LNSplitView::manager_addFolder()
{
    m_managerViewController->addGroup();
}

void LNSplitView::manager_deleteSelected()
{
    m_managerViewController->deleteSelected();
}

void LNSplitView::editor_setNumerationStyle(qint64 style)
{
    m_editorViewController->setNumerationStyle(style);
}

void LNSplitView::printSelectedDocument()
{
    m_editorViewController->printDocument();
}

void LNSplitView::showOpenDocumentDialog()
{
    // Made on first use and then kept, which is how the panel remembers its folder between
    // openings.
    if (!m_openPanel) {
        m_openPanel = new QFileDialog(window(), tr("Open"), openPanelStartFolder());
        m_openPanel->setAcceptMode(QFileDialog::AcceptOpen);
        m_openPanel->setFileMode(QFileDialog::ExistingFiles);
        m_openPanel->setNameFilter(tr("Outlines (*.opml *.lnd)"));
        // The main window stays usable while the panel is open, so the result comes through
        // filesSelected instead of a return value.
        m_openPanel->setWindowModality(Qt::NonModal);
        connect(m_openPanel, &QFileDialog::filesSelected, this, &LNSplitView::importChosenFiles);
        // The file name's completion list is a window of its own: it goes with the panel.
        connect(m_openPanel, &QDialog::finished, m_openPanel, [panel = m_openPanel] {
            for (QCompleter *completer : panel->findChildren<QCompleter *>()) {
                if (completer->popup())
                    completer->popup()->hide();
            }
        });
    }
    m_openPanel->show();
    m_openPanel->raise();
    m_openPanel->activateWindow();
}

// A set importer takes the place of LNExportManager for chosen files; an empty function restores
// it. The importer's result is not used.
void LNSplitView::setFileImporter(std::function<bool(const QString &)> importer)
{
    m_fileImporter = std::move(importer);
}

void LNSplitView::importChosenFiles(const QStringList &files)
{
    // Goes from last to first: with a, b and c chosen, c is imported first and a last.
    for (auto file = files.crbegin(); file != files.crend(); ++file) {
        if (m_fileImporter)
            m_fileImporter(*file);
        else
            LNExportManager::instance().importFileAtPath(*file);
    }
}

// ---- keys ----------------------------------------------------------------------------------------

void LNSplitView::keyPressEvent(QKeyEvent *event)
{
    keyDown(event);
}

// An open, unlocked document gets the normal handling plus the build chord. Otherwise the password
// control has first claim on the key, then the editor may have it dropped, and what is left is
// handled normally.
void LNSplitView::keyDown(QKeyEvent *event)
{
    if (isUnlockedDocumentOpen()) {
        QWidget::keyPressEvent(event);
        // Ctrl+Alt+Shift: three modifiers, as the chord always had, without the Super key that
        // the desktops keep.
        const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;
        // Masking first lets other modifier bits, such as the keypad's, be set without spoiling
        // the match.
        if ((event->modifiers() & all) == all && event->key() == Qt::Key_P) {
            QApplication::clipboard()->clear();
            QApplication::clipboard()->setText(buildInformationLine());
            // Comes after the base call, which marks the event as ignored; accepting it here stops
            // the chord from travelling on to the parent widget.
            event->accept();
        }
        return;
    }
    if (m_editorViewController->typeIntoPasswordControl(event)) {
        event->accept();
        return;
    }
    if (m_editorViewController->ignoreEvents()) {
        event->accept();  // dropped
        return;
    }
    QWidget::keyPressEvent(event);
}

QString LNSplitView::buildInformationLine()
{
    // Values from the bundle's information win; those compiled into the program fill in for
    // whichever is empty.
    QString commit = BundleAppParameters::infoStringForKey(u"GitCommitIdentifier"_s);
    if (commit.isEmpty())
        commit = LintavoBuild::gitCommitIdentifier();
    QString buildTime = BundleAppParameters::infoStringForKey(u"BuildTime"_s);
    if (buildTime.isEmpty())
        buildTime = LintavoBuild::buildTime();
    // Passing the three values to one arg() call replaces them in a single pass, so a "%1" inside
    // a value stays as it is.
    return QStringList{u"bundleIdentifier = %1"_s.arg(BundleAppParameters::bundleIdentifier()),
                       LNBuildInformation::configuration(),
                       LNBuildInformation::edition(),
                       u"%1: %2 (%3)"_s.arg(tr("Version"), BundleAppParameters::versionString(), commit),
                       u"buildTime = %1"_s.arg(buildTime)}
        .join(u", "_s);
}

// ---- the manager pane ----------------------------------------------------------------------------

std::shared_ptr<DMDocument> LNSplitView::managerCurrentOpenDocument(LNBaseManagerViewController *)
{
    return selectedDocument();
}

void LNSplitView::managerOptionChanged(LNBaseManagerViewController *, const QString &key)
{
    m_editorViewController->updateDocumentValue(key);
}

void LNSplitView::manager_closeCurrent(LNBaseManagerViewController *)
{
    m_editorViewController->setDocument(nullptr);
}

// Closes the editor's document once the manager's tree no longer has its ID. A missing tree counts
// as not having it.
void LNSplitView::closeOpenDocumentIfGone()
{
    const std::shared_ptr<DMDocument> open = selectedDocument();
    const KSTreeItemPtr tree = m_managerViewController->fileManagerController()->model()->taskTree();
    if (open && (!tree || !tree->itemByID(open->ID())))
        m_editorViewController->setDocument(nullptr);
}

void LNSplitView::managerCutItemsArray(LNBaseManagerViewController *, const KSTreeItemList &)
{
    // The cut items themselves are not searched: the tree is asked whether it still holds the open
    // document.
    closeOpenDocumentIfGone();
}

void LNSplitView::manager_removeSomeItem(LNBaseManagerViewController *)
{
    m_editorViewController->pruneBackForwardHistory();
    closeOpenDocumentIfGone();
}

void LNSplitView::managerDidDeleteAllOutlines(LNBaseManagerViewController *)
{
    m_editorViewController->pruneBackForwardHistory();
    closeOpenDocumentIfGone();
}

void LNSplitView::manager_renameCurrent(LNBaseManagerViewController *)
{
    m_editorViewController->updateTitle();
}

void LNSplitView::manager_readOnlyChanged(LNBaseManagerViewController *)
{
}

void LNSplitView::manager_didFinishTitleEditing(LNBaseManagerViewController *)
{
    // Renaming an existing item ends here too, and must not add a row.
    if (!m_managerViewController->wasAddedNewItem())
        return;
    const std::shared_ptr<DMDocument> open = selectedDocument();
    // A document made for extracted rows gets those rows, not an empty first row.
    if (open && open->ID() == m_extractedRowsDocumentID)
        return;
    // A weak reference, so that the waiting task does not keep a removed document alive.
    const std::weak_ptr<DMDocument> added = open;
    m_scheduler.after(kAddFirstRowKey, kAddFirstRowDelayMs, [this, added] {
        // Another document opened meanwhile, or this one went: its first row is not added
        // elsewhere.
        const std::shared_ptr<DMDocument> document = added.lock();
        if (document && document == selectedDocument())
            m_editorViewController->addItem();
    });
}

void LNSplitView::proposeToOpenDocument(LNBaseManagerViewController *,
                                        const std::shared_ptr<DMDocument> &document)
{
    // A first row still waiting belongs to the document being left.
    m_scheduler.cancel(kAddFirstRowKey);
    m_editorViewController->setDocument(document);
    // Has to follow setDocument, because the buttons are set from the document the editor now
    // holds.
    updateAddButtonsForOpenDocument();
}

void LNSplitView::proposeToLockDocument(LNBaseManagerViewController *,
                                        const std::shared_ptr<DMDocument> &document)
{
    const std::shared_ptr<DMDocument> open = selectedDocument();
    // Compared by ID, so another object for the same document matches. Setting it again makes the
    // editor take up its new state; locking any other document leaves the editor alone.
    if (document && open && document->ID() == open->ID())
        m_editorViewController->setDocument(document);
}

void LNSplitView::managerViewController_DidStartSync(LNManagerViewController *)
{
    m_editorViewController->setAnimateLoader(true);
}

// The error is not looked at: the loader stops whether the sync succeeded or failed.
void LNSplitView::managerPaneDidFinishSync(LNManagerViewController *,
                                           const std::optional<KSError> &)
{
    m_editorViewController->setAnimateLoader(false);
    m_editorViewController->pruneBackForwardHistory();
    const std::shared_ptr<DMDocument> open = selectedDocument();
    // A document without a parent is no longer in the tree, so the sync has taken it away.
    if (open && !open->parent())
        m_editorViewController->setDocument(nullptr);
}

// ---- the editor pane -----------------------------------------------------------------------------

void LNSplitView::editorPaneProposesDocument(LNBaseEditorViewController *, const QString &id)
{
    LNFileManagerViewController *tree = m_managerViewController->fileManagerController();
    const KSTreeItemPtr root = tree->model()->taskTree();
    // Null for an unknown ID and for an item that is not a document, such as a folder; both end in
    // the alert.
    const auto document = root ? std::dynamic_pointer_cast<DMDocument>(root->childWithId(id, true)) : nullptr;
    if (!document) {
        showAlertWithTitle(tr("Can't open document"));
        return;
    }
    // The document and its folders below the root are expanded, so that its row shows.
    bool expanded = false;
    for (KSTreeItemPtr item = document; item && item != root; item = item->parent()) {
        // The old state is noted before it is overwritten, so the list is reloaded only if
        // something was really collapsed.
        expanded = expanded || !item->isExpanded();
        item->setIsExpanded(true);
    }
    if (expanded)
        tree->reloadData();
    m_editorViewController->setDocument(document);
    // Comes after the reload, when the row is there to be selected.
    tree->selectOutlineItemWithID(id);
}

// Moves extracted rows into a new document in two steps: the manager adds and selects the document
// now, and the rows are pasted on a later turn, once it is open. The items are captured by value
// so that they last until then.
void LNSplitView::editorPaneCreateOutline(LNBaseEditorViewController *,
                                          const KSTreeItemList &items)
{
    m_managerViewController->addItem();
    if (!m_managerViewController->wasAddedNewItem()) {
        KSLog::log(u"WINDOW::Extracted rows have no new document to go to; Undo brings them back"_s);
        return;
    }
    // The new row is selected and its title edited; the end of that edit adds no first row.
    const std::optional<QStringList> selected =
        m_managerViewController->fileManagerController()->selectedOutlinesIDS();
    const QString addedID = selected && !selected->isEmpty() ? selected->first() : QString();
    // Tells manager_didFinishTitleEditing to leave this document without an empty first row.
    m_extractedRowsDocumentID = addedID;
    // After the manager's own next-turn opening of the new document.
    m_scheduler.after(u"pasteExtractedRows"_s, 0, [this, addedID, items] {
        const std::shared_ptr<DMDocument> open = selectedDocument();
        // The user may have opened something else in between; the rows must not land in that
        // document.
        if (open && open->ID() == addedID)
            m_editorViewController->pasteItemsArray(items);
        else
            KSLog::log(u"WINDOW::Extracted rows not pasted: their new document is not the open one"_s);
    });
}

bool LNSplitView::editorHasDocument(LNEditorViewController *, const QString &id)
{
    // False for a folder as well as for an unknown ID, since the cast accepts documents alone.
    return bool(std::dynamic_pointer_cast<DMDocument>(m_managerViewController->itemById(id)));
}

void LNSplitView::editorPaneDocumentDidChange(const std::shared_ptr<DMDocument> &document)
{
    // While the open document is locked, its font size, numbering and filter do not reach the
    // toolbar.
    if (isUnlockedDocumentOpen())
        updateToolBarControls(document);
}

void LNSplitView::editorViewController_showHideManager(LNBaseEditorViewController *)
{
    showHideManager();
}

// ---- both panes ----------------------------------------------------------------------------------

void LNSplitView::baseOutlineView_SwitchFocus(LNBaseOutlineView *pane)
{
    if (pane == m_editorViewController) {
        // A hidden pane is opened before it is given the focus, so the keyboard does not go
        // somewhere unseen.
        if (isManagerHidden())
            showHideManager();
        m_managerViewController->makeFirstResponder();
    } else {
        m_editorViewController->makeFirstResponder();
    }
}

bool LNSplitView::baseOutlineView_CanSwitchFocus(LNBaseOutlineView *pane)
{
    // Leaving the editor is possible even with the manager hidden, as switching opens it. Going
    // the other way needs a document to type into.
    return pane == m_editorViewController || selectedDocument() != nullptr;
}
