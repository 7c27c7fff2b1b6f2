// An error as a value: domain, integer code and a text for the user. Delivered to completion
// callbacks in place of the platform's error objects; a default-made error means "no error".
#pragma once

#include <QString>

struct KSError
{
    QString domain;
    qint64 code = 0;
    QString localizedDescription;

    KSError() = default;
    KSError(QString domain, qint64 code, QString localizedDescription)
        : domain(std::move(domain)), code(code), localizedDescription(std::move(localizedDescription))
    {
    }

    bool isNull() const { return domain.isEmpty() && code == 0 && localizedDescription.isEmpty(); }
    explicit operator bool() const { return !isNull(); }

    friend bool operator==(const KSError &, const KSError &) = default;
};
