/*
 * Keeps registrations in one mutex-guarded list and calls the matching ones back on the posting
 * thread. A post copies its matches under the lock, then runs each handler with the lock released,
 * so a handler may add, remove or post without deadlocking on the non-recursive mutex. Increasing
 * ids tie each copy to its live entry.
 */
#include "KSNotificationCenter.h"

#include <QMutexLocker>

KSNotificationCenter &KSNotificationCenter::defaultCenter()
{
    static KSNotificationCenter center;
    return center;
}

void KSNotificationCenter::addObserver(const void *observer, const QString &name, Handler handler, const void *sender)
{
    if (!observer || !handler)
        return;
    QMutexLocker locker(&m_mutex);
    m_entries.append({m_nextID++, observer, name, sender, std::move(handler)});
}

void KSNotificationCenter::addObserver(QObject *observer, const QString &name, Handler handler, const void *sender)
{
    if (!observer)
        return;
    // The cast selects the other overload; without it this one would call itself forever.
    addObserver(static_cast<const void *>(observer), name, std::move(handler), sender);
    // One connection per registration; removing twice is harmless.
    QObject::connect(observer, &QObject::destroyed, [this, observer] { removeObserver(observer); });
}

void KSNotificationCenter::removeObserver(const void *observer, const QString &name)
{
    QMutexLocker locker(&m_mutex);
    // Names compare exactly: removing "A" leaves the observer's catch-all registration, whose name
    // is empty, in place.
    m_entries.removeIf([&](const Entry &entry) {
        return entry.observer == observer && (name.isEmpty() || entry.name == name);
    });
}

void KSNotificationCenter::postNotification(const QString &name, const void *sender, const QVariantMap &userInfo)
{
    // A snapshot: observers added by a handler wait for the next post.
    QList<Entry> matching;
    {
        QMutexLocker locker(&m_mutex);
        for (const Entry &entry : std::as_const(m_entries)) {
            if ((entry.name.isEmpty() || entry.name == name) && (!entry.sender || entry.sender == sender))
                matching.append(entry);
        }
    }
    const KSNotification notification{name, sender, userInfo};
    for (const Entry &entry : std::as_const(matching)) {
        // An observer removed by an earlier handler of this same post is not called any more.
        {
            QMutexLocker locker(&m_mutex);
            // Compares ids, not observers: one removed and added again mid-post, say 3 becoming 7,
            // is skipped.
            const bool stillThere = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                                [&](const Entry &e) { return e.id == entry.id; });
            if (!stillThere)
                continue;
        }
        entry.handler(notification);
    }
}
