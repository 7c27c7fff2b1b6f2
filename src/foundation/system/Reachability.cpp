/*
 * Reduces the state of the network to reachability flag bits, then applies a rule to those bits to
 * get a status. currentFlags() asks the process-wide QNetworkInformation backend first and falls
 * back to listing the interfaces. m_localWiFiRef picks the local or the internet reading, both
 * when a backend's report becomes flags and when flags become a status. The factories look at a
 * host name or address only to refuse an empty one; it has no part in the answer. Change
 * notifications need a backend, while internetAvailable() works without one and obeys a forced
 * answer first.
 */
#include "Reachability.h"

#include "AlertBlocks.h"
#include "platform/KSNotificationCenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QNetworkInterface>

#include <atomic>

namespace {

// Loads a backend once per process; nullptr when none loads here.
QNetworkInformation *networkInformation()
{
    // The result is kept even when it is false, so a failed load is not tried again in this
    // process.
    static const bool loaded = QNetworkInformation::loadDefaultBackend();
    return loaded ? QNetworkInformation::instance() : nullptr;
}

bool isUsableInterface(const QNetworkInterface &interface)
{
    const auto flags = interface.flags();
    // Up says only that the interface is enabled; running says that it is operational, so a card
    // without a cable typically does not count.
    return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
        && !flags.testFlag(QNetworkInterface::IsLoopBack);
}

// An address that can reach past the link (a link-local address is there even without a network).
bool hasRoutableAddress(const QNetworkInterface &interface)
{
    const QList<QNetworkAddressEntry> entries = interface.addressEntries();
    return std::any_of(entries.cbegin(), entries.cend(), [](const QNetworkAddressEntry &entry) {
        return !entry.ip().isLoopback() && !entry.ip().isLinkLocal();
    });
}

bool hasIPv4Address(const QNetworkInterface &interface)
{
    const QList<QNetworkAddressEntry> entries = interface.addressEntries();
    return std::any_of(entries.cbegin(), entries.cend(), [](const QNetworkAddressEntry &entry) {
        return entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback();
    });
}

// Without a backend: reachable while an interface other than the loopback is up with a routable
// address; nothing known when the interfaces cannot be listed at all.
std::optional<quint32> flagsFromInterfaces()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    if (interfaces.isEmpty())
        return std::nullopt;
    const bool up = std::any_of(interfaces.cbegin(), interfaces.cend(), [](const QNetworkInterface &interface) {
        return isUsableInterface(interface) && hasRoutableAddress(interface);
    });
    // 0 is a definite "not reachable", unlike nullopt, which currentReachabilityStatus() turns
    // into reachable.
    return up ? quint32(Reachability::FlagReachable | Reachability::FlagIsDirect) : 0u;
}

}  // namespace

Reachability::Reachability(bool localWiFi)
    : m_localWiFiRef(localWiFi)
{
}

Reachability::~Reachability()
{
    // Ends the connection first, since its lambda uses this object.
    stopNotifier();
}

std::unique_ptr<Reachability> Reachability::reachabilityWithHostName(const QString &hostName)
{
    if (hostName.isEmpty())
        return nullptr;
    return std::unique_ptr<Reachability>(new Reachability(false));
}

std::unique_ptr<Reachability> Reachability::reachabilityWithAddress(const QHostAddress &address)
{
    if (address.isNull())
        return nullptr;
    return std::unique_ptr<Reachability>(new Reachability(false));
}

std::unique_ptr<Reachability> Reachability::reachabilityForInternetConnection()
{
    return reachabilityWithAddress(QHostAddress(QHostAddress::AnyIPv4));
}

std::unique_ptr<Reachability> Reachability::reachabilityForLocalWiFi()
{
    // The literal is a valid address, so the result is not null and can be used without a test.
    std::unique_ptr<Reachability> reachability = reachabilityWithAddress(QHostAddress(QStringLiteral("169.254.0.0")));
    reachability->m_localWiFiRef = true;
    return reachability;
}

std::optional<quint32> Reachability::flagsForReachability(QNetworkInformation::Reachability reachability,
                                                          bool localNetwork)
{
    using R = QNetworkInformation::Reachability;
    switch (reachability) {
    case R::Unknown:
        return std::nullopt;
    case R::Disconnected:
        return 0u;
    // There is a network but no way out to the internet: enough for a local-network object, 0 for
    // an internet one.
    case R::Local:
    case R::Site:
        return localNetwork ? quint32(FlagReachable | FlagIsDirect) : 0u;
    case R::Online:
        return quint32(FlagReachable | FlagIsDirect);
    }
    // Reached only by a value outside the cases above; it counts as unknown.
    return std::nullopt;
}

