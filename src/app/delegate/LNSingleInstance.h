// One running program per user. The first start listens on a local socket in a folder of its own
// under $XDG_RUNTIME_DIR (mode 0700, owned by the user; the socket itself user-only, never in the
// abstract namespace, where any local user could connect); a later start hands its requests to it
// and ends.
//
// Requests are texts: "file:<absolute path>", "url:<lintavo: URL>" and "show". They travel as one
// QDataStream-encoded QStringList per connection, answered with "ok".
#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

class LNSingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit LNSingleInstance(QObject *parent = nullptr);
    ~LNSingleInstance() override;

    // "<runtime folder>/lintavo": made 0700 when missing; empty when it cannot be made, or when
    // what is there is not a folder of this user that only this user can enter.
    static QString socketFolder();
    // "<socket folder>/instance"; empty without a folder.
    static QString socketPath();

    // The requests of a start's arguments: files (relative paths made absolute against the
    // working folder) and "lintavo:" URLs (file: URLs count as files); other arguments are left
    // out. "show" ends the list.
    static QStringList requestsForArguments(const QStringList &arguments, const QString &workingFolder);

    // Becomes the first instance; false when another one answers on the socket, or when there is no
    // safe folder for it (the program then runs on its own). A socket left by a program that ended
    // is replaced.
    bool listen();
    bool isListening() const;

    // Hands the requests to the first instance; true once it has taken them.
    static bool sendRequests(const QStringList &requests, int timeoutMilliseconds = 3000);

signals:
    void requestsReceived(const QStringList &requests);

private:
    void acceptConnection();

    QLocalServer *m_server;  // Owned (child).
};
