// The one way usage events leave the program: each event (category, action, label, optional
// value) becomes one mobile-analytics event, recorded and submitted at once. Events sent before
// setTrackingID, with an empty category, or in debug mode are dropped without a word. The
// category, action and label texts are what the maker's reports are built on, so callers keep
// them exactly. Used from the main thread.
#pragma once

#include <QString>

#include <optional>

template <typename T>
class SharedInstance;

class KSAnalytics
{
public:
    static KSAnalytics &instance();
    // Tests put a double in place of the shared facade; nullptr brings the shared one back.
    static void setInstance(KSAnalytics *facade);
    virtual ~KSAnalytics() = default;

    // Configures the client for the application, with credentials from the identity pool that
    // the "analyticsIdentityPoolIdentifier" setting names.
    void setTrackingID(const QString &applicationIdentifier);

    // The event's type is the category. Its one attribute is action = label, or "Action" = action
    // when the label is empty, and none without an action; its one metric, label = value, needs
    // both a value and a label.
    virtual void sendEvent(const QString &category, const QString &action,
                           const QString &label, std::optional<double> value = std::nullopt);
    // "Window" / "Shown" / value.
    void sendScreenEventWithValue(const QString &value);
    // The event goes out only the first time ever that the key is used.
    void sendEventOnce(const QString &key, const QString &category, const QString &action,
                       const QString &label, std::optional<double> value = std::nullopt);
    // The event goes out at most once per session for the key.
    void sendEventOncePerSession(const QString &key, const QString &category,
                                 const QString &action, const QString &label,
                                 std::optional<double> value = std::nullopt);

    // While set, nothing is sent. Nothing in the program sets it.
    bool debugMode() const { return m_debugMode; }
    void setDebugMode(bool debugMode) { m_debugMode = debugMode; }
    bool initialized() const { return m_initialized; }
    void setInitialized(bool initialized) { m_initialized = initialized; }

protected:
    KSAnalytics();

    friend class SharedInstance<KSAnalytics>;  // makes the shared one

private:
    void initialize();

    bool m_initialized = false;
    bool m_debugMode = false;
};
