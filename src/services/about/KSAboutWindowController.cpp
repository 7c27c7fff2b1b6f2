/*
 * Shows the about window as a one-column table whose model holds no data: a row view lies over
 * each index as its widget. The row number decides a row's kind, height, content and action, so
 * the functions that switch on it must agree. reloadBanners resets the model, makes the views
 * again and sizes the window; it runs when the style, the delegate or the list of promoted apps
 * changes. A click passes through the row view to the table, whose selection change is cleared at
 * once and turned into the row's action.
 */
#include "services/about/KSAboutWindowController.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/KSAppOptionsClass.h"
#include "foundation/system/LintavoBuild.h"
#include "platform/KSNotificationCenter.h"
#include "services/ads/KSAdvertisingApp.h"
#include "services/ads/KSAdvertisingAppsList.h"
#include "services/analytics/KSAnalytics.h"
#include "services/contact/KSDaltrine.h"
#include "services/contact/KSSupportData.h"
#include "services/news/KSNewsCenter.h"
#include "services/news/KSNewsCenterNetworkManager.h"
#include "services/rate/KSRate.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>

using namespace Qt::StringLiterals;

// The resources are compiled into a static library: naming their initialiser keeps them in every
// program that shows the window.
static void initialiseAboutImages()
{
    Q_INIT_RESOURCE(AboutImages);
}

namespace {

// The number of action rows, on which the layout rests: 0 is the title, 1 to F the actions, F + 1
// a header, F + 2 the follow-us row, F + 3 the second header, and the apps start at F + 4. With F
// = 6 the first app is row 10.
constexpr int F = KSAboutWindowController::numberOfCellsInTheFirstSection();
constexpr int kWindowWidth = 360;
constexpr int kExtraHeight = 30;

enum class RowKind { Title, Action, Header, FollowUs, App };

// Knows no upper bound: a row past F + 3 counts as an app whether or not the list has one for it,
// and a negative row counts as the title.
RowKind kindOfRow(int row)
{
    if (row <= 0)
        return RowKind::Title;
    if (row <= F)
        return RowKind::Action;
    if (row == F + 1 || row == F + 3)
        return RowKind::Header;
    if (row == F + 2)
        return RowKind::FollowUs;
    return RowKind::App;
}

struct ActionRow
{
    const char *imageName;
    const char *title;
};

// Row n takes entry n - 1, so the order here must match the case numbers in rowLeadsSomewhere and
// runRow. The macro only marks the titles for translation; tr() translates them when a row asks.
constexpr ActionRow kActions[F] = {
    {"support", QT_TRANSLATE_NOOP("KSAboutWindowController", "Support")},
    {"rate", QT_TRANSLATE_NOOP("KSAboutWindowController", "Rate the App")},
    {"site", QT_TRANSLATE_NOOP("KSAboutWindowController", "Website")},
    {"news_mac", QT_TRANSLATE_NOOP("KSAboutWindowController", "News & Offers")},
    {"terms_of_use", QT_TRANSLATE_NOOP("KSAboutWindowController", "Terms of Use")},
    {"privacy", QT_TRANSLATE_NOOP("KSAboutWindowController", "Privacy Policy")},
};

void openIfValid(const QUrl &url)
{
    if (url.isValid())
        openURLInWorkspace(url);
}

// The rows are their views; the model only says which rows may be selected.
class AboutRowsModel : public QAbstractTableModel
{
public:
    AboutRowsModel(const KSAboutWindowController &controller, QObject *parent)
        : QAbstractTableModel(parent), m_controller(controller)
    {
    }
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : m_controller.numberOfRows(); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        const RowKind kind = kindOfRow(index.row());
        const bool selectable = (kind == RowKind::Action || kind == RowKind::App)
            && m_controller.rowLeadsSomewhere(index.row());
        return selectable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
    }
    // Nothing changes between the two calls because the row count is read live from the
    // controller. The reset makes the table ask for it again and drop the old row widgets.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    // Bound while the controller is still being constructed, so the model must not be asked for
    // rows before it is given to the table in the constructor's body.
    const KSAboutWindowController &m_controller;
};

