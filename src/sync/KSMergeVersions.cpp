/*
 * Folds several versions of one document file into a single document and writes the result back.
 * commonBaseVersion() picks the ancestor, mergeVersions() loads the files and merges them one
 * after another into a deep copy of the first, and saveMergedVersion() stores the outcome with its
 * base. Loading, merge permission and saving all go through the data source.
 */
#include "KSMergeVersions.h"

#include "KSSyncServiceDataSource.h"

#include "foundation/system/KSLog.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Changes other in place: its ID, path, size and modification date become those of first, while
// its content and version number stay.
void takeFileOf(KSDocumentInfo &first, KSDocumentInfo &other)
{
    if (other.ID() != first.ID())
        other.setID(first.ID());
    other.setPath(first.storedPath());
    other.setSize(first.size());
    other.setModificationDate(first.modificationDate());
}

}  // namespace

KSDocumentInfoPtr commonBaseVersion(const QList<KSDocumentInfoPtr> &bases, const QString &fileName)
{
    // Null entries are skipped in both loops. With base numbers 6, 4, 4 the second entry is
    // picked, the third is compared with it, and the 6 plays no part.
    KSDocumentInfoPtr base;
    for (const KSDocumentInfoPtr &candidate : bases) {
        if (candidate && (!base || candidate->versionNumber() < base->versionNumber()))
            base = candidate;
    }
    for (const KSDocumentInfoPtr &candidate : bases) {
        if (candidate && candidate != base && candidate->versionNumber() == base->versionNumber()
            && !candidate->isEqual(*base, true, false)) {
            KSLog::log(u"WARNING::Base versions of one number differ, so merge without base version: %1"_s.arg(fileName));
            return {};
        }
    }
    return base;
}

KSDocumentInfoPtr mergeVersions(KSSyncServiceDataSource &source, const QList<QUrl> &urls, KSDocumentInfoPtr base,
                                const QString &fileName, QList<QUrl> *loaded)
{
    if (loaded)
        loaded->clear();
    if (urls.size() < 2)
        return {};
    QList<KSDocumentInfoPtr> versions;
    for (const QUrl &url : urls) {
        const KSDocumentInfoPtr version = source.loadDocumentFile(url, fileName, false);
        if (!version)
            continue;
        KSLog::log(u"SYNC_EXT::Loaded conflict version of file (%1): %2"_s.arg(version->versionNumber())
                       .arg(QFileInfo(url.toLocalFile()).fileName()));
        if (base && base->versionNumber() > version->versionNumber()) {
            KSLog::log(u"WARNING::Base version for merging is invalid, so merge without base version: %1"_s.arg(fileName));
            // Clears only this function's pointer; the versions still to come are then merged
            // without a base too. A base of 5 with versions 7 and 4 is dropped at the second file.
            base.reset();
        }
        // Every version stands for the same file: a copy kept under another name (read with that
        // name as its ID) takes the first version's ID and file facts, which would otherwise
        // differ on all three sides and stop the merge of its content.
        if (!versions.isEmpty())
            takeFileOf(*versions.first(), *version);
        versions << version;
        if (loaded)
            *loaded << url;
    }
    if (versions.isEmpty())
        return {};

    // Done after the loop, when it is settled whether the base is used. The object is shared with
    // the caller, who sees the changed ID and file facts as well.
    if (base)
        takeFileOf(*versions.first(), *base);
    const bool mergeable = source.canMergeConflictVersionsForItem(fileName);
    // The merge below writes into result, so it works on a copy and leaves the loaded versions as
    // they were read.
    KSDocumentInfoPtr result = std::static_pointer_cast<KSDocumentInfo>(versions.first()->copyDeep(true));
    qint64 version = versions.first()->versionNumber();
    bool modified = false;
    for (qsizetype i = 1; i < versions.size(); ++i) {
        const KSDocumentInfoPtr &other = versions.at(i);
        if (result->isEqual(*other, true)) {
            // Equal content needs no merge, only the higher number: equal versions 4 and 6 give 6,
            // unmodified.
            version = std::max(version, other->versionNumber());
        } else if (mergeable) {
            KSTreeItemMerge::mergeItemVersion(*result, *other, base.get(), KSMergeOptionKeepLocal);
            version = std::max(version, other->versionNumber());
            modified = true;
        } else {
            modified = true;
            // Strictly greater, so the earlier version wins a tie: with differing versions 3, 5, 5
            // the second is taken and the third is passed over.
            if (other->versionNumber() > version) {
                result = std::static_pointer_cast<KSDocumentInfo>(other->copyDeep(true));
                version = other->versionNumber();
            }
        }
    }
    result->setVersionNumber(version);
    result->setModified(modified);
    return result;
}

bool saveMergedVersion(KSSyncServiceDataSource &source, const KSDocumentInfoPtr &version, const KSDocumentInfoPtr &base,
                       const QString &path, bool updateLoadedDocVersion)
{
    if (!version || path.isEmpty())
        return false;
    version->setPath(path);
    version->setModified(true);
    // The version number is raised only after the save has succeeded. The path and modified mark
    // set above stay on the caller's object even when a step fails.
    return source.saveDocumentWithBase(version, base)
        && source.incrementFileVersion(path, nullptr, updateLoadedDocVersion);
}
