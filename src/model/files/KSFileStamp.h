// What tells one state of a file from another without reading it: the file itself (device and
// inode; an atomic replacement makes a new one), its size and the times of its last change of
// content and of state, to the nanosecond.
#pragma once

#include <QString>

#include <optional>

struct KSFileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    // None for anything but a regular file, or one that cannot be looked at.
    static std::optional<KSFileStamp> ofDescriptor(int fd);
    static std::optional<KSFileStamp> ofPath(const QString &path);

    bool operator==(const KSFileStamp &) const = default;
    // Whether this stamp, taken of a file before it was renamed into place (changedNs 0, as
    // KSAtomicFile gives it before its rename), is of the file that now has `stamp`; otherwise
    // whether the two are equal.
    bool standsFor(const KSFileStamp &stamp) const
    {
        if (changedNs != 0)
            return *this == stamp;
        return device == stamp.device && inode == stamp.inode && size == stamp.size && modifiedNs == stamp.modifiedNs;
    }
};

// One change of a file that left what it holds as it was (a rewrite of its version, a new date),
// made under the file's lock: its stamps before and after.
struct KSFileStampChange
{
    KSFileStamp before;
    KSFileStamp after;
};
