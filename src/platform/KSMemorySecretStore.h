// A secret store in memory, for tests: the same answers as the Secret Service store, kept only
// for the life of the object.
#pragma once

#include "KSSecretStore.h"

#include <QHash>
#include <QMutex>
#include <QPair>

class KSMemorySecretStore : public KSSecretStore
{
public:
    Result readSecret(const QString &service, const QString &key) override;
    Result writeSecret(const QString &service, const QString &key, const QByteArray &data) override;
    Result deleteSecret(const QString &service, const QString &key) override;

private:
    mutable QMutex m_mutex;
    QHash<QPair<QString, QString>, QByteArray> m_secrets;  // (service, key) -> value
};