// The background of a row, and another while it is selected.
class AboutTableRowView : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the ground alone. The row views lie above it, and those that paint no background of
    // their own let it and the selection colour show through.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const KSAboutColours colours = KSAboutColours::current();
        painter->fillRect(option.rect, option.state & QStyle::State_Selected ? colours.selectedRow : colours.row);
    }
};

}  // namespace

KSAboutWindowController::KSAboutWindowController(KSAdvertisingAppsList *appsList)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_appsList(appsList ? *appsList : KSAdvertisingAppsList::instance())
    , m_tableView(new QTableView(this))
    , m_model(new AboutRowsModel(*this, this))
{
    // Has to come before the rows are made, since they look up their images by name.
    initialiseAboutImages();
    // Filled in only while it is null, so a value set earlier stays, and done before the title row
    // reads the version text.
    if (BundleAppParameters::infoStringForKey(u"GitCommitIdentifier"_s).isNull())
        BundleAppParameters::setInfoDictionary({{u"GitCommitIdentifier"_s, LintavoBuild::gitCommitIdentifier()}});
    setObjectName(u"KSAboutWindowController"_s);
    m_tableView->setObjectName(u"tableView"_s);
    // The window's title is empty unless the edition's options ask for it.
    const KSAppOptionsClass *options = BundleAppParameters::currentAppOptionsClass();
    setWindowTitle(options && options->aboutView_NeedShowTitle() ? tr("About") : QString());

    m_tableView->setShowGrid(false);
    m_tableView->horizontalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lets a section shrink to nothing, which is how cellHeightForRow hides a row.
    m_tableView->verticalHeader()->setMinimumSectionSize(0);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With keyboard focus the arrow keys would move the selection, and a change of selection runs
    // the row's action.
    m_tableView->setFocusPolicy(Qt::NoFocus);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setItemDelegate(new AboutTableRowView(m_tableView));
    m_tableView->setModel(m_model);
    // Esc closes the window, as it does a dialog.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    // The table gets its selection model from setModel, so the connection has to follow that call.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KSAboutWindowController::tableViewSelectionDidChange);

    // The block captures this, so the destructor has to remove the observer.
    KSNotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(kAdvertisingAppsListDidUpdateNotification),
                                                      [this](const KSNotification &) { reloadBanners(); });
    registerDesignItem();  // styles the table and makes the rows
}

// The palette colours the area the rows leave free. The rows are made again because their label
// colours are fixed at construction; they read the manager's current style, not the argument, so
// the manager must already have switched.
void KSAboutWindowController::applyDesignStyle(KSDesignStyle style)
{
    QPalette palette = m_tableView->palette();
    palette.setColor(QPalette::Base, KSAboutColours::forStyle(style).band);
    palette.setColor(QPalette::Window, KSAboutColours::forStyle(style).band);
    m_tableView->setPalette(palette);
    reloadBanners();
}

KSAboutWindowController::~KSAboutWindowController()
{
    KSNotificationCenter::defaultCenter().removeObserver(this);
    // The table is a child and is deleted by the QWidget base after this class's members are gone.
    // A selection change during that time must no longer reach this object.
    m_tableView->selectionModel()->disconnect(this);
}

void KSAboutWindowController::setDelegate(KSAboutWindowControllerDelegate *delegate)
{
    m_delegate = delegate;
    // The delegate has a say in whether the rating row shows, so the heights are worked out again.
    reloadBanners();
}

// Made at the first call and owned by the window; later calls answer the same object.
KSSupportData &KSAboutWindowController::supportData()
{
    if (!m_supportData)
        m_supportData = std::make_unique<KSSupportData>();
    return *m_supportData;
}

bool KSAboutWindowController::showRateTheApp() const
{
    if (!m_delegate)
        return true;
    // An answer without a value counts as yes, as does having no delegate. The const_cast is there
    // because the delegate takes a non-const controller.
    return m_delegate->aboutWindowControllerShowRateTheApp(const_cast<KSAboutWindowController *>(this)).value_or(true);
}

