#include "LNSingleInstance.h"

#include "foundation/system/KSLog.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kShow = QStringLiteral("show");
const QString kFilePrefix = QStringLiteral("file:");
const QString kURLPrefix = QStringLiteral("url:");
const QByteArray kAnswer = QByteArrayLiteral("ok");

// A real folder (not a link), of this user, that no one else may enter or change.
bool isPrivateFolder(const QString &path)
{
    struct stat status{};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

}  // namespace

LNSingleInstance::LNSingleInstance(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &LNSingleInstance::acceptConnection);
}

LNSingleInstance::~LNSingleInstance() = default;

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
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/instance");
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
    if (path.isEmpty())
        return false;
    // Someone answering there is the first instance. Listening would not tell: a user-only
    // socket is made aside and renamed over the path, which takes the name from the first one.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(1000))
        return false;
    // A socket that nobody answers is left over by a program that ended.
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

bool LNSingleInstance::isListening() const
{
    return m_server->isListening();
}

bool LNSingleInstance::sendRequests(const QStringList &requests, int timeoutMilliseconds)
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream << requests;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return false;
    while (socket.bytesAvailable() < kAnswer.size()) {
        if (!socket.waitForReadyRead(timeoutMilliseconds))
            return false;
    }
    return socket.read(kAnswer.size()) == kAnswer;
}

void LNSingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto stream = std::make_shared<QDataStream>(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, stream] {
            stream->startTransaction();
            QStringList requests;
            *stream >> requests;
            if (!stream->commitTransaction())
                return;  // the rest is on its way
            socket->write(kAnswer);
            socket->flush();
            // A request list carries only our own forms; anything else is dropped.
            QStringList taken;
            for (const QString &request : std::as_const(requests)) {
                if (request == kShow || request.startsWith(kFilePrefix) || request.startsWith(kURLPrefix))
                    taken << request;
            }
            emit requestsReceived(taken);
        });
    }
}
