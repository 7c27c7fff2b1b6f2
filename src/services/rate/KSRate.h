// The rating prompt: now and then a small application-modal window asks the user to rate the
// product in the store. Whether it may show is decided by day rules over the user-defaults keys
// "FSD" (start of the current wait, seconds since 1970), "WA" (shown since then), "WR" (rated) and
// "AppVer" (version of the last offer), by an offer point drawn once among "rate points" (kept in
// "rate point"), and by the internet being reachable. The store page is the "storePageAddress"
// setting with the product's store identifier; without either nothing opens.
//
// The shared prompt is configured by setupRateUs() at start-up. Main thread only; an offer returns
// when the prompt has closed.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

// The prompt's window: closing it (its close button, Escape) ends the modal run like a button.
class KSRateWindow : public QDialog
{
    Q_OBJECT
public:
    explicit KSRateWindow(QWidget *parent = nullptr);

    QLabel *titleField() const { return m_titleField; }
    QLabel *descriptionField() const { return m_descriptionField; }
    QPushButton *rateButton() const { return m_rateButton; }
    QPushButton *remindButton() const { return m_remindButton; }

private:
    QLabel *m_titleField;
    QLabel *m_descriptionField;
    QPushButton *m_rateButton;
    QPushButton *m_remindButton;
};

class KSRate
{
public:
    // What the prompt reads of its surroundings; tests give their own.
    struct Environment
    {
        std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc;
        // A uniform 32-bit random value.
        std::function<quint32()> random32;
    };

    static KSRate &instance();
    // Tests put a double in place of the shared one; nullptr brings the shared one back.
    static void setInstance(KSRate *double_);
    KSRate();
    explicit KSRate(Environment environment);
    virtual ~KSRate();

    bool askForNewVersions() const { return m_askForNewVersions; }
    void setAskForNewVersions(bool ask) { m_askForNewVersions = ask; }
    quint64 daysUntilPrompt() const { return m_daysUntilPrompt; }
    void setDaysUntilPrompt(quint64 days) { m_daysUntilPrompt = days; }
    quint64 remindPeriod() const { return m_remindPeriod; }
    void setRemindPeriod(quint64 days) { m_remindPeriod = days; }
    QString appName() const { return m_appName; }
    void setAppName(const QString &name);
    QString appStoreID() const { return m_appStoreID; }
    void setAppStoreID(const QString &identifier) { m_appStoreID = identifier; }
    QString messageTitle() const { return m_messageTitle; }
    QString message() const { return m_message; }
    QString rateButtonLabel() const { return m_rateButtonLabel; }
    QString remindButtonLabel() const { return m_remindButtonLabel; }

    // "rate points", 1 when absent. Setting another count stores it and draws a new point.
    quint64 pointsCount() const;
    void setPointsCount(quint64 count);
    // "rate point", drawn first when absent.
    quint64 usedPoint();
    // Stores pointsCount × (random / 2^32), truncated, as "rate point".
    void generateUsedPoint();

    // Shows the prompt when the rules allow and a store page is set; true when it was shown.
    virtual bool offerToRateAtPoint(quint64 point);
    // Marks the product rated and opens the store page; nothing without a store page.
    void openRatingsPageInAppStore();
    // Invalid without a store identifier or store page address.
    QUrl ratingsURL() const;
    bool isNewVersion() const;

    // The window, made and filled with the texts on first use.
    KSRateWindow *window();
    // Runs the prompt and reports it.
    void askToRate();
    void hideRateWindow();
    // The window's buttons: "No, Thanks" and "Rate".
    void leftButtonSelector();
    void rightButtonSelector();
    void updateMessageTitle();

    // A question in place of the window: "Yes, I like it" opens the store page, "Not Really"
    // writes the feedback mail.
    static void rateAppButtonHandler();

private:
    void initialize();
    void sendEvent(const QString &action, const QString &label);
    QString pointLabel();
    QDateTime now() const;

    Environment m_environment;
    bool m_askForNewVersions = false;
    quint64 m_daysUntilPrompt = 1;
    quint64 m_remindPeriod = 9;
    QString m_messageTitle;
    QString m_message;
    QString m_rateButtonLabel;
    QString m_remindButtonLabel;
    QString m_appStoreID;
    QString m_appName;
    QPointer<KSRateWindow> m_window;
};

// The start-up configuration of the shared prompt: asks again for new versions, first after one
// day, then every nine, at one offer point, for "Lintavo", with the "storeIdentifier" setting.
void setupRateUs();
