#include "LNSingleInstance.h"

#include "foundation/system/KSLog.h"
#include "foundation/system/KSPaths.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QHash>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kShow = QStringLiteral("show");
const QString kFilePrefix = QStringLiteral("file:");
const QString kURLPrefix = QStringLiteral("url:");
const QByteArray kTaken = QByteArrayLiteral("ok");
const QByteArray kClosing = QByteArrayLiteral("closing");

// A real folder (not a link), of this user, that no one else may enter or change.
bool isPrivateFolder(const QString &path)
{
    struct stat status{};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

}  // namespace

// The socket's side on its own thread: reads each start's requests, answers "closing" itself while
// the program closes, and otherwise hands them to the main thread, which answers.
class LNSingleInstance::Listener : public QObject
{
public:
    explicit Listener(LNSingleInstance *owner)
        : m_owner(owner)
    {
    }

    bool listen(const QString &path)
    {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &Listener::accept);
        return m_server->listen(path);
    }

    void answer(quint64 connection, const QByteArray &answer)
    {
        if (QLocalSocket *socket = m_waiting.take(connection))
            send(socket, answer);
    }

    // The starts still waiting are told that the program closes; the socket's file goes.
    void close()
    {
        const QList<QLocalSocket *> waiting = m_waiting.values();
        m_waiting.clear();
        for (QLocalSocket *socket : waiting)
            send(socket, kClosing);
        if (m_server)
            m_server->close();
    }

private:
    void accept()
    {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                m_waiting.remove(m_waiting.key(socket));
            });
            auto stream = std::make_shared<QDataStream>(socket);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, stream] {
                stream->startTransaction();
                QStringList requests;
                *stream >> requests;
                if (!stream->commitTransaction())
                    return;  // the rest is on its way
                disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
                // A request list carries only our own forms; anything else is dropped.
                QStringList taken;
                for (const QString &request : std::as_const(requests)) {
                    if (request == kShow || request.startsWith(kFilePrefix) || request.startsWith(kURLPrefix))
                        taken << request;
                }
                if (m_owner->m_closing) {
                    send(socket, kClosing);
                    return;
                }
                const quint64 connection = ++m_lastConnection;
                m_waiting.insert(connection, socket);
                QMetaObject::invokeMethod(
                    m_owner, [owner = m_owner, connection, taken] { owner->take(connection, taken); },
                    Qt::QueuedConnection);
            });
        }
    }

    // The answer goes out at once (a few bytes fit the socket's buffer), then the connection ends.
    static void send(QLocalSocket *socket, const QByteArray &answer)
    {
        socket->write(answer);
        socket->flush();
        socket->disconnectFromServer();
    }

    LNSingleInstance *m_owner;               // Not owned; outlives this.
    QLocalServer *m_server = nullptr;        // Owned (child).
    QHash<quint64, QLocalSocket *> m_waiting;  // Starts whose requests the main thread has; children of the server.
    quint64 m_lastConnection = 0;
};

LNSingleInstance::LNSingleInstance(QObject *parent)
    : QObject(parent)
{
}

LNSingleInstance::~LNSingleInstance()
{
    if (!m_thread)
        return;
    m_closing = true;
    QMetaObject::invokeMethod(
        m_listener,
        [listener = m_listener] {
            listener->close();
            delete listener;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QString LNSingleInstance::socketFolder()
{
    // Qt checks the runtime folder itself (ours, 0700) and makes a private one when it is unset.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    const QString folder = runtime + QStringLiteral("/lintavo");
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!isPrivateFolder(folder)) {
        KSLog::log(QStringLiteral("WARNING::The program's runtime folder is not private; running as a second instance"));
        return {};
    }
    return folder;
}

QString LNSingleInstance::socketPath()
{
    const QString folder = socketFolder();
    if (folder.isEmpty())
        return {};
    // The socket of the program that holds this library folder's lock: a program of another
    // library (another XDG data folder) is another program.
    const QByteArray library = QFile::encodeName(KSPaths::libraryPath());
    return folder + QStringLiteral("/instance-")
        + QString::fromLatin1(QCryptographicHash::hash(library, QCryptographicHash::Sha256).toHex().left(16));
}

QStringList LNSingleInstance::requestsForArguments(const QStringList &arguments, const QString &workingFolder)
{
    QStringList requests;
    const QDir base(workingFolder);
    for (const QString &argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(u'-'))
            continue;
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("lintavo")) {
            requests << kURLPrefix + argument;
            continue;
        }
        if (url.isValid() && url.isLocalFile()) {
            requests << kFilePrefix + QDir::cleanPath(url.toLocalFile());
            continue;
        }
        const QString path = QDir::cleanPath(base.absoluteFilePath(argument));
        // An address of another kind is not ours to open; a file whose name looks like one is.
        if (!url.scheme().isEmpty() && !QFileInfo::exists(path))
            continue;
        requests << kFilePrefix + path;
    }
    requests << kShow;
    return requests;
}

bool LNSingleInstance::listen()
{
    const QString path = socketPath();
    if (path.isEmpty() || m_thread)
        return m_listening;
    // Someone answering there is the first instance. Listening would not tell: a user-only
    // socket is made aside and renamed over the path, which takes the name from the first one.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(1000))
        return false;
    // A socket that nobody answers is left over by a program that ended.
    QLocalServer::removeServer(path);
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("InstanceSocket"));
    m_listener = new Listener(this);
    m_listener->moveToThread(m_thread);
    m_thread->start();
    bool listening = false;
    QMetaObject::invokeMethod(
        m_listener, [listener = m_listener, path, &listening] { listening = listener->listen(path); },
        Qt::BlockingQueuedConnection);
    m_listening = listening;
    return m_listening;
}

void LNSingleInstance::setClosing(bool closing)
{
    m_closing = closing;
}

void LNSingleInstance::take(quint64 connection, const QStringList &requests)
{
    if (m_closing) {
        answer(connection, false);
        return;
    }
    // Answered first: what the requests open may ask the user something.
    answer(connection, true);
    emit requestsReceived(requests);
}

void LNSingleInstance::answer(quint64 connection, bool taken)
{
    QMetaObject::invokeMethod(
        m_listener,
        [listener = m_listener, connection, taken] { listener->answer(connection, taken ? kTaken : kClosing); },
        Qt::QueuedConnection);
}

QByteArray LNSingleInstance::requestMessage(const QStringList &requests)
{
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream << requests;
    return message;
}

std::optional<LNSingleInstance::Answer> LNSingleInstance::answerIn(const QByteArray &received)
{
    if (received == kTaken)
        return Answer::Taken;
    if (received == kClosing)
        return Answer::Closing;
    if (kTaken.startsWith(received) || kClosing.startsWith(received))
        return std::nullopt;
    return Answer::None;
}

LNSingleInstance::Answer LNSingleInstance::sendRequests(const QStringList &requests, int timeoutMilliseconds)
{
    const QString path = socketPath();
    if (path.isEmpty())
        return Answer::None;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMilliseconds))
        return Answer::None;
    socket.write(requestMessage(requests));
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return Answer::None;
    QByteArray received;
    for (;;) {
        received += socket.readAll();
        if (const std::optional<Answer> answer = answerIn(received))
            return *answer;
        if (!socket.waitForReadyRead(timeoutMilliseconds))
            return answerIn(received + socket.readAll()).value_or(Answer::None);
    }
}
