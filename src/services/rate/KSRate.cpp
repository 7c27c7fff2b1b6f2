/*
 * Decides when to show a modal rating prompt and remembers the outcome in the user defaults, so
 * the decision spans program starts. setupRateUs configures the shared prompt; after that,
 * offerToRateAtPoint is called with the number of a point in the program and asks only at the one
 * drawn at random and stored. Version, earlier answers, waiting time and network must all agree as
 * well. The button handlers record the answer, close the window and send an event.
 */
#include "services/rate/KSRate.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/core/SharedInstance.h"
#include "foundation/system/AlertBlocks.h"
#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/Reachability.h"
#include "foundation/system/WindowPlacement.h"
#include "platform/KSUserDefaults.h"
#include "services/KSModalPresenter.h"
#include "services/KSServiceSettings.h"
#include "services/analytics/KSAnalytics.h"
#include "services/contact/KSDaltrine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The strings are the names under which values are saved; changing one loses what earlier runs
// stored. This one holds the seconds since 1970 from which the wait is counted, and it is moved
// forward by a new version and by each prompt.
const QString kFirstStartKey = u"FSD"_s;
const QString kWasAskedKey = u"WA"_s;
const QString kWasRatedKey = u"WR"_s;
const QString kAppVersionKey = u"AppVer"_s;
const QString kPointsKey = u"rate points"_s;
const QString kPointKey = u"rate point"_s;
constexpr double kSecondsPerDay = 86400;

QString tr(const char *text)
{
    return QCoreApplication::translate("KSRate", text);
}

KSUserDefaults &rateDefaults()
{
    return KSUserDefaults::standardUserDefaults();
}

double secondsSince1970(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

}  // namespace

// --- The window ---

