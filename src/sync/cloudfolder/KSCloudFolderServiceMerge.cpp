// The cloud service's handling of changed files, conflict copies and numbered duplicates.
#include "CloudFileAccess.h"
#include "KSCloudFolderService.h"

#include "sync/KSMergeVersions.h"
#include "sync/KSSyncServiceDataSource.h"

#include "foundation/system/KSLog.h"
#include "model/archive/KSBaseVersionsContainer.h"

#include "model/files/KSFileManager.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString nameOfURL(const QUrl &url)
{
    // A URL that is not a local file gives an empty path here, and so an empty name.
    return QFileInfo(url.toLocalFile()).fileName();
}

// False for an empty path, a missing file and a folder alike, so callers can pass the path of a
// default-constructed entry without a check of their own.
bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

}  // namespace

// ---- duplicates ------------------------------------------------------------------------------------

QString KSCloudFolderService::mainItemIDFromDuplicateID(const QString &name) const
{
    // A name that the sandbox also holds is an item in its own right, even if it looks numbered,
    // and must not be folded into another one.
    if (name.size() < 2 || m_sandboxIDs.contains(name))
        return {};
    // The extension is what follows the last dot, unless the dot starts the name.
    const qsizetype dot = name.lastIndexOf(u'.');
    // With a dot at position 0 the whole name counts as the stem, so ".abc 2" leads to ".abc".
    const bool hasExtension = dot > 0;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QStringList parts = stem.split(u' ');
    // Exactly one space is accepted: "Notes 2.txt" splits into "Notes" and "2" and leads to
    // "Notes.txt", while "My Notes 2.txt" gives three parts and is left alone. As the resulting
    // stem holds no space, a main name can never itself count as a duplicate of something else.
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return {};
    // Compared with '0' to '9' directly, since QChar::isDigit would also accept the digits of
    // other scripts.
    const bool digits = std::all_of(parts[1].cbegin(), parts[1].cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digits)
        return {};
    return hasExtension ? parts[0] + name.mid(dot) : parts[0];
}

// Groups the numbered names under the name they derive from. That main name need not exist in the
// cloud folder; mergeCloudDuplicates() checks this for each group.
QHash<QString, QStringList> KSCloudFolderService::duplicates() const
{
    QHash<QString, QStringList> found;
    for (auto it = m_cloudIDs.cbegin(); it != m_cloudIDs.cend(); ++it) {
        const QString main = mainItemIDFromDuplicateID(it.key());
        if (!main.isEmpty())
            found[main] << it.key();
    }
    return found;
}

void KSCloudFolderService::mergeCloudDuplicates()
{
    KSSyncServiceDataSource *source = dataSource();
    // A separate result, not a view of m_cloudIDs, because the loop below removes entries from
    // m_cloudIDs while it walks the groups.
    const QHash<QString, QStringList> found = duplicates();
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        const QString &mainName = it.key();
        const QStringList &names = it.value();
        const auto main = m_cloudIDs.constFind(mainName);
        if (main != m_cloudIDs.cend() && !main->path.isEmpty() && source) {
            const QString mainPath = main->path;
            // The main file has to stay first: the access below is taken for it, and the deletion
            // loop skips it with mid(1).
            QList<QUrl> versions{QUrl::fromLocalFile(mainPath)};
            for (const QString &name : names) {
                if (!m_cloudIDs.value(name).path.isEmpty())
                    versions << QUrl::fromLocalFile(m_cloudIDs.value(name).path);
            }
            CloudFileAccess access(mainPath, filePresenterByURL(versions.first()));
            QList<QUrl> loaded;
            // Passed without a base version, as none is looked up for duplicates. The loaded list
            // reports which URLs went into the result and later decides which files may be
            // deleted.
            const KSDocumentInfoPtr merged = mergeVersions(*source, versions, {}, mainName, &loaded);
            // Each duplicate goes only once its content is in the main file.
            if (merged && cloudFileUnchanged(mainPath) && saveVersion(merged, merged, mainPath)) {
                KSLog::log(u"SYNC::Duplicates successfully merged to: %1"_s.arg(mainName));
                for (const QUrl &url : versions.mid(1)) {
                    if (loaded.contains(url))
                        deleteItemFromCloud(url.toLocalFile());
                    else
                        KSLog::log(u"WARNING::Duplicate could not be merged, kept: %1"_s.arg(nameOfURL(url)));
                }
            }
        }
        // Without a main file they stay in the cloud folder, unsynced.
        for (const QString &name : names)
            m_cloudIDs.remove(name);
    }
}

// ---- changed files ---------------------------------------------------------------------------------

void KSCloudFolderService::mergeFiles()
{
    // Has to run first, since it refills the three lists that the other steps work through. Those
    // steps look at the files again before they write, because a path may no longer name a file by
    // then.
    sortChangedFiles();
    copyNewVersionsToCloud();
    copyNewVersionsToSandbox();
    resolveConflicts();
}

