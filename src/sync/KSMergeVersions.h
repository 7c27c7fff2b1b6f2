// The merge of several versions of one document file, shared by the sync services.
#pragma once

#include "model/document/KSDocumentInfo.h"

#include <QList>
#include <QUrl>

class KSSyncServiceDataSource;

// Loads every URL as a version of the file fileName (those that cannot be loaded are left out) and
// folds them in order into one document: the first version's content leads wherever two versions
// changed the same value. Each later version is merged three-way against base (a base newer than
// some version is not used); where the data source may not merge the file (the settings), the
// version with the highest number wins whole, the earlier on equal numbers. The result carries the
// highest version number merged and is marked modified when any version differed; none when no
// version could be loaded. loaded, when given, receives the URLs that took part.
// The base for merging versions whose stored base versions are given (none for a version whose base
// could not be loaded), in order: the one with the smallest version number, the first on equal
// numbers. Bases with equal numbers that differ leave the ancestor unknown: none, so that the merge
// keeps whatever either side holds rather than take a row one side never had for a deletion.
KSDocumentInfoPtr commonBaseVersion(const QList<KSDocumentInfoPtr> &bases, const QString &fileName);

KSDocumentInfoPtr mergeVersions(KSSyncServiceDataSource &source, const QList<QUrl> &urls, KSDocumentInfoPtr base,
                                const QString &fileName, QList<QUrl> *loaded = nullptr);

// Writes version, with base as its stored base version, into the file at path and raises the
// file's version number (also in a loaded document when updateLoadedDocVersion); false when either
// step fails. The file's old base copy is the caller's to drop.
bool saveMergedVersion(KSSyncServiceDataSource &source, const KSDocumentInfoPtr &version, const KSDocumentInfoPtr &base,
                       const QString &path, bool updateLoadedDocVersion);
