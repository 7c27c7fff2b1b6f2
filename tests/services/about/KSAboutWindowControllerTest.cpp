// The about window with real clicks: its rows and heights by the number of promoted apps, the
// hidden rating row, each row's action once with no selection left, the inert rows, the follow-us
// buttons, the version label and the resize on a list update.
#include "../ads/ZipFixture.h"
#include "support/ReadableScreenshot.h"
#include "news/NewsTestSupport.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/KSPaths.h"
#include "platform/KSNotificationCenter.h"
#include "services/about/KSAboutWindowController.h"
#include "services/contact/KSSupportData.h"
#include "services/ads/KSAdvertisingApp.h"
#include "services/ads/KSAdvertisingAppsList.h"
#include "services/news/window/KSNewsWindowController.h"
#include "services/rate/KSRate.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// This is the index of the last action row. Row 0 is the title, rows 1 to 6 are the actions, F + 1
// is the follow-us header, F + 2 its buttons, F + 3 the apps' header and F + 4 the first app. A
// new action row would shift every later index through this one number.
constexpr int F = 6;

// Gives the window a definite yes or no about the rating row. The base class, used as it is, gives
// no answer, and the delegate test counts on the difference.
class RateDelegate : public KSAboutWindowControllerDelegate
{
public:
    explicit RateDelegate(bool show) : m_show(show) {}
    std::optional<bool> aboutWindowControllerShowRateTheApp(KSAboutWindowController *) override { return m_show; }

private:
    bool m_show;
};

class KSAboutWindowControllerTest : public ::testing::Test
{
protected:
    // Besides running before each test, this is called by hand between the cases of the
    // hidden-rows test, so it has to put back every setting that a case may have cleared.
    void SetUp() override
    {
        // The version test later sets only GitCommitIdentifier and still expects this name and
        // version 1.0, so the call is relied on to keep the keys it is not given.
        BundleAppParameters::setInfoDictionary({{"CFBundleName", "Lintavo"},
                                               {"CFBundleShortVersionString", "1.0"},
                                               {"GitCommitIdentifier", "812-abc123"}});
        const std::pair<const char *, const char *> settings[] = {
            {KSServiceSettings::kSupportEmailKey, "help@example.com"},
            {KSServiceSettings::kWebsiteAddressKey, "https://example.com/"},
            {KSServiceSettings::kTermsOfUseAddressKey, "https://example.com/terms"},
            {KSServiceSettings::kPrivacyPolicyAddressKey, "https://example.com/privacy"},
            {KSServiceSettings::kFacebookWebAddressKey, "https://facebook.example/"},
            {KSServiceSettings::kTwitterWebAddressKey, "https://twitter.example/"},
            {KSServiceSettings::kYoutubeWebAddressKey, "https://youtube.example/"},
            {KSServiceSettings::kFacebookPageIdentifierKey, "1234"},
            {KSServiceSettings::kTwitterAccountNameKey, "lintavo"},
            {KSServiceSettings::kYoutubeChannelPathKey, "user/lintavo"},
            {KSServiceSettings::kStorePageAddressKey, "https://store.example/app/"},
            {KSServiceSettings::kNewsFeedAddressKey, "https://news.example"},
            {KSServiceSettings::kNewsAccessTokenKey, "token"},
        };
        for (const auto &[key, value] : settings)
            NewsTest::setSetting(key, value);
        KSRate::instance().setAppStoreID("123");
        // Clicks are recorded here instead of reaching a browser or mail program. The function
        // holds this fixture, so TearDown must take it out before the fixture is gone.
        setURLOpener([this](const QUrl &url) { opened << url.toString(); });
        KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
        // The empty shuffle keeps the apps in the order they are listed in, which lets the tests
        // expect "App <1>" in the first app row and the highest number in the last.
        list = KSAdvertisingAppsList::createWithEnvironment({0, [](auto &) {}});
    }
    // A test can leave a window behind that it holds no pointer to, such as the news window opened
    // by a row, so all top-level widgets are closed here.
    void TearDown() override
    {
        setURLOpener(nullptr);
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
    }