// Tests for an action row what runRow would need to open it. A false answer both takes the row's
// height in cellHeightForRow and makes it unselectable in the model. The follow-us header and its
// buttons share one test, so they vanish together.
bool KSAboutWindowController::rowLeadsSomewhere(int row) const
{
    switch (row) {
    case 1:
        return !KSDaltrine::supportEmail().isEmpty();
    case 2:
        return KSRate::instance().ratingsURL().isValid();
    case 3:
        return KSDaltrine::urlWithType(3).isValid();
    case 4:
        return KSNewsCenterNetworkManager::hasFeed();
    case 5:
        return KSSupportData::termOfUseURL().isValid();
    case 6:
        return KSSupportData::privacyPolicyURL().isValid();
    case F + 1:
    case F + 2:
        return KSFollowUsView::hasAnyService();
    default:
        return true;
    }
}

int KSAboutWindowController::numberOfRows() const
{
    const int apps = int(m_appsList.appsCount());
    // Without apps the second header is left out too. With F = 6, three apps give 13 rows, 0 to
    // 12, and no apps give 9, ending with the follow-us row.
    return apps > 0 ? F + 4 + apps : F + 3;
}

int KSAboutWindowController::cellHeightForRow(int row) const
{
    // Qt's rows are whole pixels: a hidden row is 0 high and stays in the table.
    if (!rowLeadsSomewhere(row))
        return 0;
    switch (kindOfRow(row)) {
    case RowKind::Title:
        return KSAboutTitleView::height();
    case RowKind::Action:
        // The rating row can be hidden for two reasons, no ratings page (tested above) or the
        // delegate's refusal. It keeps its number in both cases, so the rows after it do not
        // shift.
        return row == 2 && !showRateTheApp() ? 0 : KSAboutActionView::height();
    case RowKind::Header:
        return KSAboutHeaderView::height();
    case RowKind::FollowUs:
        return KSFollowUsView::height();
    case RowKind::App:
        return KSAboutAppView::height();
    }
    return 0;
}

QString KSAboutWindowController::cellIdentifierForRow(int row) const
{
    switch (kindOfRow(row)) {
    case RowKind::Title:
        return u"KSAboutTitleView"_s;
    case RowKind::Action:
        return u"KSAboutActionView"_s;
    case RowKind::Header:
        return u"KSAboutHeaderView"_s;
    case RowKind::FollowUs:
        return u"KSFollowUsView"_s;
    case RowKind::App:
        return u"KSAboutAppView"_s;
    }
    return {};
}

// The view is made without a parent; the caller hands it to the table, which then owns it.
KSAboutBaseView *KSAboutWindowController::makeViewForRow(int row)
{
    KSAboutBaseView *view = nullptr;
    switch (kindOfRow(row)) {
    case RowKind::Title:
        view = new KSAboutTitleView;
        break;
    case RowKind::Action:
        view = new KSAboutActionView;
        break;
    case RowKind::Header:
        view = new KSAboutHeaderView;
        break;
    case RowKind::FollowUs:
        view = new KSFollowUsView;
        break;
    case RowKind::App:
        view = new KSAboutAppView;
        break;
    }
    view->setObjectName(cellIdentifierForRow(row));
    // Clicks go through to the table, which selects the row; the follow-us row keeps its buttons.
    if (kindOfRow(row) != RowKind::FollowUs)
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The row must be known before the source is set, because setDataSource asks this controller
    // for the content at once. Still at row 0, an action view would get a null image name and an
    // empty title.
    view->setRow(row);
    view->setDelegate(this);
    view->setDataSource(this);
    return view;
}

KSAboutBaseView *KSAboutWindowController::viewAtRow(int row) const
{
    // A row outside the table gives an invalid index, which has no widget, so the answer is null.
    return qobject_cast<KSAboutBaseView *>(m_tableView->indexWidget(m_model->index(row, 0)));
}

void KSAboutWindowController::reloadBanners()
{
    // Comes first: a reset after the loop would throw away the widgets just set.
    static_cast<AboutRowsModel *>(m_model)->reload();
    const int rows = numberOfRows();
    for (int row = 0; row < rows; ++row) {
        m_tableView->setIndexWidget(m_model->index(row, 0), makeViewForRow(row));
        m_tableView->verticalHeader()->resizeSection(row, cellHeightForRow(row));
    }
    // Sized for the title, the actions, both headers, the follow-us row and two apps; the rest
    // is reached by scrolling.
    const int shown = std::min(rows, F + 6);
    int height = 0;
    for (int row = 0; row < shown; ++row)
        height += cellHeightForRow(row);
    setFixedSize(kWindowWidth, height + kExtraHeight);
    // No layout manages the table, so it is fitted by hand, after the window has its new size.
    m_tableView->setGeometry(rect());
}