std::optional<quint32> Reachability::currentFlags() const
{
    // A backend that reports Unknown yields no flags, and the interfaces are asked after all.
    if (QNetworkInformation *information = networkInformation()) {
        if (std::optional<quint32> flags = flagsForReachability(information->reachability(), m_localWiFiRef))
            return flags;
    }
    return flagsFromInterfaces();
}

Reachability::NetworkStatus Reachability::currentReachabilityStatus() const
{
    const std::optional<quint32> flags = currentFlags();
    if (!flags)
        return ReachableViaNetwork;
    return m_localWiFiRef ? localWiFiStatusForFlags(*flags) : networkStatusForFlags(*flags);
}

bool Reachability::connectionRequired() const
{
    // Unknown flags count as 0 here, so the answer is false when nothing is known.
    return currentFlags().value_or(0) & FlagConnectionRequired;
}

Reachability::NetworkStatus Reachability::networkStatusForFlags(quint32 flags)
{
    if (!(flags & FlagReachable))
        return NotReachable;
    if (!(flags & FlagConnectionRequired))
        return ReachableViaNetwork;
    // A connection that must first be set up counts only if that happens without the user. Flags 6
    // (reachable, connection required) give NotReachable, 38 (with on-demand) gives
    // ReachableViaNetwork, and 54 (with intervention required as well) gives NotReachable again.
    const bool automatic = flags & (FlagConnectionOnTraffic | FlagConnectionOnDemand);
    if (automatic && !(flags & FlagInterventionRequired))
        return ReachableViaNetwork;
    return NotReachable;
}

Reachability::NetworkStatus Reachability::localWiFiStatusForFlags(quint32 flags)
{
    return (flags & FlagReachable) && (flags & FlagIsDirect) ? ReachableViaNetwork : NotReachable;
}

bool Reachability::startNotifier()
{
    QNetworkInformation *information = networkInformation();
    if (!information)
        return false;
    // Without this a second call would leave two connections, and each change would be posted
    // twice.
    stopNotifier();
    m_notifier = connect(information, &QNetworkInformation::reachabilityChanged, this, [this] {
        KSNotificationCenter::defaultCenter().postNotification(QStringLiteral("kNetworkReachabilityChangedNotification"),
                                                               this);
    });
    return bool(m_notifier);
}

void Reachability::stopNotifier()
{
    // Disconnecting an empty or already ended connection does nothing, so the destructor and
    // startNotifier() can call this at any time.
    disconnect(m_notifier);
}

namespace {

// -1: ask the system; 0 or 1: the forced answer.
std::atomic_int s_forcedInternetAvailable = -1;

}  // namespace

void Reachability::overrideInternetAvailable(std::optional<bool> available)
{
    s_forcedInternetAvailable = available ? int(*available) : -1;
}

bool Reachability::internetAvailable()
{
    // The atomic is read once, so the test and the answer use the same value even if another
    // thread changes it in between.
    if (const int forced = s_forcedInternetAvailable; forced >= 0)
        return forced == 1;
    const std::unique_ptr<Reachability> reachability = reachabilityForInternetConnection();
    return reachability && reachability->currentReachabilityStatus() != NotReachable;
}

bool Reachability::checkReachability(bool showMessage)
{
    if (internetAvailable())
        return true;
    if (showMessage) {
        // open() returns at once, so the box must outlive this method; it lives on the heap and
        // deletes itself when closed. The caller gets false while the message is still showing.
        auto *alert = new QMessageBox(QApplication::activeWindow());
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setIcon(QMessageBox::Warning);
        alert->setText(QCoreApplication::translate("Reachability", "No internet connection"));
        alert->setInformativeText(
            QCoreApplication::translate("Reachability", "Please check your internet connection and try again."));
        AlertBlocks::showTextsPlain(alert);
        alert->addButton(QCoreApplication::translate("Reachability", "OK"), QMessageBox::AcceptRole);
        // Without an active window the box has no parent for window modality to block, so it
        // blocks the whole application.
        alert->setWindowModality(alert->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
        alert->open();
    }
    return false;
}

bool Reachability::localWiFiAvailable()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // Asks the interfaces directly, past both the backend and the forced answer. The kind of
    // interface is not looked at, so a wired one counts too.
    return std::any_of(interfaces.cbegin(), interfaces.cend(), [](const QNetworkInterface &interface) {
        return isUsableInterface(interface) && hasIPv4Address(interface);
    });
}
