// Deferred calls by key: the interface's "do this 0.1 s after the last request", and one clock
// for all of them that tests drive by hand.
//
// A scheduler serves one context object, usually the object that holds it as a member, and is
// used on the context's thread. Its calls run on that thread and are dropped when the context or
// the scheduler is destroyed. Under one key at most one call is pending: after() with a key that
// has a pending call replaces that call, and the delay counts from the new request (debouncing:
// each request cancels the pending one for the same item).
//
// A deferred call outlives the event that asked for it: capture IDs and QPointers, never items,
// events or raw pointers that may be gone when it runs.
//
// Time is a monotonic count of milliseconds (now()). While a KSManualClock exists, time stands
// still until the clock is advanced, and advancing runs the calls that fall due in order of due
// time, then of request.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;

class KSScheduler
{
public:
    using Call = std::function<void()>;

    // `context` must not be null.
    explicit KSScheduler(QObject *context);
    ~KSScheduler();
    KSScheduler(const KSScheduler &) = delete;
    KSScheduler &operator=(const KSScheduler &) = delete;

    // Runs `call` once, `milliseconds` from now (a negative delay counts as 0), in place of any
    // call pending under `key`.
    void after(const QString &key, int milliseconds, Call call);
    void cancel(const QString &key);
    void cancelAll();
    bool isPending(const QString &key) const;

    // Milliseconds on a monotonic clock (the manual clock's while one exists).
    static qint64 now();

    struct State;  // shared with the calls in flight, which hold it weakly

private:
    std::shared_ptr<State> m_state;
};

// The clock of tests: installed while it exists (one at a time, main thread only). Calls that
// schedulers request meanwhile wait for advance(); calls still waiting when the clock goes are
// dropped. Calls requested before it was installed stay on the real clock.
class KSManualClock
{
public:
    KSManualClock();
    ~KSManualClock();
    KSManualClock(const KSManualClock &) = delete;
    KSManualClock &operator=(const KSManualClock &) = delete;

    // Moves time forward, running every call that falls due on the way at its due time, calls
    // requested by those calls included.
    void advance(qint64 milliseconds);
    qint64 now() const { return m_now; }

    struct Entry;

private:
    friend class KSScheduler;
    void schedule(const std::weak_ptr<KSScheduler::State> &state, const QString &key, quint64 serial, qint64 due);

    qint64 m_now = 0;
    quint64 m_nextOrder = 0;
    std::vector<Entry> m_entries;
};