void KSCloudFolderService::sortChangedFiles()
{
    m_newVersionInCloud.clear();
    m_newVersionInSandbox.clear();
    m_versionConflict.clear();
    for (auto it = m_cloudIDs.cbegin(); it != m_cloudIDs.cend(); ++it) {
        const auto local = m_sandboxIDs.constFind(it.key());
        // Items present on one side alone are not handled here; both files must exist for a
        // comparison.
        if (local == m_sandboxIDs.cend() || !isFile(it->path) || !isFile(local->path))
            continue;
        const QUrl cloudURL = QUrl::fromLocalFile(it->path);
        const QUrl localURL = QUrl::fromLocalFile(local->path);
        // Asked before the in-step test, so that an item whose two files agree is still taken up
        // when conflict copies lie beside it.
        const qsizetype conflicts = m_container.unresolvedConflictVersionsOfItem(cloudURL).size();
        if (conflicts > 0)
            KSLog::log(u"SYNC::Item has %1 cloud conflicts: %2"_s.arg(conflicts).arg(it.key()));
        if (conflicts == 0 && (it->path == local->path || inStep(it.key(), *it, *local)))
            continue;
        // The item lands in none of the lists, so both files stay as they are until a later pass
        // sorts it again.
        if (!QFileInfo(it->path).isReadable()) {
            KSLog::log(u"SYNC::Warning access denied to item: %1"_s.arg(it.key()));
            continue;
        }
        bool cloudModified = false;
        // The modified flag of the cloud file is merely logged; the decision below uses its
        // version number and date.
        const qint64 cv = itemVersionNumberIsModified(cloudURL, &cloudModified);
        if (cloudModified)
            KSLog::log(u"ERROR::!!! iCloud item is modified: %1"_s.arg(it.key()));
        bool flag = false;
        const qint64 lv = itemVersionNumberIsModified(localURL, &flag);
        // Which side changed since the pair was last in step, where the registry kept that: the
        // local side by its date (its own flag may be a sent file's), the cloud side by its date.
        // A pair never in step here goes by the versions alone.
        const bool known = m_inStepDates.value(it.key()).isValid();
        const bool lm = known ? localChangedSinceInStep(it.key(), *local) : flag;
        // For a pair never in step, differing versions count as a cloud change. With the local
        // flag set, cv 6 and lv 5 make a conflict, while cv 5 and lv 5 send the local file up as
        // version 6.
        const bool cloudChanged = known ? changedSinceLastPass(it.key(), *it) : cv != lv;

        if (conflicts > 0 || (lm && cloudChanged)) {
            // The layout matters to resolveConflict(): the cloud file comes first, and a second
            // element is present just when the local file has changes to merge too.
            ConflictEntry entry{cloudURL};
            if (lm) {
                entry << localURL;
                KSLog::log(u"SYNC::Item has sandbox-cloud conflict: %1"_s.arg(it.key()));
            }
            m_versionConflict << entry;
        } else if (lm) {
            // Above the cloud file's version, also where the local file names an older one (sent
            // before a restart, which took its version from it): a version that the other
            // computers hold already would not reach them.
            m_newVersionInSandbox.insert(it.key(), std::max(cv, lv) + 1);
        } else if (cv > lv) {
            // Reached with an unchanged local file. A newer date in the cloud is not enough here:
            // with cv 4 and lv 4 neither file is copied.
            m_newVersionInCloud << it.key();
        }
    }
}

void KSCloudFolderService::copyNewVersionsToCloud()
{
    for (auto it = m_newVersionInSandbox.cbegin(); it != m_newVersionInSandbox.cend(); ++it) {
        // value() yields an empty entry for a name that has gone from the map, and isFile() then
        // turns it away.
        const Entry cloud = m_cloudIDs.value(it.key());
        const Entry local = m_sandboxIDs.value(it.key());
        if (cloud.path != local.path && isFile(cloud.path) && isFile(local.path))
            copyToCloud(QUrl::fromLocalFile(local.path), QUrl::fromLocalFile(cloud.path), &it.value());
    }
}

void KSCloudFolderService::copyNewVersionsToSandbox()
{
    for (const QString &name : std::as_const(m_newVersionInCloud)) {
        const Entry cloud = m_cloudIDs.value(name);
        const Entry local = m_sandboxIDs.value(name);
        if (cloud.path == local.path || !isFile(cloud.path) || !isFile(local.path))
            continue;
        const QUrl cloudURL = QUrl::fromLocalFile(cloud.path);
        CloudFileAccess access(cloud.path, filePresenterByURL(cloudURL));
        // Tested after the access is taken and directly before the copy, because time has passed
        // since the item was sorted.
        if (cloudFileUnchanged(cloud.path))
            copyCloudFileToSandbox(cloudURL, QUrl::fromLocalFile(local.path));
    }
}