    // Fills the list in memory without installing a package. App number i gets the store
    // identifier 100 + i, so the first app's page ends in id101. The angle brackets in the titles
    // would vanish or change the text if a label took them for markup.
    void setApps(int count)
    {
        QList<ListedApp> apps;
        for (int i = 1; i <= count; ++i)
            apps.append({QStringLiteral("App <%1>").arg(i), QStringLiteral("icon%1").arg(i), QString::number(100 + i)});
        KSTreeItemDictionaryForm::configureWithDictionary(
            *list, KSAdvertisingAppsList::listDictionaryFromData(listFile(1, apps)));
    }

    // Waits until the window is on screen, as the row geometry and the clicks depend on a finished
    // layout. EXPECT is used because the ASSERT macros cannot stand in a function that returns a
    // value.
    std::unique_ptr<KSAboutWindowController> openWindow()
    {
        auto window = std::make_unique<KSAboutWindowController>(list.get());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // The height of the window frame alone. Heights taken from frameGeometry() include it, those
    // from height() do not, and where the platform draws no frame it is 0.
    static int titleBar(const QWidget &window) { return window.frameGeometry().height() - window.geometry().height(); }

    // Scrolling comes first because visualRect() is relative to what the viewport shows: a row
    // further down would otherwise give a point outside it. The click goes to the viewport, whose
    // coordinates these are.
    static void clickRow(KSAboutWindowController &window, int row)
    {
        QTableView *table = window.tableView();
        const QModelIndex index = table->model()->index(row, 0);
        table->scrollTo(index);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    }

    // The window is given only the bare pointer, so the list must outlive it. The tests keep their
    // windows in local variables, which are gone before the fixture or the next SetUp() drops the
    // list.
    std::shared_ptr<KSAdvertisingAppsList> list;
    QStringList opened;
    // Calling take() hands over the recorded events and empties the recorder, while events()
    // leaves them in place.
    NewsTest::AnalyticsRecorder analytics;
};

TEST_F(KSAboutWindowControllerTest, RowsAndWindowHeightFollowTheNumberOfApps)
{
    struct Case
    {
        int apps;
        int rows;
        int height;
    };
    // Title 67, six actions of 34, the header 32 and the follow-us row 58 make 361; the apps'
    // header 32 and up to two apps of 60 come on top.
    for (const Case &c : {Case{0, 9, 361}, Case{1, 11, 453}, Case{2, 12, 513}, Case{5, 15, 513}}) {
        SCOPED_TRACE(c.apps);
        setApps(c.apps);
        auto window = openWindow();
        EXPECT_EQ(window->tableView()->model()->rowCount(), c.rows);
        // The window is 30 higher than its rows in every case, and the frame is added because this
        // height is measured with the title bar.
        EXPECT_EQ(window->frameGeometry().height(), c.height + titleBar(*window) + 30);
        EXPECT_EQ(window->viewAtRow(F + 1)->objectName(), "KSAboutHeaderView");
        EXPECT_EQ(window->viewAtRow(F + 2)->objectName(), "KSFollowUsView");
        if (c.apps > 0) {
            auto *header = static_cast<KSAboutHeaderView *>(window->viewAtRow(F + 3));
            EXPECT_EQ(header->titleTextField()->text(), "Our other apps");
            // With five apps this row lies beyond the visible part, so the view must be available
            // for rows that are scrolled out of sight too.
            auto *last = static_cast<KSAboutAppView *>(window->viewAtRow(c.rows - 1));
            EXPECT_EQ(last->appTitle()->text(), QStringLiteral("App <%1>").arg(c.apps));
            EXPECT_EQ(last->appTitle()->textFormat(), Qt::PlainText);
            EXPECT_EQ(window->tableView()->verticalHeader()->sectionSize(c.rows - 1), 60);
        }
    }
}

TEST_F(KSAboutWindowControllerTest, ADelegateThatSaysNoHidesTheRatingRow)
{
    auto window = openWindow();
    // Taken before a delegate is set, so it is the height with the rating row in it.
    const int full = window->height();
    KSAboutWindowControllerDelegate silent;  // no answer: the row shows
    window->setDelegate(&silent);
    EXPECT_EQ(window->tableView()->verticalHeader()->sectionSize(2), 34);
    RateDelegate no(false);
    window->setDelegate(&no);
    // A height of 1 is let through as well as 0, and the window height below has the same
    // tolerance of 1.
    EXPECT_LE(window->tableView()->verticalHeader()->sectionSize(2), 1);
    EXPECT_EQ(window->tableView()->model()->rowCount(), 9);  // the row stays in the table
    EXPECT_NEAR(window->height(), full - 34, 1);
    // The hidden row keeps its index, so Website is still row 3. Code that finds an action by its
    // row number depends on that.
    auto *action = static_cast<KSAboutActionView *>(window->viewAtRow(3));
    EXPECT_EQ(action->title()->text(), "Website");
}

TEST_F(KSAboutWindowControllerTest, EachRowRunsItsActionOnceAndLeavesNoSelection)
{
    setApps(1);
    auto window = openWindow();
    struct Case
    {
        int row;
        QString url;
        QString event;
    };
    // An empty event means that the row opens its page but records nothing. The addresses are
    // compared by their beginning only, because the mail address goes on with a subject that the
    // test does not fix.
    const Case cases[] = {
        {1, "mailto:help@example.com?Subject=", "About | Clicked=Support"},
        {2, "https://store.example/app/id123?mt=12", "About | Clicked=Rate"},
        {3, "https://example.com/", "About | Clicked=Website"},
        {5, "https://example.com/terms", ""},
        {6, "https://example.com/privacy", ""},
        {F + 4, "https://store.example/app/id101?mt=12", "About | Clicked=App <1>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        opened.clear();
        // Drops what the previous case recorded, so that the comparison below sees the events of
        // this click alone.
        analytics.take();
        clickRow(*window, c.row);
        // This has to be an ASSERT, since first() on an empty list is not allowed. Requiring
        // exactly one address also catches an action that runs twice for one click.
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened.first().startsWith(c.url)) << qPrintable(opened.first());
        EXPECT_EQ(analytics.take(), c.event.isEmpty() ? QStringList() : QStringList{c.event});
        EXPECT_FALSE(window->tableView()->selectionModel()->hasSelection());
    }

    // News & Offers opens the news window from "About".
    clickRow(*window, 4);
    // The about window gives no pointer to the window it opens, so the test looks for a visible
    // one of the right type among all top-level widgets.
    bool newsOpen = false;
    for (QWidget *top : QApplication::topLevelWidgets())
        newsOpen = newsOpen || (qobject_cast<KSNewsWindowController *>(top) && top->isVisible());
    EXPECT_TRUE(newsOpen);
    EXPECT_EQ(analytics.take(), QStringList{"NewsCenter | Opened=About"});
    EXPECT_FALSE(window->tableView()->selectionModel()->hasSelection());
}

TEST_F(KSAboutWindowControllerTest, TheTitleHeadersAndFollowUsRowAreInertButItsButtonsOpenThePages)
{
    setApps(1);
    auto window = openWindow();
    for (int row : {0, F + 1, F + 2, F + 3})
        clickRow(*window, row);
    auto *followUs = static_cast<KSFollowUsView *>(window->viewAtRow(F + 2));
    // A point in the follow-us row beside the buttons: 20 from the right edge and 29 down, the
    // middle of the 58 high row.
    QTest::mouseClick(followUs, Qt::LeftButton, {}, QPoint(followUs->width() - 20, 29));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(analytics.events().isEmpty());
    EXPECT_FALSE(window->tableView()->selectionModel()->hasSelection());

    // The button types are numbered 0 for Facebook, 1 for Twitter and 2 for Youtube, and the
    // expected lists below follow that order.
    for (int type = 0; type < 3; ++type)
        QTest::mouseClick(followUs->button(type), Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{"https://facebook.example/1234", "https://twitter.example/lintavo",
                                   "https://youtube.example/user/lintavo"}));
    EXPECT_EQ(analytics.events(), (QStringList{"About | Clicked=Facebook", "About | Clicked=Twitter",
                                               "About | Clicked=Youtube"}));
}

