#include "KSScheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

struct KSScheduler::State
{
    struct Pending
    {
        quint64 serial = 0;
        Call call;
    };

    // Runs the call pending under key when it is still the one requested as `serial` (a later
    // request or a cancel has replaced it otherwise) and the context still exists.
    void fire(const QString &key, quint64 serial)
    {
        const auto found = pending.find(key);
        if (found == pending.end() || found->serial != serial)
            return;
        Call call = std::move(found->call);
        pending.erase(found);  // before the call, which may ask again under the same key
        if (context && call)
            call();
    }

    QPointer<QObject> context;
    QHash<QString, Pending> pending;
    quint64 nextSerial = 1;
};

struct KSManualClock::Entry
{
    qint64 due = 0;
    quint64 order = 0;
    std::weak_ptr<KSScheduler::State> state;
    QString key;
    quint64 serial = 0;
};

namespace {

KSManualClock *s_manualClock = nullptr;

qint64 realNow()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

}  // namespace

KSScheduler::KSScheduler(QObject *context)
    : m_state(std::make_shared<State>())
{
    if (!context)
        qWarning("KSScheduler: no context; its calls will never run");
    m_state->context = context;
}

KSScheduler::~KSScheduler() = default;

void KSScheduler::after(const QString &key, int milliseconds, Call call)
{
    if (!m_state->context)
        return;
    const quint64 serial = m_state->nextSerial++;
    m_state->pending.insert(key, State::Pending{serial, std::move(call)});
    const int delay = std::max(milliseconds, 0);
    if (s_manualClock) {
        s_manualClock->schedule(m_state, key, serial, s_manualClock->now() + delay);
        return;
    }
    // The timer belongs to the context, so it goes with it; a replaced request still fires and
    // finds its serial superseded.
    std::weak_ptr<State> weak = m_state;
    QTimer::singleShot(delay, m_state->context.data(), [weak, key, serial] {
        if (const auto state = weak.lock())
            state->fire(key, serial);
    });
}

void KSScheduler::cancel(const QString &key)
{
    m_state->pending.remove(key);
}

void KSScheduler::cancelAll()
{
    m_state->pending.clear();
}

bool KSScheduler::isPending(const QString &key) const
{
    return m_state->pending.contains(key);
}

qint64 KSScheduler::now()
{
    return s_manualClock ? s_manualClock->now() : realNow();
}

KSManualClock::KSManualClock()
    : m_now(realNow())  // time never runs backwards across the switch
{
    if (s_manualClock)
        qWarning("KSManualClock: a manual clock is installed already; this one replaces it");
    s_manualClock = this;
}

KSManualClock::~KSManualClock()
{
    if (s_manualClock == this)
        s_manualClock = nullptr;
    // What still waits on this clock will never run: drop it from its scheduler too.
    for (const Entry &entry : m_entries) {
        if (const auto state = entry.state.lock()) {
            const auto found = state->pending.find(entry.key);
            if (found != state->pending.end() && found->serial == entry.serial)
                state->pending.erase(found);
        }
    }
}

void KSManualClock::schedule(const std::weak_ptr<KSScheduler::State> &state, const QString &key, quint64 serial,
                             qint64 due)
{
    m_entries.push_back(Entry{due, m_nextOrder++, state, key, serial});
}

void KSManualClock::advance(qint64 milliseconds)
{
    const qint64 target = m_now + std::max<qint64>(milliseconds, 0);
    for (;;) {
        const auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == m_entries.end() || next->due > target)
            break;
        const Entry entry = std::move(*next);
        m_entries.erase(next);
        m_now = std::max(m_now, entry.due);
        if (const auto state = entry.state.lock())
            state->fire(entry.key, entry.serial);
    }
    m_now = target;
}
