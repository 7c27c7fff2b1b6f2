// Secrets (bytes) kept outside the program's own files, found by a service name and a key: the
// desktop's Secret Service in the program (KSKeychainSecretStore), memory in tests
// (KSMemorySecretStore). Any thread may call; a call waits for its answer.
//
// A store that cannot keep a secret says so ("cannot store credentials") and writes nothing
// anywhere else: no secret ever falls back to a clear-text file.
#pragma once

#include <QByteArray>
#include <QString>

class KSSecretStore
{
public:
    enum class Status { Ok, NotFound, Failed };

    struct Result
    {
        Status status = Status::Failed;
        QByteArray data;      // what a read found
        QString errorString;  // set for Failed

        bool ok() const { return status == Status::Ok; }
        static Result success(QByteArray data = {}) { return {Status::Ok, std::move(data), {}}; }
        static Result notFound() { return {Status::NotFound, {}, {}}; }
        static Result failure() { return {Status::Failed, {}, failureText()}; }
    };

    virtual ~KSSecretStore() = default;

    virtual Result readSecret(const QString &service, const QString &key) = 0;
    // Creates the secret or replaces its value.
    virtual Result writeSecret(const QString &service, const QString &key, const QByteArray &data) = 0;
    // NotFound when there was nothing to delete.
    virtual Result deleteSecret(const QString &service, const QString &key) = 0;

    // The program's store: the Secret Service one unless another was installed (tests).
    static KSSecretStore &shared();
    // Not owned; nullptr goes back to the Secret Service store.
    static void setShared(KSSecretStore *store);

    // What the user is told when a secret cannot be kept or read.
    static QString failureText();
};
