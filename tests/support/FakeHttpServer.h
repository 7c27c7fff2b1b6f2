// A loopback HTTP server for the tests of the program's web clients. It listens on 127.0.0.1 on a
// free port from construction on, answers each request by the script of its path, and records
// every request with its decoded query and its headers. Paths without a script go to the handler,
// when one is set (a fake service built on this server); the rest get 404 with an empty body.
// Answers to HEAD carry no body. One request
// per connection; the answers close the connection. Lives on the test's thread, whose event loop
// must run (QTest::qWaitFor) for it to answer. In TLS mode it speaks HTTPS with a certificate
// the test gives (a self-signed one, which clients must refuse); a connection whose handshake
// fails is never handed out, so no request is recorded.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

class FakeHttpServer
{
public:
    struct Answer
    {
        enum class Kind {
            Reply,    // the status and the body
            Silence,  // reads the request and never answers, leaving the connection open
            Drop,     // reads the request and closes the connection without a word (Qt's network
                      // stack may then send the request again)
        };
        Kind kind = Kind::Reply;
        int status = 200;
        QByteArray body;
        // Sent as given; Content-Type and Content-Length are added when missing.
        QList<QPair<QByteArray, QByteArray>> headers;

        static Answer reply(const QByteArray &body, int status = 200) { return {Kind::Reply, status, body}; }
        static Answer silence() { return {Kind::Silence, 0, {}}; }
        static Answer drop() { return {Kind::Drop, 0, {}}; }
    };

    // The transfer time-outs of the clients under test. Short only where the server stays silent,
    // so that the test waits for the time-out briefly; long where it answers, so that a slow run
    // (a sanitizer's build, a loaded machine, a process's first request) never takes a late
    // answer for silence. The test's own waits end a test whose answer never comes.
    static constexpr int kSilenceTimeoutMs = 500;
    static constexpr int kAnswerTimeoutMs = 30000;
    static int clientTimeoutMs(const Answer &answer)
    {
        return answer.kind == Answer::Kind::Silence ? kSilenceTimeoutMs : kAnswerTimeoutMs;
    }

    struct Request
    {
        QByteArray method;
        QString path;
        QList<QPair<QString, QString>> query;  // fully decoded, in order
        QByteArray body;
        QByteArray target;                             // the request line's target as sent
        QList<QPair<QByteArray, QByteArray>> headers;  // as sent, in order

        // The value of the first header of that name (any case); null when there is none.
        QByteArray header(const QByteArray &name) const;

        // The decoded value of the first query item of that name; null when there is none.
        QString value(const QString &name) const;
        QStringList names() const;
    };

    FakeHttpServer();
    // TLS mode, with the certificate and its private key from one PEM file.
    explicit FakeHttpServer(const QString &certificateAndKeyFile);
    ~FakeHttpServer();

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>" ("https://" in TLS mode).
    QUrl address() const;

    // Every later request for the path gets this answer.
    void setAnswer(const QString &path, const Answer &answer);
    // The next requests for the path get these answers in turn; the last one then stays.
    void setAnswers(const QString &path, const QList<Answer> &answers);
    // Answers the requests of paths without a script; nothing gives 404.
    using Handler = std::function<std::optional<Answer>(const Request &request)>;
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    QList<Request> requests() const { return m_requests; }
    // Runs the event loop until that many requests have come in; false on time-out.
    bool waitForRequests(qsizetype count, int timeoutMs = 5000) const;
    // Runs the event loop until every connection made so far has been answered or has closed
    // unfinished: what a client sent before it died reaches the server before the test goes on,
    // as it would reach a real server at once. False on time-out.
    bool waitUntilIdle(int timeoutMs = 5000) const;

private:
    void listen();
    void accept(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    Answer nextAnswer(const Request &request);

    QHash<QString, QList<Answer>> m_answers;
    Handler m_handler;
    QList<Request> m_requests;
    qsizetype m_unanswered = 0;  // connections whose request has not been read whole
    bool m_tls = false;
    // Declared last so that it goes first, with the connections whose handlers use the above.
    std::unique_ptr<QTcpServer> m_server;
};
