/*
 * Feeds the news list model with hand-made replies and stored dictionaries, then checks which
 * items it keeps, what it tells its delegate and what it leaves in the user defaults. The model
 * gets its clock from the fixture, so a test moves time by assigning to now. A recording delegate
 * turns each report into a line of its journal, where the order of the reports can be compared
 * too. The badge date and the last loaded date outlive a model, so SetUp removes both before each
 * test of the fixture. Further tests cover single items, with their fields, images and buttons,
 * and the strict reading of date texts.
 */
#include "services/news/KSNewsCenterData.h"

#include "NewsTestSupport.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/BundleAppParameters.h"
#include "services/news/NewsDateText.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace NewsTest;

namespace {

// Writes each report of the list model as one line.
class RecordingDelegate : public KSNewsCenterDataDelegate
{
public:
    // The two reports are separate: "update" says that the list was updated, "save" that its
    // stored form should be written.
    void newsCenterDataDidUpdate(KSNewsCenterData *) override { journal << "update"; }
    void newsCenterDataWasChanged(KSNewsCenterData *) override { journal << "save"; }
    // The identifier goes into the line so that a test can tell which item of a reply was chosen.
    void showPushNotification(KSNewsCenterData *, const KSBaseNewsItem &news) override
    {
        journal << "push " + news.newsID();
    }
    void newsCenterDataBadgeDueWasChanged(KSNewsCenterData *) override { journal << "badge"; }

    // Lines stay in the order of the calls. Tests clear the journal before the step they are
    // interested in.
    QStringList journal;
};

class KSNewsCenterDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The identifier that an item's "Exceptions" list is compared with.
        BundleAppParameters::setInfoDictionary({{"CFBundleIdentifier", "org.lintavo.Lintavo"}});
        // The two dates live in different stores: the badge date in the standard defaults, the
        // last loaded date in the model's own.
        KSUserDefaults::standardUserDefaults().removeObjectForKey("NEED_SHOW_BADGE_KEY");
        KSNewsCenterData::userDefaults().removeObjectForKey("lastLoadedDate");
    }

    // Without a stored dictionary the model starts empty. The clock reads now at each call, so a
    // later assignment reaches a model that already exists. It also captures the fixture, so the
    // model must not outlive the test.
    std::unique_ptr<KSNewsCenterData> model(const std::optional<QVariantMap> &stored = std::nullopt,
                                            bool exceptions = true)
    {
        auto data = std::make_unique<KSNewsCenterData>(stored, exceptions, [this] { return now; });
        // Set after construction, so whatever happens while the stored list is read does not
        // appear in the journal.
        data->setDelegate(&delegate);
        return data;
    }

    // Keeps the list's own order, so comparing the result checks sorting as well as content.
    static QStringList ids(const KSNewsCenterData &data)
    {
        QStringList list;
        for (qsizetype i = 0; i < data.numberOfNews(); ++i)
            list << data.newsAtIndex(i)->newsID();
        return list;
    }

    QDateTime now = at(12);
    RecordingDelegate delegate;
};

TEST_F(KSNewsCenterDataTest, ARepliesIDsDecideWhichStoredItemsStay)
{
    const QVariantMap stored{{"news", QVariantList{item("A", 9), item("B", 8), item("C", 7)}}};
    // "newsIDs" names the stored items that stay: B is not listed and goes, while the unknown Z
    // adds nothing. A reply without the key drops every stored item, just like an empty list, but
    // a value that is not a list leaves them all. Inside a list, the number and the null are
    // passed over and only B counts.
    const struct
    {
        const char *name;
        QVariantMap reply;
        QStringList expected;
    } cases[] = {
        {"listed", {{"newsIDs", QVariantList{"A", "C", "Z"}}}, {"A", "C"}},
        {"empty list", {{"newsIDs", QVariantList{}}}, {}},
        {"no list", {{"ts", QVariantMap{{"NOW()", "x"}}}}, {}},
        {"no list, one new item", {{"news", QVariantList{item("D", 6)}}}, {"D"}},
        {"not a list", {{"newsIDs", "A"}}, {"A", "B", "C"}},
        {"elements that are not IDs", {{"newsIDs", QVariantList{"B", 7, QVariant::fromValue(nullptr)}}}, {"B"}},
    };
    for (const auto &c : cases) {
        // A new model for each case, since a reply changes the list it is applied to.
        auto data = model(stored);
        data->addNewsData(c.reply);
        EXPECT_EQ(ids(*data), c.expected) << c.name;
    }
}

