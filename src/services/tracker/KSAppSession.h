// Counts the program's sessions and remembers its first launch, in the standard user defaults:
// "currentSessionNumber" (sessions so far), "firstLaunchDate" and "allSessionsDuration" (seconds).
// Making the shared instance starts a session; the program makes it once per launch, so the
// number counts launches. This counter is the session's own, apart from the "SessionInfo" that
// the run-once-per-session helper reads. Used from the main thread.
#pragma once

#include <QDateTime>
#include <QString>

template <typename T>
class SharedInstance;

class KSAppSession
{
public:
    static KSAppSession &instance();
    // Tests put a double in place of the shared one; nullptr brings the shared one back.
    static void setInstance(KSAppSession *double_);
    virtual ~KSAppSession() = default;

    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void incrementSessionNumber();
    void incrementAllSessionsDuration();

    // Both store 0 first when nothing is stored yet.
    static qint64 currentSessionNumber();
    static double allSessionsDuration();
    // Seconds since the shared session started; 0 outside a session.
    static double currentSessionDuration();
    // Seconds since the first launch; stores now as the first launch when none is stored.
    static double durationSinceFirstLaunch();

    static QString currentSessionDurationRange();
    static QString durationRangeSinceFirstLaunch();
    // The bucket texts of a duration in seconds; each bound belongs to the bucket above it.
    static QString sessionDurationRangeForDuration(double seconds);
    static QString sinceFirstLaunchRangeForDuration(double seconds);

    QDateTime startSessionDate() const { return m_startSessionDate; }
    void setStartSessionDate(const QDateTime &date) { m_startSessionDate = date; }

protected:
    KSAppSession();

    friend class SharedInstance<KSAppSession>;  // makes the shared one

private:
    QDateTime m_startSessionDate;  // invalid outside a session
};
