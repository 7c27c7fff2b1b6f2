/*
 * run() spins a local event loop in which two independent paths race: pollLock() tries the lock,
 * and ask() sends the requests, with answered() either ending the wait or starting the timer for
 * the next ask. The window adds a third way out, by cancelling. All of them end in finish(), where
 * the first outcome wins and later ones are ignored.
 */
#include "LNInstanceWait.h"

#include "LNInstanceLock.h"

#include "foundation/system/KSLog.h"

#include <QApplication>
#include <QEventLoop>
#include <QLocalSocket>
#include <QMessageBox>

LNInstanceWait::LNInstanceWait(LNInstanceLock &lock, QStringList requests, Timing timing)
    : m_lock(lock)
    , m_requests(std::move(requests))
    , m_timing(timing)
{
    m_lockPoll.setInterval(m_timing.lockPollMs);
    connect(&m_lockPoll, &QTimer::timeout, this, &LNInstanceWait::pollLock);
    // Single shot, restarted by answered(): the pause counts from the last answer, so requests do
    // not pile up while one is unanswered.
    m_askAgain.setSingleShot(true);
    m_askAgain.setInterval(m_timing.askAgainMs);
    connect(&m_askAgain, &QTimer::timeout, this, &LNInstanceWait::ask);
}

LNInstanceWait::~LNInstanceWait()
{
    // The window has no parent to delete it; the QPointer is null when it was never made or is
    // already gone.
    delete m_window;
}

LNInstanceWait::Outcome LNInstanceWait::run()
{
    QEventLoop loop;
    m_loop = &loop;
    m_waited.start();
    m_lockPoll.start();
    QTimer::singleShot(m_timing.showWindowAfterMs, this, &LNInstanceWait::showWindow);
    QTimer::singleShot(m_timing.longWaitMs, this, [this] {
        m_longWait = true;
        KSLog::log(QStringLiteral("WARNING::The running program (process %1) has not ended or answered in %2 s; this start goes on waiting")
                       .arg(m_lock.holderProcessID())
                       .arg(m_waited.elapsed() / 1000));
        updateWindow();
    });
    ask();
    // A quit() before exec() has no effect, so an outcome reached inside ask() must skip the loop
    // or the start would hang.
    if (!m_finished)
        loop.exec();
    m_loop = nullptr;
    return m_outcome;
}

void LNInstanceWait::ask()
{
    if (m_finished || m_socket)
        return;
    const QString path = LNSingleInstance::socketPath();
    // No socket path counts as no answer: the lock poll can still end the wait.
    if (path.isEmpty()) {
        answered(LNSingleInstance::Answer::None);
        return;
    }
    m_received.clear();
    auto *socket = new QLocalSocket(this);
    m_socket = socket;
    // A reply may come in pieces, so the whole text received so far is examined each time.
    const auto read = [this, socket] {
        m_received += socket->readAll();
        return LNSingleInstance::answerIn(m_received);
    };
    connect(socket, &QLocalSocket::connected, this,
            [socket, this] { socket->write(LNSingleInstance::requestMessage(m_requests)); });
    connect(socket, &QLocalSocket::readyRead, this, [this, read] {
        if (const std::optional<LNSingleInstance::Answer> answer = read())
            answered(*answer);
    });
    // The program ended, or closed the connection before it answered, or nobody listens: the
    // requests were not taken.
    const auto ended = [this, socket, read] {
        // Bytes that arrived together with the close are read first, so a last answer is not lost.
        // The comparison ignores a socket that was already dropped, as an error and a disconnect
        // may both be reported for one connection.
        if (m_socket == socket)
            answered(read().value_or(LNSingleInstance::Answer::None));
    };
    connect(socket, &QLocalSocket::disconnected, this, ended);
    connect(socket, &QLocalSocket::errorOccurred, this, ended);
    socket->connectToServer(path);
}

void LNInstanceWait::dropRequest()
{
    if (QLocalSocket *socket = m_socket) {
        // Cleared and disconnected before abort(), whose signals would otherwise come back into
        // answered(). Deletion is deferred because this may run inside one of the socket's own
        // signals.
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void LNInstanceWait::answered(LNSingleInstance::Answer answer)
{
    // Dropped before anything else, since ask() does nothing while m_socket is set.
    dropRequest();
    if (m_finished)
        return;
    switch (answer) {
    case LNSingleInstance::Answer::Taken:
        KSLog::log(QStringLiteral("APP::The running program took the request"));
        finish(Outcome::HandedOver);
        return;
    case LNSingleInstance::Answer::Closing:
        // Only the first such answer opens the window, without waiting for its timer; repeats
        // would keep raising it over the user's work.
        if (!m_closingSeen) {
            m_closingSeen = true;
            KSLog::log(QStringLiteral("APP::Lintavo is still closing; this start waits for it to end"));
            showWindow();
        }
        break;
    case LNSingleInstance::Answer::None:
        break;
    }
    m_askAgain.start();
}

void LNInstanceWait::pollLock()
{
    // Unavailable is treated like a held lock: the wait goes on.
    if (m_finished || m_lock.tryLock() != LNInstanceLock::State::Locked)
        return;
    KSLog::log(QStringLiteral("APP::The running program has ended; this start goes on"));
    finish(Outcome::Locked);
}

void LNInstanceWait::showWindow()
{
    if (m_finished)
        return;
    if (!m_window) {
        if (!m_closingSeen)
            KSLog::log(QStringLiteral("APP::The running program has not answered yet; this start waits for it"));
        m_window = new QMessageBox;
        m_window->setWindowTitle(QApplication::applicationName());
        m_window->setIcon(QMessageBox::Information);
        m_window->setTextFormat(Qt::PlainText);
        m_window->setStandardButtons(QMessageBox::Cancel);
        m_window->setEscapeButton(QMessageBox::Cancel);
        // The Cancel button and Escape both arrive here.
        connect(m_window, &QMessageBox::finished, this, [this] {
            KSLog::log(QStringLiteral("APP::The start that waited for the running program was cancelled"));
            finish(Outcome::Cancelled);
        });
    }
    updateWindow();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void LNInstanceWait::updateWindow()
{
    if (!m_window)
        return;
    m_window->setText(m_closingSeen ? tr("Lintavo is still closing") : tr("Waiting for Lintavo to respond"));
    if (m_longWait) {
        // An ID of 0 is left out of the text. Minutes are rounded down but are at least 1: 120000
        // ms gives 2, 30000 ms gives 1.
        const qint64 processID = m_lock.holderProcessID();
        m_window->setInformativeText(
            tr("The running Lintavo%1 has not ended or answered in %2 minutes. If it has stopped responding, end "
               "that process (for example in the system monitor), and this start goes on.")
                .arg(processID > 0 ? tr(" (process %1)").arg(processID) : QString())
                .arg(std::max<qint64>(1, m_waited.elapsed() / 60000)));
    } else if (m_closingSeen) {
        m_window->setInformativeText(tr("Lintavo starts as soon as the running one has saved your outlines and closed."));
    } else {
        m_window->setInformativeText(
            tr("Lintavo is already running and has not answered yet. This start goes on as soon as it does."));
    }
}

void LNInstanceWait::finish(Outcome outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    m_outcome = outcome;
    m_lockPoll.stop();
    m_askAgain.stop();
    dropRequest();
    if (m_window) {
        // The cancel handler logs before finish() can turn it away, so it is cut off before the
        // window is hidden.
        m_window->disconnect(this);
        m_window->hide();
        m_window->deleteLater();
    }
    if (m_loop)
        m_loop->quit();
}
