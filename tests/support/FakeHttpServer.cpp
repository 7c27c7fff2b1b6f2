#include "FakeHttpServer.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr QByteArrayView kHeaderEnd = "\r\n\r\n";

// The request once its head and its body (by Content-Length) have all arrived.
std::optional<FakeHttpServer::Request> parsedRequest(const QByteArray &data)
{
    const qsizetype headEnd = data.indexOf(kHeaderEnd);
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    qsizetype contentLength = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        if (headers.last().first.toLower() == "content-length")
            contentLength = headers.last().second.toLongLong();
    }
    const qsizetype bodyStart = headEnd + kHeaderEnd.size();
    if (data.size() - bodyStart < contentLength)
        return std::nullopt;

    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    const QUrl target = QUrl::fromEncoded(requestLine.value(1));
    FakeHttpServer::Request request;
    request.method = requestLine.value(0);
    request.path = target.path();
    request.query = QUrlQuery(target).queryItems(QUrl::FullyDecoded);
    request.body = data.mid(bodyStart, contentLength);
    request.target = requestLine.value(1);
    request.headers = headers;
    return request;
}

}  // namespace

QString FakeHttpServer::Request::value(const QString &name) const
{
    for (const auto &[itemName, itemValue] : query) {
        if (itemName == name)
            return itemValue;
    }
    return {};
}

QByteArray FakeHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[headerName, headerValue] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return headerValue;
    }
    return {};
}

QStringList FakeHttpServer::Request::names() const
{
    QStringList names;
    for (const auto &item : query)
        names << item.first;
    return names;
}

FakeHttpServer::FakeHttpServer() : m_server(std::make_unique<QTcpServer>())
{
    listen();
}

FakeHttpServer::FakeHttpServer(const QString &certificateAndKeyFile) : m_tls(true)
{
    QFile file(certificateAndKeyFile);
    const QByteArray pem = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QSslCertificate certificate(pem, QSsl::Pem);
    const QSslKey key(pem, QSsl::Rsa, QSsl::Pem);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(configuration);
    m_server = std::move(server);
    // A server without its certificate would fail every handshake for its own reasons.
    if (certificate.isNull() || key.isNull())
        qWarning("FakeHttpServer: no certificate and key in %s", qPrintable(certificateAndKeyFile));
    else
        listen();
}

void FakeHttpServer::listen()
{
    // A QSslServer hands out its connections after the handshake.
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            accept(socket);
    });
    m_server->listen(QHostAddress::LocalHost, 0);
}

FakeHttpServer::~FakeHttpServer() = default;

bool FakeHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 FakeHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl FakeHttpServer::address() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(port()));
}

void FakeHttpServer::setAnswer(const QString &path, const Answer &answer)
{
    m_answers.insert(path, {answer});
}

void FakeHttpServer::setAnswers(const QString &path, const QList<Answer> &answers)
{
    m_answers.insert(path, answers);
}

bool FakeHttpServer::waitForRequests(qsizetype count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

bool FakeHttpServer::waitUntilIdle(int timeoutMs) const
{
    QTest::qWait(50);  // connections still in the listen queue come in
    return QTest::qWaitFor([this] { return m_unanswered == 0; }, timeoutMs);
}

void FakeHttpServer::accept(QTcpSocket *socket)
{
    // The socket is the server's child until answered; its buffer lives as long as its connection.
    auto received = std::make_shared<QByteArray>();
    auto read = std::make_shared<bool>(false);
    ++m_unanswered;
    const auto finished = [this, read] {
        if (!std::exchange(*read, true))
            --m_unanswered;
    };
    QObject::connect(socket, &QTcpSocket::disconnected, socket, finished);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received, finished] {
        received->append(socket->readAll());
        if (const std::optional<Request> request = parsedRequest(*received)) {
            QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            finished();
            m_requests << *request;
            answer(socket, *request);
        }
    });
}

void FakeHttpServer::answer(QTcpSocket *socket, const Request &request)
{
    const Answer answer = nextAnswer(request);
    switch (answer.kind) {
    case Answer::Kind::Silence:
        return;
    case Answer::Kind::Drop:
        socket->abort();
        socket->deleteLater();
        return;
    case Answer::Kind::Reply:
        break;
    }
    const auto hasHeader = [&](const QByteArray &name) {
        return std::any_of(answer.headers.begin(), answer.headers.end(),
                           [&](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    };
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
    for (const auto &[name, value] : answer.headers)
        reply += name + ": " + value + "\r\n";
    if (!hasHeader("Content-Type"))
        reply += "Content-Type: text/plain; charset=utf-8\r\n";
    if (!hasHeader("Content-Length"))
        reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    if (request.method != "HEAD")
        reply += answer.body;
    socket->write(reply);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
}

FakeHttpServer::Answer FakeHttpServer::nextAnswer(const Request &request)
{
    auto script = m_answers.find(request.path);
    if (script == m_answers.end() || script->isEmpty()) {
        if (m_handler) {
            if (std::optional<Answer> answer = m_handler(request))
                return *answer;
        }
        return Answer::reply({}, 404);
    }
    return script->size() > 1 ? script->takeFirst() : script->first();
}