// ---- conflicts -------------------------------------------------------------------------------------

void KSCloudFolderService::resolveConflicts()
{
    for (const ConflictEntry &entry : std::as_const(m_versionConflict))
        resolveConflict(entry);
}

// Works in two stages: the conflict copies are first folded into the cloud file, then a changed
// local file is merged with the result. If the first stage fails, the local file is not touched.
void KSCloudFolderService::resolveConflict(const ConflictEntry &entry)
{
    if (entry.isEmpty() || !dataSource())
        return;
    const QUrl cloudURL = entry.first();
    const QString cloudPath = cloudURL.toLocalFile();
    if (cloudPath.isEmpty())
        return;
    // An entry without a local side still needs a target, so the sandbox path is derived from the
    // name of the cloud file.
    const QUrl localURL =
        entry.size() > 1 ? entry.at(1) : QUrl::fromLocalFile(fullSandboxPathFromRelative(nameOfURL(cloudURL)));
    if (localURL.toLocalFile().isEmpty())
        return;
    CloudFileAccess access(cloudPath, filePresenterByURL(cloudURL));
    // The local file gets the bytes of the last merge that was published, never a later read of
    // the cloud file, which another computer may have replaced meanwhile.
    const bool localSide = entry.size() > 1;
    bool merged = false;
    // With a local side no local copy is requested, since writing the first merge over the local
    // file would lose the changes that the second stage has yet to read.
    if (!resolveCloudConflict(cloudURL, localSide ? QString() : localURL.toLocalFile(), &merged))
        return;
    // In the other case the local file needs a copy here just when nothing was published, as a
    // published merge was already given the local path to fill.
    if (localSide)
        resolveSandboxCloudConflictToCloud(entry);
    else if (!merged && cloudFileUnchanged(cloudPath))
        copyCloudFileToSandbox(cloudURL, localURL);
}

// Returns true when the caller may go on, which includes the case without any conflict copies and
// the case where some copies could not be merged and were kept. The written flag tells separately
// whether a new cloud file was published.
bool KSCloudFolderService::resolveCloudConflict(const QUrl &cloudURL, const QString &localCopy, bool *written)
{
    if (written)
        *written = false;
    KSSyncServiceDataSource *source = dataSource();
    const QString cloudPath = cloudURL.toLocalFile();
    if (cloudPath.isEmpty() || !source)
        return false;
    const QList<KSCloudContainer::Version> copies = m_container.unresolvedConflictVersionsOfItem(cloudURL);
    if (copies.isEmpty())
        return true;
    const QString name = nameOfURL(cloudURL);
    QList<QUrl> versions{cloudURL};
    for (const KSCloudContainer::Version &copy : copies)
        versions << copy.url;

    // Failed loads stay in the list as null pointers. One usable base is enough to go on, and the
    // merge also runs when no common base is found.
    QList<KSDocumentInfoPtr> bases;
    for (const QUrl &url : std::as_const(versions)) {
        bases << source->loadDocumentFile(url, name, true);
        if (bases.last())
            KSLog::log(u"SYNC_EXT::Available base version for cloud/cloud conflict (%1): %2"_s
                           .arg(bases.last()->versionNumber())
                           .arg(name));
    }
    if (std::none_of(bases.cbegin(), bases.cend(), [](const KSDocumentInfoPtr &base) { return bool(base); }))
        return false;
    const KSDocumentInfoPtr base = commonBaseVersion(bases, name);
    if (base)
        KSLog::log(u"SYNC_EXT::Loaded base version for cloud/cloud conflict (%1): %2"_s.arg(base->versionNumber())
                       .arg(name));
    QList<QUrl> loaded;
    const KSDocumentInfoPtr merged = mergeVersions(*source, versions, base, name, &loaded);
    if (!merged)
        return false;
    // An unmodified result means that the copies add nothing, so no new version is published, yet
    // the copies are still cleared away below.
    if (merged->modified()) {
        if (!cloudFileUnchanged(cloudPath) || !saveVersion(merged, merged, cloudPath, localCopy))
            return false;
        if (written)
            *written = true;
    } else {
        KSLog::log(u"SYNC::All conflict versions are equal, skip re-saving to icloud: %1"_s.arg(name));
    }
    QList<KSCloudContainer::Version> mergedCopies;
    for (const KSCloudContainer::Version &copy : copies) {
        if (loaded.contains(copy.url))
            mergedCopies << copy;
        else
            KSLog::log(u"WARNING::Conflict copy could not be merged, kept: %1"_s.arg(nameOfURL(copy.url)));
    }
    // Comes after publishing, because removing the copies earlier would lose their content if the
    // save failed.
    markConflictAsResolved(mergedCopies);
    return true;
}

