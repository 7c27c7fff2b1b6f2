// What the news centre tells its observers, and the list as the news window reads it.
#pragma once

#include <QList>
#include <QString>

#include <memory>

class KSBaseNewsItem;
class KSNewsCenter;

// An observer of the news centre (the editor pane's news button, the news window). Every method
// is optional. Relays go out in the order of registration, on the main thread. An observer that
// is destroyed leaves every centre it was registered with.
class KSNewsCenterDelegate
{
public:
    virtual ~KSNewsCenterDelegate();

    // A forced check started while the news window is open.
    virtual void newsCenterDidBeginLoading(KSNewsCenter *) {}
    // That check failed: no list came.
    virtual void newsCenterDidEndLoading(KSNewsCenter *) {}
    // A reply was merged (successful or empty).
    virtual void newsCenterDidLoadData(KSNewsCenter *) {}
    // Every time the badge state is set, also to the same value.
    virtual void newsBadgeStateChanged(KSNewsCenter *, bool) {}
    virtual void willOpenNewsWindowFrom(const QString &) {}

protected:
    KSNewsCenterDelegate() = default;
    KSNewsCenterDelegate(const KSNewsCenterDelegate &) = delete;
    KSNewsCenterDelegate &operator=(const KSNewsCenterDelegate &) = delete;

private:
    friend class KSNewsCenter;
    QList<KSNewsCenter *> m_centres;  // Not owned: where this observer is registered.
};

// The news list, newest first, as the news window reads it.
class KSNewsCenterDataProtocol
{
public:
    virtual ~KSNewsCenterDataProtocol() = default;
    virtual qsizetype numberOfNews() const = 0;
    // Null outside the list.
    virtual std::shared_ptr<KSBaseNewsItem> newsAtIndex(qsizetype index) const = 0;
    // True when the item was unread: it is now read (and the list gets saved).
    virtual bool markAsReadNewsAtIndex(qsizetype index) = 0;
};
