// A start that finds the library folder locked by a running program (LNInstanceLock). It hands its
// requests to that program, and ends, as soon as the program takes them. While the program answers
// that it is closing, or does not answer, the start waits in a small window that says so ("Lintavo
// is still closing"), asks again every second (a quit can be cancelled, and then the program takes
// the requests) and tries the lock every tenth of a second: once the program has ended, the lock is
// this start's and it runs with its own requests. It never runs beside the program that holds the
// lock. A program that does not end (it hangs) is named in the window, with its process ID, after two
// minutes; the start waits on until it ends or the user cancels the start.
//
// Before any window is shown the start waits a second, so that a program that takes the requests
// at once shows nothing but its own window.
#pragma once

#include "LNSingleInstance.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class LNInstanceLock;
class QEventLoop;

class LNInstanceWait : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        HandedOver,  // the running program took the requests
        Locked,      // the running program has ended; the lock is this start's
        Cancelled,   // the user cancelled the start
    };

    struct Timing
    {
        int showWindowAfterMs = 1000;
        int lockPollMs = 100;
        int askAgainMs = 1000;
        int longWaitMs = 2 * 60 * 1000;
    };

    LNInstanceWait(LNInstanceLock &lock, QStringList requests, Timing timing);
    explicit LNInstanceWait(LNInstanceLock &lock, QStringList requests)
        : LNInstanceWait(lock, std::move(requests), Timing())
    {
    }
    ~LNInstanceWait() override;

    // Waits, with the event loop running, until one of the outcomes.
    Outcome run();

    // The waiting window while it is shown.
    QMessageBox *window() const { return m_window; }

private:
    void ask();
    void answered(LNSingleInstance::Answer answer);
    // Ends the request under way, if any.
    void dropRequest();
    void pollLock();
    void showWindow();
    void updateWindow();
    void finish(Outcome outcome);

    LNInstanceLock &m_lock;
    const QStringList m_requests;
    const Timing m_timing;
    QEventLoop *m_loop = nullptr;      // While run() runs.
    QPointer<QLocalSocket> m_socket;   // The request under way; owned (child).
    QByteArray m_received;
    QTimer m_lockPoll;
    QTimer m_askAgain;
    QElapsedTimer m_waited;
    QPointer<QMessageBox> m_window;    // Owned; made when shown.
    Outcome m_outcome = Outcome::Cancelled;
    bool m_finished = false;
    bool m_closingSeen = false;
    bool m_longWait = false;
};
