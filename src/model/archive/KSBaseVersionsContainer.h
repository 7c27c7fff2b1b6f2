// Keeps, per synced document file, a copy of the file as it was handed to a sync service, in
// "base_" in the library folder. Once the store marks the copy valid (the upload finished), the
// next save of the file takes the copy as its base version and drops it. The validity marks live
// in the synced-items registry's list "UPDATE_BASE_VERSION", keyed by the file's full path.
// Stateless; any thread may call it.
#pragma once

#include <QString>

class KSBaseVersionsContainer
{
public:
    static KSBaseVersionsContainer &instance();

    // <library>/base_/<last component of path>; creates "base_" when missing. Null for an empty path.
    QString pathForBaseVersion(const QString &path) const;
    // The copy's path when it is marked valid and exists; null otherwise.
    QString versionFor(const QString &path) const;
    // Copies the file (replacing an older copy); the copy is not valid yet.
    void addVersion(const QString &path) const;
    // Marks the copy valid.
    void updateVersionFor(const QString &path) const;
    // Clears the mark (and the marks of paths below it) and deletes the copy.
    void removeVersionFor(const QString &path) const;
};