// A row whose action could reach nowhere (its address, page, store or feed not set) is not
// offered: it is 0 high and cannot be selected.
TEST_F(KSAboutWindowControllerTest, RowsThatCouldReachNowhereAreHidden)
{
    struct Case
    {
        const char *what;
        int row;
        std::function<void()> unset;
    };
    // Returns a function that runs later, in the loop. The keys are copied into a vector because
    // the array behind an initializer_list ends with the expression that made it.
    const auto clear = [](std::initializer_list<const char *> keys) {
        return [keys = std::vector<const char *>(keys)] {
            for (const char *key : keys)
                NewsTest::setSetting(key, QString());
        };
    };
    // The rating row appears twice because it needs both the identifier and the store page, and
    // lacking either one hides it. The follow-us row needs only one page, so all three have to be
    // cleared before it goes.
    const Case cases[] = {
        {"support address", 1, clear({KSServiceSettings::kSupportEmailKey})},
        {"store identifier", 2, [] { KSRate::instance().setAppStoreID(QString()); }},
        {"store page", 2, clear({KSServiceSettings::kStorePageAddressKey})},
        {"website", 3, clear({KSServiceSettings::kWebsiteAddressKey})},
        {"news feed", 4, clear({KSServiceSettings::kNewsFeedAddressKey})},
        {"terms of use", 5, [] { KSSupportData::setTermOfUseURL(QString()); }},
        {"privacy policy", 6, [] { KSSupportData::setPrivacyPolicy(QString()); }},
        {"social pages", F + 2,
         clear({KSServiceSettings::kFacebookPageIdentifierKey, KSServiceSettings::kTwitterAccountNameKey,
                KSServiceSettings::kYoutubeChannelPathKey})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Restores what the previous case cleared, so each case starts with every row on offer and
        // lacks just one thing.
        SetUp();
        // Two of the cases clear these addresses through the KSSupportData setters and not through
        // the settings, so they are put back by the same way.
        KSSupportData::setTermOfUseURL(QStringLiteral("https://example.com/terms"));
        KSSupportData::setPrivacyPolicy(QStringLiteral("https://example.com/privacy"));
        // A first window with everything set proves that the row is normally there and gives the
        // height to compare with. It is dropped before the setting is cleared, so the second
        // window is built wholly from the new state.
        auto shown = openWindow();
        const int fullHeight = shown->height();
        EXPECT_GT(shown->tableView()->verticalHeader()->sectionSize(c.row), 0);
        shown.reset();

        c.unset();
        auto window = openWindow();
        QHeaderView *rows = window->tableView()->verticalHeader();
        EXPECT_EQ(rows->sectionSize(c.row), 0);
        EXPECT_FALSE(window->tableView()->model()->flags(window->tableView()->model()->index(c.row, 0))
                     & Qt::ItemIsSelectable);
        // The follow-us header goes with its row.
        const bool socialRow = c.row == F + 2;
        // Works in both directions: the header must be 0 high when the follow-us row goes, and
        // must stay when any other row goes.
        EXPECT_EQ(rows->sectionSize(F + 1) == 0, socialRow);
        // An action row takes 34 off the window. The social pages take 90, the 32 of the header
        // and the 58 of the row.
        EXPECT_EQ(window->height(), fullHeight - (socialRow ? 32 + 58 : 34));
    }
}

TEST_F(KSAboutWindowControllerTest, OnlyTheSocialPagesThatAreSetGetAButton)
{
    NewsTest::setSetting(KSServiceSettings::kFacebookPageIdentifierKey, QString());
    NewsTest::setSetting(KSServiceSettings::kYoutubeChannelPathKey, QString());
    auto window = openWindow();
    auto *followUs = static_cast<KSFollowUsView *>(window->viewAtRow(F + 2));
    EXPECT_FALSE(followUs->button(0)->isVisible());
    EXPECT_TRUE(followUs->button(1)->isVisible());
    EXPECT_FALSE(followUs->button(2)->isVisible());
    // The one button stands where the first would.
    EXPECT_EQ(followUs->button(1)->x(), 16);
    QTest::mouseClick(followUs->button(1), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{"https://twitter.example/lintavo"});
}

TEST_F(KSAboutWindowControllerTest, AppRowsOpenOnlyWebPages)
{
    // The app's address is made from this setting, so it would begin with file: here, and the
    // click must not pass it on to the opener.
    NewsTest::setSetting(KSServiceSettings::kStorePageAddressKey, "file:///tmp/app/");
    setApps(1);
    auto window = openWindow();
    clickRow(*window, F + 4);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(KSAboutWindowControllerTest, TheVersionLabelShowsTheBuildWhenItHasTwoParts)
{
    QStringList log;
    // The sink holds a reference to the local list, so it has to be removed at the end of the
    // test, before that list is gone.
    KSLog::setSink([&log](const QString &line) { log << line; });
    struct Case
    {
        const char *identifier;
        const char *label;
    };
    // The identifier is split at its dashes and the second part is shown only if there are exactly
    // two parts. "812-abc123" gives "(abc123)", while one part or three leave just the version.
    for (const Case &c : {Case{"812-abc123", "Version: 1.0 (abc123)"}, Case{"abc123", "Version: 1.0"},
                          Case{"1-2-3", "Version: 1.0"}}) {
        log.clear();
        BundleAppParameters::setInfoDictionary({{"GitCommitIdentifier", c.identifier}});
        KSAboutTitleView title;
        EXPECT_EQ(title.versionLabel()->text(), c.label);
        // The warning and the bracketed build exclude each other: the log must have the warning
        // exactly when the label has no bracket.
        EXPECT_EQ(log.contains("WARNING::Can't get build version"), QString(c.label).contains('(') == false);
        EXPECT_EQ(title.appNameLabel()->text(), "Lintavo");
    }
    KSLog::setSink(nullptr);
}

TEST_F(KSAboutWindowControllerTest, AnUpdateOfTheListResizesTheOpenWindow)
{
    auto window = openWindow();
    EXPECT_EQ(window->height(), 361 + 30);
    // The list object is changed in place, so the pointer held by the open window stays good. The
    // notification is what tells the window to count its rows and take its height again: 361 + 32
    // + 60 = 453.
    setApps(1);
    KSNotificationCenter::defaultCenter().postNotification(kAdvertisingAppsListDidUpdateNotification);
    EXPECT_EQ(window->height(), 453 + 30);
    EXPECT_EQ(window->tableView()->model()->rowCount(), 11);
}

// The window once kept its light look in the dark style, with pale text on it.
TEST_F(KSAboutWindowControllerTest, EveryTextIsReadableInBothStylesAndEscClosesTheWindow)
{
    const QString zip = KSPaths::cachesPath() + "/screenshots.zip";
    QDir().mkpath(KSPaths::cachesPath());
    QFile file(zip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A real package is installed here, unlike in setApps(), so that the app rows have icon files
    // to draw.
    file.write(packageZip(1, {{"Notes", "notes", "1"}, {"Tasks & Lists", "tasks", "2"}, {"Maps", "maps", "3"}}));
    file.close();
    ASSERT_TRUE(KSAdvertisingAppsList::installPackage(zip));
    for (int apps : {0, 3}) {
        if (apps == 0)
            setApps(0);
        else
            list->configureFromListFile();
        auto window = openWindow();
        // The style is changed while the window is open, so this checks that a window already
        // shown follows the switch, and not only that a new one starts in the right colours.
        for (KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
            KSDesignStyleManager::instance().setDesignStyle(style);
            QCoreApplication::processEvents();
            const QImage shot = ReadableScreenshot::expectReadableWindow(
                window.get(),
                QStringLiteral("about-window-%1-apps-%2").arg(apps).arg(style == KSDesignStyleDark ? "dark" : "light"));
            // Checked without apps only, where a point 3 above the lower edge lies on the bare
            // ground of the table.
            if (apps == 0) {  // below the rows
                EXPECT_EQ(shot.pixelColor(window->width() / 2, window->height() - 3),
                          KSAboutColours::forStyle(style).band)
                    << "the table's ground follows the style";
            }
        }
        // The notice, the version and the apps' descriptions were some 7 points beside 18-point
        // rows: every text is at the system's size at least, whole in its row.
        for (const QLabel *label : window->findChildren<const QLabel *>()) {
            if (label->text().isEmpty() || !label->isVisible())
                continue;
            EXPECT_GE(label->font().pointSizeF(), QApplication::font().pointSizeF()) << label->text().toStdString();
            // A label may hold several lines, so the height needed is that of one line times the
            // number of line breaks plus one.
            const int lines = int(label->text().count(u'\n')) + 1;
            EXPECT_GE(label->height(), lines * label->fontMetrics().height()) << label->text().toStdString();
            EXPECT_LE(label->geometry().bottom(), label->parentWidget()->height() - 1) << label->text().toStdString();
        }
        // Set back so that the window of the next round is again opened in the light style.
        KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
    }
}

}  // namespace