TEST_F(KSNewsCenterDataTest, AReplyWithOnlyTheServerTimeIsSavedAndReported)
{
    auto data = model(QVariantMap{{"news", QVariantList{item("A", 9)}}});
    EXPECT_TRUE(data->lastDate().isNull());
    data->addNewsData(QVariantMap{{"ts", QVariantMap{{"NOW()", "2024-05-10 12:00:00"}}},
                                  {"newsIDs", QVariantList{"A"}},
                                  {"news", QVariantList{}}});
    // One save and one update, in this order, although the list of items is the same as before.
    EXPECT_EQ(delegate.journal, (QStringList{"save", "update"}));
    EXPECT_EQ(data->lastDate(), "2024-05-10 12:00:00");
    EXPECT_EQ(data->toDictionary().value("ts").toMap().value("NOW()"), "2024-05-10 12:00:00");

    // A server time of another type changes nothing.
    delegate.journal.clear();
    // Here "ts" is a text instead of a dictionary; in the next reply it is a dictionary with a
    // number inside. Both replies are still processed, and the earlier time stays.
    data->addNewsData(QVariantMap{{"ts", "2030-01-01 00:00:00"}, {"newsIDs", QVariantList{"A"}}});
    data->addNewsData(QVariantMap{{"ts", QVariantMap{{"NOW()", 5}}}, {"newsIDs", QVariantList{"A"}}});
    EXPECT_EQ(data->lastDate(), "2024-05-10 12:00:00");
    EXPECT_EQ(ids(*data), QStringList{"A"});

    data->addNewsData(std::nullopt);
    // The four lines come from the two replies above; the absent reply adds none.
    EXPECT_EQ(delegate.journal, (QStringList{"save", "update", "save", "update"}));
}

TEST_F(KSNewsCenterDataTest, ItemsForThisApplicationOnlyAreFilteredFromRepliesNotFromTheStore)
{
    // X lists this application among its exceptions and is meant to be left out. Y lists only
    // another one, and its null element must not count as a match.
    const QVariantMap excluded = item("X", 9, {{"Exceptions", QVariantList{"org.other.App", "org.lintavo.Lintavo"}}});
    const QVariantMap elsewhere = item("Y", 8, {{"Exceptions", QVariantList{"org.other.App", QVariant()}}});
    const QVariantMap reply{{"news", QVariantList{excluded, elsewhere}}};

    auto filtering = model();
    filtering->addNewsData(reply);
    EXPECT_EQ(ids(*filtering), QStringList{"Y"});

    // With the second argument false the model takes X from a reply as well.
    auto unfiltered = model(std::nullopt, false);
    unfiltered->addNewsData(reply);
    EXPECT_EQ(ids(*unfiltered), (QStringList{"X", "Y"}));

    // The same items given as the stored list all stay, even with filtering on.
    EXPECT_EQ(ids(*model(reply)), (QStringList{"X", "Y"}));

    // Every new item filtered out: nothing to save, even though the relevance step dropped items.
    delegate.journal.clear();
    auto stored = model(QVariantMap{{"news", QVariantList{item("A", 7)}}});
    stored->addNewsData(QVariantMap{{"news", QVariantList{excluded}}});
    // The reply has no "newsIDs", so the stored A goes, and X is filtered out: the list ends up
    // empty.
    EXPECT_EQ(ids(*stored), QStringList{});
    EXPECT_EQ(delegate.journal, QStringList{"update"});
}