bool KSCloudFolderService::resolveNewCloudFileConflict(Entry &cloud)
{
    const QUrl cloudURL = QUrl::fromLocalFile(cloud.path);
    CloudFileAccess access(cloud.path, filePresenterByURL(cloudURL));
    // The second query is needed because resolveCloudConflict() also returns true when it had to
    // keep a copy. The entry's conflict mark is cleared only when none remain.
    if (!resolveCloudConflict(cloudURL) || !m_container.unresolvedConflictVersionsOfItem(cloudURL).isEmpty())
        return false;
    cloud.conflict = false;
    return true;
}

// Merges exactly one cloud file with one local file. A shorter entry has nothing to merge and
// counts as done, a longer one is refused.
bool KSCloudFolderService::resolveSandboxCloudConflictToCloud(const ConflictEntry &entry)
{
    KSSyncServiceDataSource *source = dataSource();
    if (entry.size() < 2)
        return true;
    if (entry.size() > 2 || !source)
        return false;
    const QString localPath = entry.at(1).toLocalFile();
    const QString cloudPath = entry.at(0).toLocalFile();
    if (!isFile(localPath) || !isFile(cloudPath))
        return false;
    const KSDocumentInfoPtr localBase = source->loadDocumentFile(entry.at(1), {}, true);
    const KSDocumentInfoPtr cloudBase = source->loadDocumentFile(entry.at(0), {}, true);
    // Both bases are required here, unlike in resolveCloudConflict(), where one is enough.
    if (!localBase || !cloudBase)
        return false;
    const QString name = nameOfURL(entry.at(0));
    const KSDocumentInfoPtr base = commonBaseVersion({cloudBase, localBase}, name);
    if (base)
        KSLog::log(u"SYNC_EXT::Loaded base version for sb/cl conflict (%1): %2"_s.arg(base->versionNumber()).arg(name));
    const KSDocumentInfoPtr merged = mergeVersions(*source, entry, base, name);
    // The cloud file is tested after the merge, so that a file replaced while the merge ran is not
    // overwritten. The local path goes along to receive the published bytes.
    return merged && cloudFileUnchanged(cloudPath) && saveVersion(merged, merged, cloudPath, localPath);
}

// Changes the document passed in: its path afterwards points into the temporary folder, which is
// deleted on return, and it is marked as modified. Callers should not load or save through that
// path later.
bool KSCloudFolderService::saveVersion(const KSDocumentInfoPtr &version, const KSDocumentInfoPtr &base,
                                                const QString &path, const QString &localCopy)
{
    KSSyncServiceDataSource *source = dataSource();
    const QString name = QFileInfo(path).fileName();
    if (!source || !version || name.isEmpty())
        return false;
    // Written under its own name (which tells the store what kind of file it is) in a private
    // folder, then published into the cloud folder in one step with its version raised.
    QTemporaryDir folder(KSFileManager::tempFolder() + u"/merge-XXXXXX"_s);
    const QString written = folder.filePath(name);
    version->setPath(written);
    version->setModified(true);
    if (!folder.isValid() || !source->saveDocumentWithBase(version, base))
        return false;
    // The lambda refers to the local path string and reads the temporary file, so publishing has
    // to happen before this function returns. A short write reports failure instead of passing on
    // a truncated file.
    const CloudWrite write{path, true, localCopy, [&written](QIODevice &staged) {
                               QFile file(written);
                               if (!file.open(QIODevice::ReadOnly))
                                   return false;
                               const QByteArray bytes = file.readAll();
                               return staged.write(bytes) == bytes.size();
                           }};
    if (!publishToCloud(write, nullptr))
        return false;
    // Dropped only after publishing succeeded, so a failed attempt leaves the stored base version
    // in place for the next one.
    KSBaseVersionsContainer::instance().removeVersionFor(fullSandboxPathFromRelative(name));
    return true;
}

void KSCloudFolderService::markConflictAsResolved(const QList<KSCloudContainer::Version> &mergedCopies)
{
    for (const KSCloudContainer::Version &copy : mergedCopies) {
        const QString path = copy.url.toLocalFile();
        // A copy that the client rewrote since the merge read it holds something unmerged.
        const auto now = m_container.currentVersionOfItem(copy.url);
        // Date and size must both match what was listed before the merge. A copy that can no
        // longer be looked up is skipped as well.
        if (!now || now->modificationDate != copy.modificationDate || now->size != copy.size) {
            KSLog::log(u"WARNING::Conflict copy changed during the merge, kept: %1"_s.arg(nameOfURL(copy.url)));
            continue;
        }
        // Deleting the file is what settles the conflict. A failure is logged and the loop goes on
        // with the remaining copies.
        if (!QFile::remove(path))
            KSLog::log(u"WARNING::Unable to remove conflict copy: %1"_s.arg(nameOfURL(copy.url)));
    }
}
