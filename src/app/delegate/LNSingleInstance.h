// One running program per user. The program that holds the library folder's lock
// (LNInstanceLock) listens on a local socket in a folder of its own under $XDG_RUNTIME_DIR (mode
// 0700, owned by the user; the socket itself user-only, never in the abstract namespace, where any
// local user could connect); a later start hands its requests to it and ends.
//
// Requests are texts: "file:<absolute path>", "url:<lintavo: URL>" and "show". They travel as one
// QDataStream-encoded QStringList per connection, answered with "ok" once the program has taken
// them, or with "closing" while it quits: then it takes nothing, and the start waits for it to end
// (LNInstanceWait) and runs with its requests itself.
//
// The socket is served by a thread of its own, so that it answers while the main thread is busy
// or its event loop has ended: a quit waits for a last save and sync cycle, and after the loop for
// the workers to finish what they were sent, which with a large outline takes many seconds. It is
// served until this object goes, at the very end of the program.
#pragma once

#include <QObject>
#include <QStringList>

#include <atomic>
#include <optional>

class QThread;

class LNSingleInstance : public QObject
{
    Q_OBJECT
public:
    // What the running program answers a later start.
    enum class Answer {
        Taken,    // it has the requests
        Closing,  // it is quitting and took nothing
        None,     // nobody answered (no program listens, or it did not answer in time)
    };

    explicit LNSingleInstance(QObject *parent = nullptr);
    // Answers "closing" to the starts still waiting for an answer, closes the socket (its file goes)
    // and ends the socket's thread.
    ~LNSingleInstance() override;

    // "<runtime folder>/lintavo": made 0700 when missing; empty when it cannot be made, or when
    // what is there is not a folder of this user that only this user can enter.
    static QString socketFolder();
    // "<socket folder>/instance-<16 hex digits of the library folder's SHA-256>"; empty without a
    // folder.
    static QString socketPath();

    // The requests of a start's arguments: files (relative paths made absolute against the
    // working folder) and "lintavo:" URLs (file: URLs count as files); other arguments are left
    // out. "show" ends the list.
    static QStringList requestsForArguments(const QStringList &arguments, const QString &workingFolder);

    // Becomes the first instance; false when another one answers on the socket, or when there is no
    // safe folder for it (the program then runs on its own). A socket left by a program that ended
    // is replaced.
    bool listen();
    bool isListening() const { return m_listening; }

    // While closing, the requests of later starts are answered "closing" and not taken. Main
    // thread.
    void setClosing(bool closing);
    bool isClosing() const { return m_closing; }

    // Hands the requests to the first instance and waits for its answer.
    static Answer sendRequests(const QStringList &requests, int timeoutMilliseconds = 3000);
    // The message that carries the requests.
    static QByteArray requestMessage(const QStringList &requests);
    // The answer in what a start has received so far; nothing while it is incomplete.
    static std::optional<Answer> answerIn(const QByteArray &received);

signals:
    // The requests of a later start, which it was told were taken.
    void requestsReceived(const QStringList &requests);

private:
    class Listener;

    // A start's requests, on the main thread: taken, or answered "closing" when the quit came first.
    void take(quint64 connection, const QStringList &requests);
    void answer(quint64 connection, bool taken);

    QThread *m_thread = nullptr;      // Owned; made by listen().
    Listener *m_listener = nullptr;   // Owned, lives on m_thread.
    std::atomic_bool m_closing = false;
    bool m_listening = false;
};
