#include "KSDBusThread.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

// Qt's D-Bus thread, once a connection has named it. Qt keeps the thread object until its library
// unloads.
std::atomic<QThread *> s_thread = nullptr;

void endThread()
{
    QThread *thread = s_thread.exchange(nullptr);
    if (!thread)
        return;
    // Qt's own ending: its loop ends, it closes the connections that are still held and lets them
    // go from any thread, then the thread ends. Nothing asks for a bus after this.
    thread->quit();
    if (!thread->wait(QDeadlineTimer(5000)))
        qWarning("The D-Bus thread did not stop in time");
}

}  // namespace

void KSDBusThread::endWithApplication()
{
    static std::once_flag registered;
    std::call_once(registered, [] { qAddPostRoutine(endThread); });
}

void KSDBusThread::track(const QDBusConnection &connection)
{
    endWithApplication();
    // The bus's own interface object lives with the connection, on Qt's D-Bus thread.
    const QDBusConnectionInterface *bus = connection.isConnected() ? connection.interface() : nullptr;
    if (bus && bus->thread() != QThread::currentThread())
        s_thread = bus->thread();
}
