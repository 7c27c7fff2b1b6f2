// Resolves a save that would overwrite a newer file: the object being saved has a version
// counter below the file's. The document store merges the newer file into the object.
#pragma once

#include <QString>

#include <optional>

class KSSerializationProtocol;

class KSArchDelegate
{
public:
    virtual ~KSArchDelegate() = default;

    // true lets the save go on, false cancels it; nullopt: the delegate does not resolve
    // conflicts, so the save is cancelled as without a delegate.
    virtual std::optional<bool> resolveConflictBetweenLoadedAndSandbox(KSSerializationProtocol *object,
                                                                       const QString &path)
    {
        Q_UNUSED(object)
        Q_UNUSED(path)
        return std::nullopt;
    }
};
