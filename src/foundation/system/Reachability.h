// Whether the internet (or the local network) can be reached, and telling the user when it
// cannot.
//
// The answer comes from QNetworkInformation where a backend loads, otherwise from the network
// interfaces; when neither can tell, the network counts as reachable, so that nothing that
// needs it is refused on a guess. The status rules work on the classic reachability flag bits.
#pragma once

#include <QHostAddress>
#include <QNetworkInformation>
#include <QObject>

#include <memory>
#include <optional>

class Reachability : public QObject
{
public:
    enum NetworkStatus { NotReachable = 0, ReachableViaNetwork = 1 };

    enum Flag : quint32 {
        FlagReachable = 2,
        FlagConnectionRequired = 4,
        FlagConnectionOnTraffic = 8,
        FlagInterventionRequired = 16,
        FlagConnectionOnDemand = 32,
        FlagIsDirect = 131072,
    };

    // nullptr for an empty host name or a null address.
    static std::unique_ptr<Reachability> reachabilityWithHostName(const QString &hostName);
    static std::unique_ptr<Reachability> reachabilityWithAddress(const QHostAddress &address);
    static std::unique_ptr<Reachability> reachabilityForInternetConnection();
    static std::unique_ptr<Reachability> reachabilityForLocalWiFi();

    NetworkStatus currentReachabilityStatus() const;
    bool connectionRequired() const;

    // Posts "kNetworkReachabilityChangedNotification" (sender: this object) on every change, on
    // this object's thread. False when changes cannot be watched here.
    bool startNotifier();
    void stopNotifier();

    // The internet rule and the local-network rule over flag bits.
    static NetworkStatus networkStatusForFlags(quint32 flags);
    static NetworkStatus localWiFiStatusForFlags(quint32 flags);
    // Flag bits for what QNetworkInformation reports; nothing when it does not know.
    static std::optional<quint32> flagsForReachability(QNetworkInformation::Reachability reachability,
                                                       bool localNetwork);

    static bool internetAvailable();
    // Forces the answer of internetAvailable() (tests take the network away this way); nullopt
    // asks the system again.
    static void overrideInternetAvailable(std::optional<bool> available);
    // True when the internet can be reached (or that cannot be known); otherwise false, after
    // telling the user in a window-modal message on the active window when showMessage is set.
    static bool checkReachability(bool showMessage);
    // True when an interface other than the loopback is up with an IPv4 address.
    static bool localWiFiAvailable();

    ~Reachability() override;

private:
    explicit Reachability(bool localWiFi);
    std::optional<quint32> currentFlags() const;

    bool m_localWiFiRef = false;
    QMetaObject::Connection m_notifier;
};
