#include "KSReleaseQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <deque>

namespace {

// Parts released between two looks at the clock: doubled while a turn has time left, so that
// cheap parts (texts) are not timed one by one and dear ones (vectors of rows) not many at once.
constexpr qsizetype kLargestReleaseBatch = 4096;

std::chrono::nanoseconds s_releaseTurnBudget = std::chrono::milliseconds(3);

class ReleaseTurns : public QObject
{
public:
    explicit ReleaseTurns(QCoreApplication *application)
        : QObject(application)
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &ReleaseTurns::turn);
        connect(application, &QCoreApplication::aboutToQuit, this, &ReleaseTurns::flush);
    }
    ~ReleaseTurns() override { flush(); }

    void add(std::unique_ptr<KSReleaseQueue::Parcel> parcel)
    {
        m_parcels.push_back(std::move(parcel));
        if (!m_timer.isActive())
            m_timer.start();
    }

    bool isEmpty() const { return m_parcels.empty(); }

    void flush()
    {
        m_timer.stop();
        // One at a time: a destructor may give something more.
        while (!m_parcels.empty())
            take().reset();
    }

private:
    // The parcel out of the queue while it is worked on: a destructor that gives more, or flushes,
    // leaves it alone.
    std::unique_ptr<KSReleaseQueue::Parcel> take()
    {
        std::unique_ptr<KSReleaseQueue::Parcel> parcel = std::move(m_parcels.front());
        m_parcels.pop_front();
        return parcel;
    }

    void turn()
    {
        QElapsedTimer clock;
        clock.start();
        qsizetype batch = 1;
        while (!m_parcels.empty()) {
            std::unique_ptr<KSReleaseQueue::Parcel> parcel = take();
            if (parcel->releaseParts(batch))
                m_parcels.push_front(std::move(parcel));
            parcel.reset();
            if (std::chrono::nanoseconds(clock.nsecsElapsed()) >= s_releaseTurnBudget)
                break;
            batch = qMin(2 * batch, kLargestReleaseBatch);
        }
        if (m_parcels.empty())
            m_timer.stop();
    }

    std::deque<std::unique_ptr<KSReleaseQueue::Parcel>> m_parcels;
    QTimer m_timer;
};

QPointer<ReleaseTurns> s_releaseTurns;

void flushBeforeTheApplicationGoes()
{
    if (s_releaseTurns)
        s_releaseTurns->flush();
}

}  // namespace

void KSReleaseQueue::enqueue(std::unique_ptr<Parcel> parcel)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QCoreApplication::closingDown() || QThread::currentThread() != application->thread())
        return;  // the parcel goes here and now
    if (!s_releaseTurns) {
        s_releaseTurns = new ReleaseTurns(application);
        // Post routines run first in the application's destructor, while it still exists.
        qAddPostRoutine(flushBeforeTheApplicationGoes);
    }
    s_releaseTurns->add(std::move(parcel));
}

void KSReleaseQueue::flush()
{
    flushBeforeTheApplicationGoes();
}

bool KSReleaseQueue::isEmpty()
{
    return !s_releaseTurns || s_releaseTurns->isEmpty();
}

void KSReleaseQueue::setTurnBudget(std::chrono::microseconds budget)
{
    s_releaseTurnBudget = budget;
}
