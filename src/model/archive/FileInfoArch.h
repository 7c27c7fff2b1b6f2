// The archive of the store's files (root element "Document") for document info nodes. It takes
// each file with a try-lock, never waiting (a file held elsewhere is skipped and tried again on
// the next pass), and keeps the node's needsReloading and modified flags, size and modification
// date in step with the file. A folder node has no file: every operation refuses it.
#pragma once

#include "KSArch.h"

class FileInfoArch : public KSArch
{
public:
    // True at once for a node that needs no reloading. A file that cannot be read, or whose text
    // breaks off, loads nothing and marks the node modified, so that the next save replaces it
    // with the node's content.
    bool loadObjectFromFile(KSSerializationProtocol *object, const QString &path) override;
    bool loadBaseObjectFromFile(KSSerializationProtocol *object, const QString &path) override;
    // True at once for a node that is not modified; after a write the node takes the file's size
    // and date and is no longer modified. A failed write leaves it modified.
    bool saveObjectWithBaseToFile(KSSerializationProtocol *object, KSSerializationProtocol *base,
                                  const QString &path) override;
};