TEST_F(KSNewsCenterDataTest, TheNewestFreshPushedItemOfAReplyIsDelivered)
{
    // The push date lies after now, so these items are still fresh. The newest stands in the
    // middle, so that neither the first nor the last position wins by chance.
    const QVariantMap future{{"pushDueDate", text(18)}};
    const QVariantList three{item("10", 10, future), item("12", 12, future), item("11", 11, future)};
    // An item must be newer than the last loaded date, not just equal to it: with at(12) stored,
    // item 12 is not delivered. At most one item of a reply is pushed. In the last case g is newer
    // than f but has no push date, so f is delivered.
    const struct
    {
        const char *name;
        QVariantList news;
        QDateTime lastLoaded;
        QStringList expected;
    } cases[] = {
        {"newest wins", three, at(9), {"push 12"}},
        {"nothing fetched before", three, {}, {"push 12"}},
        {"all older than the last fetched", three, at(12), {}},
        {"equal dates keep the first", {item("a", 11, future), item("b", 11, future)}, {}, {"push a"}},
        {"push date passed", {item("p", 10, {{"pushDueDate", text(11)}})}, {}, {}},
        {"no push date", {item("n", 10)}, {}, {}},
        {"a later item without a push date", {item("f", 10, future), item("g", 11)}, {}, {"push f"}},
    };
    for (const auto &c : cases) {
        // An invalid date stands for a first run, and the key is then removed so that the previous
        // case's date does not remain.
        if (c.lastLoaded.isValid())
            KSNewsCenterData::userDefaults().setObject(c.lastLoaded, "lastLoadedDate");
        else
            KSNewsCenterData::userDefaults().removeObjectForKey("lastLoadedDate");
        auto data = model();
        delegate.journal.clear();
        data->addNewsData(QVariantMap{{"news", c.news}});
        // Only the push lines matter here, so the other reports are taken out before comparing.
        delegate.journal.removeAll("save");
        delegate.journal.removeAll("update");
        delegate.journal.removeAll("badge");
        EXPECT_EQ(delegate.journal, c.expected) << c.name;
    }
    // The newest date fetched is kept, in the shared suite too.
    KSNewsCenterData::userDefaults().setObject(at(9), "lastLoadedDate");
    // The three items reach up to at(12), which has to replace the at(9) stored just above, both
    // in the model and in the defaults.
    auto data = model();
    data->addNewsData(QVariantMap{{"news", three}});
    EXPECT_EQ(data->lastLoadedDate(), at(12));
    EXPECT_EQ(KSNewsCenterData::userDefaults().objectForKey("lastLoadedDate").toDateTime(), at(12));
    // The stored list is no fetch.
    KSNewsCenterData::userDefaults().removeObjectForKey("lastLoadedDate");
    EXPECT_FALSE(model(QVariantMap{{"news", three}})->lastLoadedDate().isValid());
}

TEST_F(KSNewsCenterDataTest, TheBadgeDateFollowsTheNewestItemWhoseBadgeIsDueAndIsNeverCleared)
{
    auto data = model();
    // Item ten is newer, but its badge is no longer due, so nine decides. What is kept is the
    // item's own date, at(9), not its badge date.
    data->addNewsData(QVariantMap{{"news", QVariantList{item("nine", 9, {{"badgeDueDate", text(12, 0, 11)}}),
                                                        item("ten", 10, {{"badgeDueDate", text(12, 0, 9)}})}},
                                  {"newsIDs", QVariantList{"nine", "ten"}}});
    EXPECT_EQ(data->latestBadgeDate(), at(9));
    EXPECT_TRUE(delegate.journal.contains("badge"));
    // Also written to the standard defaults, from which the next model picks it up.
    EXPECT_EQ(KSUserDefaults::standardUserDefaults().objectForKey("NEED_SHOW_BADGE_KEY").toDateTime(), at(9));

    // A day later nothing is due; the date stays, and no change is reported.
    now = at(12, 0, 12);
    delegate.journal.clear();
    // Moving the clock alone does nothing; the state is worked out again on this call.
    data->checkBadgeState();
    EXPECT_EQ(data->latestBadgeDate(), at(9));
    EXPECT_TRUE(delegate.journal.isEmpty());

    // A new model reads it back; an earlier date replaces a later one.
    auto again = model();
    EXPECT_EQ(again->latestBadgeDate(), at(9));
    // The setter takes the value as it is and does not keep the later of the two dates.
    again->setLatestBadgeDate(at(8));
    EXPECT_EQ(again->latestBadgeDate(), at(8));
    delegate.journal.clear();
    // Setting the same date again is no change, so no badge report follows.
    again->setLatestBadgeDate(at(8));
    EXPECT_TRUE(delegate.journal.isEmpty());
}

