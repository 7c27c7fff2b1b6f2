// Resolves a save that would overwrite a newer file: the object being saved has a version
// counter below the file's (the document store merges the newer file into the object); and hears
// of a save's file just before it replaces the old one.
#pragma once

#include "model/files/KSFileStamp.h"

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

    // A save's new file at path is on disk and about to replace the old one, with stamp (its
    // time of last change of state unknown). Called on the thread of the save; what it writes
    // is on disk before anyone can see the new file.
    virtual void fileWillReplace(const QString &path, const KSFileStamp &stamp)
    {
        Q_UNUSED(path)
        Q_UNUSED(stamp)
    }
};
