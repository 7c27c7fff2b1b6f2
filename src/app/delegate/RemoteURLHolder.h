// Who keeps the address of the last remote notification until it is opened.
#pragma once

#include <QString>

class RemoteURLHolder
{
public:
    virtual ~RemoteURLHolder() = default;
    virtual QString remoteURL() const = 0;
    // A null string clears it.
    virtual void setRemoteURL(const QString &url) = 0;
};