TEST_F(KSNewsCenterDataTest, TheStoredFormKeepsTheThirtyNewestItems)
{
    QVariantList news;
    // Two items share each day: i / 2 + 1 gives day 1 for items 0 and 1, and day 18 for item 34.
    // The day is padded to two digits because the date format is strict.
    for (int i = 0; i < 35; ++i)
        news << item(QString::number(i), -1, {{"date", QStringLiteral("2024-05-%1 08:00:00").arg(i / 2 + 1, 2, 10, QChar('0'))},
                                             {"isNew", i % 2 == 0}});
    // Item 0 would be among the oldest; its new date makes it the newest. That leaves 1, then 2
    // and 3, then 4 and 5 as the five oldest, so the cut at 30 does not fall between two items of
    // the same day.
    news[0] = item("0", -1, {{"date", "2024-05-30 08:00:00"},
                             {"Buttons", QVariantList{QVariantMap{{"title", "Open"}, {"url", "a.example"}}}}});
    auto data = model();
    data->addNewsData(QVariantMap{{"news", news}});
    // The model itself holds all 35; only the stored form is shortened.
    ASSERT_EQ(data->numberOfNews(), 35);

    const QVariantMap stored = data->toDictionary();
    // Keys that the reply did not have are not made up.
    EXPECT_FALSE(stored.contains("ts"));
    EXPECT_FALSE(stored.contains("newsIDs"));
    const QVariantList items = stored.value("news").toList();
    ASSERT_EQ(items.size(), 30);
    EXPECT_EQ(items.first().toMap().value("newsId"), "0");
    EXPECT_EQ(items.first().toMap().value("Buttons").toList().size(), 1);
    for (const QVariant &entry : items.mid(1)) {
        // An item without buttons is stored without the key, not with an empty list.
        EXPECT_FALSE(entry.toMap().contains("Buttons"));
        // The flag has to stay a real boolean and must not turn into a number or a text.
        EXPECT_EQ(entry.toMap().value("isNew").typeId(), QMetaType::Bool);
    }
    // The five oldest are left out.
    const QStringList kept = [&] {
        QStringList list;
        for (const QVariant &entry : items)
            list << entry.toMap().value("newsId").toString();
        return list;
    }();
    for (const char *old : {"1", "2", "3", "4", "5"})
        EXPECT_FALSE(kept.contains(old)) << old;
    // A model made from an empty dictionary gives an empty one back.
    EXPECT_TRUE(model(QVariantMap{})->toDictionary().isEmpty());
}

