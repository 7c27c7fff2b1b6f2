// Name-based broadcast within the process, for the few notifications that are posted by name
// rather than sent as signals ("kNetworkReachabilityChangedNotification", design-style changes, ...).
//
// Delivery is synchronous, on the posting thread, in the order observers were added. An observer
// is any address that identifies it; it must be removed before it is destroyed, unless it is a
// QObject added through the QObject overload, which removes itself when destroyed.
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

struct KSNotification
{
    QString name;
    const void *sender = nullptr;
    QVariantMap userInfo;
};

class KSNotificationCenter
{
public:
    using Handler = std::function<void(const KSNotification &)>;

    static KSNotificationCenter &defaultCenter();

    // Calls handler for every notification of that name (every name when empty) whose sender is
    // `sender` (any sender when null).
    void addObserver(const void *observer, const QString &name, Handler handler, const void *sender = nullptr);
    void addObserver(QObject *observer, const QString &name, Handler handler, const void *sender = nullptr);
    void removeObserver(const void *observer, const QString &name = {});

    void postNotification(const QString &name, const void *sender = nullptr, const QVariantMap &userInfo = {});

private:
    struct Entry
    {
        quint64 id;
        const void *observer;
        QString name;
        const void *sender;
        Handler handler;
    };

    QMutex m_mutex;
    QList<Entry> m_entries;
    quint64 m_nextID = 1;
};
