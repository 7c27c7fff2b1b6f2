// What the fuzz targets `adpackage` and `adlist` check, and the services tests replay over their
// corpora.
//
// adpackage: zip bytes unpack into a staging folder inside a root folder; afterwards the root may
// hold nothing but the archive and the staging folder, and nothing under the staging folder may be
// a symbolic link. adlist: list bytes read as the promoted-apps list file configure a list, whose
// apps are all KSAdvertisingApp records with no children, and whose icon paths stay in "Banners".
// Each answers the first thing that went wrong, or nothing.
#pragma once

#include "services/ads/KSAdvertisingApp.h"
#include "services/ads/KSAdvertisingAppsList.h"
#include "services/ads/KSZipExtractor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

inline std::optional<QString> adPackageFailure(const QByteArray &zipBytes)
{
    QTemporaryDir root;
    if (!root.isValid())
        return QStringLiteral("no temporary folder");
    const QString zip = root.filePath(QStringLiteral("package.zip"));
    QFile file(zip);
    if (!file.open(QIODevice::WriteOnly) || file.write(zipBytes) != zipBytes.size())
        return QStringLiteral("cannot write the archive");
    file.close();
    const QString staging = root.filePath(QStringLiteral("staging"));
    QDir().mkpath(staging);
    // Limits far below the program's, so that one input costs little: a few bytes can claim
    // thousands of entries and megabytes of content, and every limit is met as well at this size.
    KSZipExtractor::Limits limits;
    limits.entryBytes = 64 * 1024;
    limits.totalBytes = 256 * 1024;
    limits.entries = 64;
    KSZipExtractor::extractArchive(zip, staging, limits);

    const QStringList inRoot = QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                           | QDir::NoDotAndDotDot);
    if (inRoot.size() != 2 || !inRoot.contains(QStringLiteral("package.zip"))
        || !inRoot.contains(QStringLiteral("staging")))
        return QStringLiteral("something was written beside the staging folder: ") + inRoot.join(QLatin1Char(','));
    QDirIterator walk(staging, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo entry(walk.next());
        if (entry.isSymLink())
            return QStringLiteral("a symbolic link was written: ") + entry.filePath();
    }
    return std::nullopt;
}

inline std::optional<QString> adListFailure(const QByteArray &listBytes)
{
    const std::optional<QVariantMap> dictionary = KSAdvertisingAppsList::listDictionaryFromData(listBytes);
    auto list = KSAdvertisingAppsList::createWithEnvironment({});
    KSTreeItemDictionaryForm::configureWithDictionary(*list, dictionary);
    for (const KSTreeItemPtr &child : list->childItems()) {
        const auto app = std::dynamic_pointer_cast<KSAdvertisingApp>(child);
        if (!app)
            return QStringLiteral("a child of another class: ") + child->ksClassName();
        if (app->totalChildCount() != 0)
            return QStringLiteral("an app with children");
        const QUrl icon = app->iconUrl();
        if (icon.isValid()) {
            const QString path = QDir::cleanPath(icon.toLocalFile());
            if (!path.startsWith(KSAdvertisingApp::pathToImages() + QLatin1Char('/')))
                return QStringLiteral("an icon outside the banners: ") + path;
        }
    }
    if (list->appsCount() != list->totalChildCount())
        return QStringLiteral("not every app is shown");
    return std::nullopt;
}
