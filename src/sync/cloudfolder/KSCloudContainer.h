// The cloud documents of the platform, as this program has them: a cloud folder that a desktop sync
// client (Nextcloud, Syncthing, Dropbox...) keeps in step across the user's computers, chosen in the
// settings under "cloudFolder". Everything the cloud service asks of the platform goes through
// here: the container lookup, the listing (the metadata query), the resource values of an item and
// its file versions.
//
// The sync client does the transfers. A regular file in the folder counts as uploaded, and as
// downloaded unless it was modified within the last two seconds: the client may still be writing
// it in place, so a later pass takes it. Its conflict versions are the copies that sync clients
// leave beside it:
//   name.sync-conflict-YYYYMMDD-HHMMSS-XXXXXXX.ext
//   name (conflicted copy YYYY-MM-DD HHMMSS).ext
//   name (Someone's conflicted copy YYYY-MM-DD).ext
// with the marker before the extension, as the clients put it (".app.settings" has the name
// ".app" and the extension ".settings"). Conflict copies, the clients' partial files, links and
// other kinds of file are never items of the folder.
//
// Apart from its settings and clock it keeps no state, so any thread may use it.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class KSUserDefaults;

class KSCloudContainer
{
public:
    using Clock = std::function<QDateTime()>;

    // The settings key of the chosen folder.
    static const QString cloudFolderKey;
    // How long after its last modification a file counts as still being written.
    static constexpr std::chrono::milliseconds writeGuard{2000};

    enum class DownloadingStatus { NotDownloaded, Current };

    // One version of an item: where its content can be read, and when it was written.
    struct Version
    {
        QUrl url;
        QDateTime modificationDate;
        qint64 size = -1;
    };

    // The file in the chosen folder that names the cloud account: an upper-case UUID.
    static const QString identityFileName;

    // Why a folder cannot serve as the cloud folder.
    enum class FolderProblem {
        None,
        NotChosen,
        Missing,            // deleted, or on a drive or network share that is not connected
        NotWritable,        // read-only, or a file system mounted read-only
        InsideDocuments,    // in the program's own documents folder, or that folder itself
        ContainsDocuments,  // around the program's own documents folder
        DataGone,           // the container synced with is gone (the service tells): unmounted, say
    };

    // defaults: the standard settings when null (not owned); clock: the current time when empty.
    explicit KSCloudContainer(KSUserDefaults *defaults = nullptr, Clock clock = {});

    // The chosen folder, as an absolute path without a trailing "/"; empty when none is chosen.
    QString cloudFolder() const;
    // "<cloud folder>/<identifier>"; empty when no folder is chosen, the folder is missing, or the
    // identifier is not one plain file name. The container itself need not exist yet.
    QUrl containerURL(const QString &identifier) const;

    // The metadata query: every entry of the folder (files, folders and links alike, as the
    // platform's query lists them); nothing when the folder cannot be read to the end, so that an
    // unreadable folder is never taken for an empty one.
    std::optional<QList<QUrl>> queryItemsInFolder(const QString &folder) const;

    // Resource values; nothing when the item cannot be examined. Only regular files in the cloud
    // folder that are neither conflict copies nor partial files are ubiquitous.
    std::optional<bool> isUbiquitousItem(const QUrl &url) const;
    std::optional<DownloadingStatus> downloadingStatus(const QUrl &url) const;
    std::optional<bool> isUploaded(const QUrl &url) const;
    // The client fetches on its own; true when the item is there to wait for.
    bool startDownloadingUbiquitousItem(const QUrl &url) const;

    // The item itself with its modification time; nothing for what is not a regular file.
    std::optional<Version> currentVersionOfItem(const QUrl &url) const;
    // The conflict copies beside the item, oldest first.
    QList<Version> unresolvedConflictVersionsOfItem(const QUrl &url) const;
    // The same for every item of the folder that has any, keyed by item name, from one reading.
    QHash<QString, QList<Version>> conflictsInFolder(const QString &folder) const;

    // The identity of the cloud account: the ID in the chosen folder's identity file. A folder
    // without one gets a new one (never written over one that is there); when two computers made
    // one at once and the client left conflict copies, the smallest ID wins and the copies go.
    // Empty when no folder is chosen or the ID can be neither read nor written.
    QByteArray ubiquityIdentityToken() const;

    // The problem of folder as the cloud folder, read from the file system; documentsFolder is the
    // program's own documents folder (empty: not checked). Links are followed on both sides.
    static FolderProblem problemWithFolder(const QString &folder, const QString &documentsFolder);
    // What a person is told about the problem, naming the folder; empty for None.
    static QString describeProblem(FolderProblem problem, const QString &folder);

    // The clock's time (the current time without one).
    QDateTime now() const;

    // The item name that a conflict copy stands for; empty for any other name.
    static QString conflictedItemName(const QString &fileName);
    // A conflict copy's name for the item, in the Syncthing form, from the time and a tag of seven
    // upper-case letters or digits (which tells copies of one second apart).
    static QString conflictCopyName(const QString &itemName, const QDateTime &time, const QString &tag);
    // Whether the name is one of a sync client's files in transfer.
    static bool isPartialFile(const QString &fileName);

private:
    KSUserDefaults &defaults() const;

    KSUserDefaults *m_defaults;  // Not owned; null for the standard settings.
    Clock m_clock;
};