// --- Selection ---

void KSAboutWindowController::tableViewSelectionDidChange()
{
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    // Clearing the selection below calls this slot again with nothing selected, and that inner
    // call ends here.
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    // The row number is read before this. A row left selected would give no selection change on a
    // second click, and its action could not be repeated.
    m_tableView->clearSelection();  // a selection never stays
    runRow(row);
}

// The numbered cases are the entries of kActions, counted from 1; other rows are looked up among
// the promoted apps. The title, the headers and the follow-us row find no app and do nothing.
void KSAboutWindowController::runRow(int row)
{
    switch (row) {
    case 1:
        KSDaltrine::support();
        sendEvent(u"Support"_s);
        return;
    case 2:
        KSRate::instance().openRatingsPageInAppStore();
        sendEvent(u"Rate"_s);
        return;
    case 3:
        openIfValid(KSDaltrine::urlWithType(3));
        sendEvent(u"Website"_s);
        return;
    case 4:
        KSNewsCenter::instance().openNewsWindowFrom(u"About"_s);
        return;
    case 5:
        openIfValid(KSSupportData::termOfUseURL());
        return;
    case 6:
        openIfValid(KSSupportData::privacyPolicyURL());
        return;
    default:
        break;
    }
    // The shared pointer keeps the app alive to the end of the block even if the list is replaced
    // meanwhile.
    if (const std::shared_ptr<KSAdvertisingApp> app = advertisingAppForRow(row)) {
        // The address comes with the downloaded list: only a web page opens.
        const QUrl url = app->appStoreUrl();
        if (url.scheme() == "http"_L1 || url.scheme() == "https"_L1)
            openURLInWorkspace(url);
        // Sent even when the address was not opened.
        sendEvent(app->title());
    }
}

void KSAboutWindowController::sendEvent(const QString &label)
{
    KSAnalytics::instance().sendEvent(u"About"_s, u"Clicked"_s, label);
}

// --- Data source of the rows ---

std::shared_ptr<KSAdvertisingApp> KSAboutWindowController::advertisingAppForRow(int row) const
{
    // With F = 6, row 10 is index 0 of the list. Rows of another kind give null, so the list is
    // not asked with a negative index.
    return kindOfRow(row) == RowKind::App ? m_appsList.appAtIndex(row - F - 4) : nullptr;
}

std::shared_ptr<KSAdvertisingApp> KSAboutWindowController::advertisingAppForView(KSAboutBaseView *view) const
{
    return view ? advertisingAppForRow(int(view->row())) : nullptr;
}

QString KSAboutWindowController::imageNameForActionView(KSAboutBaseView *view)
{
    const int row = int(view->row());
    // The null text for a row outside the actions tells the view to leave its image alone.
    return row >= 1 && row <= F ? QString::fromLatin1(kActions[row - 1].imageName) : QString();
}

QString KSAboutWindowController::titleForActionView(KSAboutBaseView *view)
{
    const int row = int(view->row());
    // Translated at each call, so a row shows the language in force when it was made.
    return row >= 1 && row <= F ? tr(kActions[row - 1].title) : QString();
}

QString KSAboutWindowController::titleForAboutHeaderView(KSAboutBaseView *view)
{
    // There are two header rows, F + 1 and F + 3, so whatever is not the first is taken for the
    // second.
    return view->row() == F + 1 ? tr("Follow us") : tr("Our other apps");
}

QImage KSAboutWindowController::imageForAppView(KSAboutBaseView *view)
{
    const auto app = advertisingAppForView(view);
    // Without an app the image is null and the view keeps its icon, whereas the empty texts of the
    // next two methods do clear its labels.
    return app ? app->image() : QImage();
}

QString KSAboutWindowController::titleForAppView(KSAboutBaseView *view)
{
    const auto app = advertisingAppForView(view);
    return app ? app->title() : QString();
}

QString KSAboutWindowController::descriptionForAppView(KSAboutBaseView *view)
{
    const auto app = advertisingAppForView(view);
    return app ? app->appDescription() : QString();
}