TEST_F(KSNewsCenterDataTest, ItemsReadAbsentNullAndWronglyTypedFields)
{
    // Each field is wrong in its own way: a number as title, nulls, an hour with one digit, a list
    // as date, a text instead of the exceptions list. Among the buttons, the plain text is
    // dropped, and the two dictionaries stay even though each is incomplete.
    const QVariantMap dictionary{{"newsId", "N"},
                                 {"title", 12},
                                 {"message", QVariant::fromValue(nullptr)},
                                 {"image", QVariant::fromValue(nullptr)},
                                 {"date", "2024-05-10 9:00:00"},
                                 {"badgeDueDate", QVariantList{}},
                                 {"Exceptions", "org.lintavo.Lintavo"},
                                 {"Buttons", QVariantList{"Open", QVariantMap{{"title", "Go"}}, QVariantMap{{"url", 5}}}}};
    const KSBaseNewsItem item(dictionary);
    EXPECT_TRUE(item.isNew());
    // A wrongly typed title counts as absent and gives a null string, whereas the null message
    // below gives an empty one.
    EXPECT_TRUE(item.title().isNull());
    EXPECT_EQ(item.message(), "");
    // Comparing with "" also succeeds for a null string in Qt, so the difference needs this second
    // check.
    EXPECT_FALSE(item.message().isNull());
    EXPECT_EQ(item.imageBase64(), "");
    EXPECT_FALSE(item.image().isNull());  // the application's icon
    EXPECT_FALSE(item.date().isValid());
    EXPECT_FALSE(item.badgeDueDate().isValid());
    EXPECT_FALSE(item.exceptions().has_value());
    // A button without a title keeps its place with a null title, so the positions still match the
    // action indices.
    EXPECT_EQ(item.actionsTitles(), (QStringList{"Go", QString()}));

    const QVariantMap stored = item.toDictionary();
    // Fields that could not be read are left out, nulls come back as empty texts, and the absent
    // "isNew" is written as true. The button with the number as url becomes an empty dictionary.
    EXPECT_EQ(stored, (QVariantMap{{"newsId", "N"},
                                   {"message", ""},
                                   {"image", ""},
                                   {"isNew", true},
                                   {"Buttons", QVariantList{QVariantMap{{"title", "Go"}}, QVariantMap{}}}}));

    // False or a numeric zero of either type marks an item as read.
    for (const QVariant &flag : {QVariant(false), QVariant(0.0), QVariant(qint64(0))})
        EXPECT_FALSE(KSBaseNewsItem(QVariantMap{{"isNew", flag}}).isNew()) << flag.typeName();
    // Texts and nulls are not taken as false, not even "NO", so such an item stays new.
    for (const QVariant &flag : {QVariant("NO"), QVariant::fromValue(nullptr), QVariant(1.0)})
        EXPECT_TRUE(KSBaseNewsItem(QVariantMap{{"isNew", flag}}).isNew()) << flag.typeName();
}

TEST_F(KSNewsCenterDataTest, ImagesDecodeSkippingLineBreaksAndFallBackToTheIcon)
{
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    QString base64 = QString::fromLatin1(png.toBase64());
    // A line break in the middle of the text, as in wrapped Base64, must not spoil the decoding.
    base64.insert(10, "\n");
    const KSBaseNewsItem picture(QVariantMap{{"image", base64}});
    EXPECT_EQ(picture.image().size(), QSize(4, 4));
    const QImage icon = KSBaseNewsItem::appIcon();
    EXPECT_FALSE(icon.isNull());
    // Data that does not decode to a picture gives the application's icon, never a null image.
    EXPECT_EQ(KSBaseNewsItem(QVariantMap{{"image", "not an image"}}).image(), icon);
}

TEST_F(KSNewsCenterDataTest, ButtonsOpenWebLinksOnlyAndReportTheClick)
{
    AnalyticsRecorder analytics;
    QList<QUrl> opened;
    // This opener writes to a local list, so the previous one has to be back before the test ends.
    const URLOpener previous = setURLOpener([&opened](const QUrl &url) { opened << url; });
    const struct
    {
        QString url;
        QString expected;  // empty: nothing opens
    } cases[] = {
        {"lintavo.example/offer?x=1", "http://lintavo.example/offer?x=1"},
        {"https://lintavo.example/a", "https://lintavo.example/a"},
        {"http://lintavo.example", "http://lintavo.example"},
        {"", ""},
        {"http://", ""},
        {"javascript:alert(1)", ""},
        {"lintavo example", ""},
    };
    for (const auto &c : cases) {
        opened.clear();
        // Discards what the case before has left in the recorder.
        analytics.take();
        const KSBaseNewsItem item(
            QVariantMap{{"title", "Offer"}, {"Buttons", QVariantList{QVariantMap{{"title", "Buy"}, {"url", c.url}}}}});
        // The return value tells whether a link was opened.
        EXPECT_EQ(item.doAction(0), !c.expected.isEmpty()) << c.url.toStdString();
        EXPECT_EQ(opened.isEmpty() ? QString() : opened.first().toString(), c.expected) << c.url.toStdString();
        // The click is reported only when a link really opens, with the item's title followed by
        // the button's.
        EXPECT_EQ(analytics.take(), c.expected.isEmpty() ? QStringList() : QStringList{"NewsCenter | ButtonClicked=Offer -> Buy"})
            << c.url.toStdString();
    }
    const KSBaseNewsItem two(QVariantMap{{"Buttons", QVariantList{QVariantMap{{"title", "A"}, {"url", "a.example"}},
                                                                  QVariantMap{{"title", "B"}}}}});
    EXPECT_FALSE(two.doAction(1));  // no url
    // Two buttons have the indices 0 and 1, so 2 and -1 lie just outside on either side and are
    // refused.
    EXPECT_FALSE(two.doAction(2));
    EXPECT_FALSE(two.doAction(-1));
    EXPECT_EQ(two.indexOfActionWithTitle("B"), 1);
    EXPECT_EQ(two.indexOfActionWithTitle("C"), -1);
    setURLOpener(previous);
}