KSRateWindow::KSRateWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_titleField(new QLabel(this))
    , m_descriptionField(new QLabel(this))
    , m_rateButton(new QPushButton(this))
    , m_remindButton(new QPushButton(this))
{
    setObjectName(u"KSRateWindow"_s);
    m_titleField->setObjectName(u"titleField"_s);
    m_descriptionField->setObjectName(u"descriptionField"_s);
    m_rateButton->setObjectName(u"rateButton"_s);
    m_remindButton->setObjectName(u"remindButton"_s);
    for (QLabel *label : {m_titleField, m_descriptionField}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    QFont titleFont = m_titleField->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    m_titleField->setFont(titleFont);
    // The rate button is the default one: Return rates, as the highlighted button promises.
    m_remindButton->setAutoDefault(false);
    m_rateButton->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_remindButton);
    buttons->addWidget(m_rateButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    layout->addWidget(m_titleField);
    layout->addWidget(m_descriptionField);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setFixedWidth(380);
}

// --- The prompt ---

void KSRate::setInstance(KSRate *double_)
{
    SharedInstance<KSRate>::setDouble(double_);
}

KSRate &KSRate::instance()
{
    return SharedInstance<KSRate>::get();
}

KSRate::KSRate()
    : KSRate(Environment())
{
}

KSRate::KSRate(Environment environment)
    : m_environment(std::move(environment))
{
    // Only missing functions are filled in, so a caller may supply a clock or a random source
    // alone. This comes before initialize, which already reads the clock.
    if (!m_environment.now)
        m_environment.now = &QDateTime::currentDateTimeUtc;
    if (!m_environment.random32)
        m_environment.random32 = [] { return QRandomGenerator::global()->generate(); };
    initialize();
}

KSRate::~KSRate()
{
    // The shared prompt goes at the end of the process, after the application: its window is
    // then left to the system.
    if (QCoreApplication::instance())
        delete m_window.data();
}

QDateTime KSRate::now() const
{
    return m_environment.now();
}

void KSRate::initialize()
{
    const QString bundleName = BundleAppParameters::appName();
    m_messageTitle = tr("Love using %1?").arg(bundleName);
    m_message = tr("Please take a moment to rate it.\nThanks for your support!");
    m_rateButtonLabel = tr("Rate");
    m_remindButtonLabel = tr("No, Thanks");
    setAppName(bundleName);
    m_daysUntilPrompt = 1;
    m_remindPeriod = 9;
    updateMessageTitle();
    // A stored 0 counts as no start yet. A new version restarts the wait, but its number is not
    // stored here: offerToRateAtPoint still has to see the difference.
    if (rateDefaults().doubleForKey(kFirstStartKey) == 0 || isNewVersion()) {
        rateDefaults().setDouble(secondsSince1970(now()), kFirstStartKey);
        rateDefaults().synchronize();
    }
    m_askForNewVersions = false;
}

void KSRate::setAppName(const QString &name)
{
    m_appName = name;
    updateMessageTitle();
}

void KSRate::updateMessageTitle()
{
    m_messageTitle = tr("Love using %1?").arg(m_appName.isEmpty() ? BundleAppParameters::appName() : m_appName);
}

quint64 KSRate::pointsCount() const
{
    const QVariant count = rateDefaults().objectForKey(kPointsKey);
    // Nothing stored means one point, and a negative stored number is read as 0.
    return count.isValid() ? quint64(std::max<qint64>(0, count.toLongLong())) : 1;
}

void KSRate::setPointsCount(quint64 count)
{
    // An unchanged count keeps the point already drawn, so calling this at every start does not
    // draw again.
    if (count == pointsCount())
        return;
    rateDefaults().setInteger(qint64(count), kPointsKey);
    rateDefaults().synchronize();
    generateUsedPoint();
}

// Draws the point on first need and then returns the stored one, so it stays the same from start
// to start.
quint64 KSRate::usedPoint()
{
    if (!rateDefaults().objectForKey(kPointKey).isValid())
        generateUsedPoint();
    return quint64(std::max<qint64>(0, rateDefaults().integerForKey(kPointKey)));
}

void KSRate::generateUsedPoint()
{
    const quint64 count = pointsCount();
    // Dividing by 2 to the power 32 gives a fraction from 0 up to, but not including, 1.
    const double random = double(m_environment.random32()) / 4294967296.0;
    // With 3 points and a fraction of 0.5 the product is 1.5, cut to point 1. The minimum keeps a
    // rounded-up product of a huge count in range, and a count of 0 is handled apart because count
    // - 1 would wrap.
    const quint64 point = count == 0 ? 0 : std::min<quint64>(quint64(double(count) * random), count - 1);
    rateDefaults().setInteger(qint64(point), kPointKey);
    rateDefaults().synchronize();
}

bool KSRate::isNewVersion() const
{
    const QString stored = rateDefaults().stringForKey(kAppVersionKey);
    const QString current = BundleAppParameters::versionString();
    // Any difference counts, an older version too. If either string is empty, as on a first run,
    // the version is not new.
    return !stored.isEmpty() && !current.isEmpty() && stored != current;
}

// Returns true only if the prompt was shown. Calls that reach the time check have already updated
// the stored version and flags.
bool KSRate::offerToRateAtPoint(quint64 point)
{
    // A prompt whose "Rate" could open nothing is not made.
    if (point != usedPoint() || !ratingsURL().isValid())
        return false;
    const bool wasRated = rateDefaults().boolForKey(kWasRatedKey);
    const bool wasAsked = rateDefaults().boolForKey(kWasAskedKey);
    // Read before the current version is stored below, after which the difference is gone.
    const bool newVersion = isNewVersion();
    if (wasRated && !(newVersion && m_askForNewVersions))
        return false;
    // A new version forgets the earlier prompt, so the short first wait applies again.
    const bool asked = newVersion ? false : wasAsked;
    rateDefaults().setBool(asked, kWasAskedKey);
    rateDefaults().setBool(false, kWasRatedKey);
    rateDefaults().setObject(BundleAppParameters::versionString(), kAppVersionKey);
    rateDefaults().synchronize();

    const double nowSeconds = secondsSince1970(now());
    const double firstStart = rateDefaults().doubleForKey(kFirstStartKey);
    // A new version is never prompted for at once: this call only starts the wait, and a later one
    // may ask.
    if (newVersion || firstStart == 0) {
        rateDefaults().setDouble(nowSeconds, kFirstStartKey);
        rateDefaults().synchronize();
        return false;
    }
    const double elapsed = nowSeconds - firstStart;
    // With 1 and 9 days, someone not yet asked is due after more than 86400 seconds, someone asked
    // before only after more than 777600. At 100000 seconds the first is prompted and the second
    // is not.
    const bool due = elapsed > double(m_remindPeriod) * kSecondsPerDay
        || (!asked && elapsed > double(m_daysUntilPrompt) * kSecondsPerDay);
    // Asked only when the prompt is due: the first look at the network loads the platform's
    // network information, which would slow every start.
    if (!due || !Reachability::internetAvailable())
        return false;
    askToRate();
    // The next wait counts from this prompt and, with the asked flag set, lasts the longer remind
    // period. The rated flag is left alone, as the rate button may have set it meanwhile.
    rateDefaults().setDouble(nowSeconds, kFirstStartKey);
    rateDefaults().setBool(true, kWasAskedKey);
    rateDefaults().synchronize();
    return true;
}

QUrl KSRate::ratingsURL() const
{
    // Without a store identifier the address is invalid, which also keeps offerToRateAtPoint from
    // prompting.
    return m_appStoreID.isEmpty() ? QUrl() : appStorePageURLForID(m_appStoreID);
}

void KSRate::openRatingsPageInAppStore()
{
    const QUrl url = ratingsURL();
    if (!url.isValid())
        return;
    // Opening the page counts as having rated; what the user does there is not known here.
    rateDefaults().setBool(true, kWasRatedKey);
    rateDefaults().synchronize();
    openURLInWorkspace(url);
}

// Creates the window on first use and copies the texts into it then. Later changes of the name or
// message do not reach an existing window, so they must be set before the first call.
KSRateWindow *KSRate::window()
{
    if (!m_window) {
        m_window = new KSRateWindow;
        m_window->titleField()->setText(m_messageTitle);
        m_window->descriptionField()->setText(m_message);
        m_window->rateButton()->setText(m_rateButtonLabel);
        m_window->remindButton()->setText(m_remindButtonLabel);
        QObject::connect(m_window->rateButton(), &QPushButton::clicked, m_window, [this] { rightButtonSelector(); });
        QObject::connect(m_window->remindButton(), &QPushButton::clicked, m_window, [this] { leftButtonSelector(); });
    }
    return m_window;
}

void KSRate::askToRate()
{
    KSRateWindow *prompt = window();
    // The width is fixed and the texts wrap, so the height is fitted to them before the window is
    // centred.
    prompt->adjustSize();
    WindowPlacement::placeCentred(prompt);
    KSModalPresenter::runModal(*prompt);
    sendEvent(u"ask_to_rate"_s, pointLabel());
}

void KSRate::hideRateWindow()
{
    // Both buttons end the dialog with the same result; what was chosen is recorded by their
    // handlers, not by the result code.
    if (m_window)
        m_window->done(QDialog::Accepted);
}

void KSRate::leftButtonSelector()
{
    hideRateWindow();
    sendEvent(u"remind later"_s, pointLabel());
}

void KSRate::rightButtonSelector()
{
    openRatingsPageInAppStore();
    hideRateWindow();
    sendEvent(u"rated"_s, pointLabel());
}

QString KSRate::pointLabel()
{
    return u"point: %1"_s.arg(usedPoint());
}

void KSRate::sendEvent(const QString &action, const QString &label)
{
    KSAnalytics::instance().sendEvent(u"rate_us"_s, action, label);
}

// Asks whether the user likes the program, independently of points and waiting time. A yes leads
// to the ratings page, a no to a feedback mail. With a valid address the yes also sets the rated
// flag, so offerToRateAtPoint stays quiet until a new version.
void KSRate::rateAppButtonHandler()
{
    AlertBlocks::showTitledAlert(
        nullptr, QString(), tr("Enjoy using %1?").arg(instance().appName()), QString(),
        AlertBlocks::AlertStyle::Informational, tr("Not Really"), {tr("Yes, I like it")},
        [](int) {
            instance().openRatingsPageInAppStore();
            instance().sendEvent(u"rated"_s, u"about"_s);
        },
        [] {
            KSDaltrine::feedbackMailWithAppName(instance().appName());
            instance().sendEvent(u"support"_s, u"about"_s);
        });
}

void setupRateUs()
{
    KSRate &rate = KSRate::instance();
    rate.setAskForNewVersions(true);
    rate.setDaysUntilPrompt(1);
    rate.setRemindPeriod(9);
    // With a single point the draw can only give 0, so the prompt belongs to point 0.
    rate.setPointsCount(1);
    rate.setAppName(u"Lintavo"_s);
    rate.setAppStoreID(KSServiceSettings::value(KSServiceSettings::kStoreIdentifierKey));
    // Comes last because window() creates the window here and copies the title, which must already
    // hold the name set above.
    rate.window()->setWindowTitle(QString());
}