TEST_F(KSNewsCenterDataTest, ReadingAnItemAsksForASave)
{
    auto data = model(QVariantMap{{"news", QVariantList{item("A", 9)}}});
    delegate.journal.clear();
    data->newsAtIndex(0)->setIsNew(false);
    // The flag is already false here, yet a second save is asked for: the setter reports every
    // call, not only changes.
    data->newsAtIndex(0)->setIsNew(false);
    EXPECT_EQ(delegate.journal, (QStringList{"save", "save"}));
    // Both lookups return the same object, not a copy. An unknown identifier and an index past the
    // end give null.
    EXPECT_EQ(data->newsByID("A"), data->newsAtIndex(0));
    EXPECT_EQ(data->newsByID("B"), nullptr);
    EXPECT_EQ(data->newsAtIndex(1), nullptr);
}

TEST_F(KSNewsCenterDataTest, TheListIsSortedNewestFirstWithUndatedItemsLast)
{
    auto data = model();
    data->addNewsData(QVariantMap{{"news", QVariantList{item("u1", -1), item("9", 9), item("u2", -1), item("11", 11)}}});
    // The earlier items have to be listed here or the reply would drop them. The number and the
    // text among the news are no items and are passed over.
    data->addNewsData(QVariantMap{{"newsIDs", QVariantList{"u1", "9", "u2", "11", "10"}},
                                  {"news", QVariantList{item("10", 10), 42, "junk"}}});
    // The new item is sorted in between the older ones, and the two undated items keep their order
    // from the first reply.
    EXPECT_EQ(ids(*data), (QStringList{"11", "10", "9", "u1", "u2"}));
}

TEST(NewsDateTextTest, DateTextsAreStrictLocalTimes)
{
    // A zone with summer time is needed for the skipped hour below. The variable stays set for the
    // tests that run after this one.
    qputenv("TZ", "Europe/Berlin");
    // The format is exact: a blank between date and time, two digits for each part, seconds
    // included and nothing after them. 29 February passes for 2024, a leap year, and fails for
    // 2023. A number is refused even if its digits look like a date.
    const struct
    {
        QVariant value;
        QDateTime expected;
    } cases[] = {
        {"2024-05-10 09:05:07", QDateTime(QDate(2024, 5, 10), QTime(9, 5, 7), Qt::LocalTime)},
        {"2024-02-29 23:59:59", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::LocalTime)},
        {"2023-02-29 10:00:00", {}},
        {"2024-05-10 24:00:00", {}},
        {"2024-05-10T09:05:07", {}},
        {"2024-05-10 09:05", {}},
        {"2024-05-10 09:05:07 ", {}},
        {QString::fromUtf8("2024-05-10 0\u0669:05:07"), {}},  // an Arabic-Indic digit
        {"2024-03-31 02:30:00", {}},                          // skipped by summer time
        {20240510, {}},
    };
    // Qt treats all invalid date-times as equal, so an empty expected value matches any refused
    // text.
    for (const auto &c : cases)
        EXPECT_EQ(NewsDateText::dateFromValue(c.value), c.expected) << c.value.toString().toStdString();
    EXPECT_EQ(NewsDateText::textFromDate(QDateTime(QDate(2024, 5, 10), QTime(9, 5, 7), Qt::LocalTime)),
              "2024-05-10 09:05:07");
    // An invalid date gives a null string, not some placeholder date.
    EXPECT_TRUE(NewsDateText::textFromDate({}).isNull());
}

}  // namespace
