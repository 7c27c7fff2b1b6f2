/*
 * Treats an ordinary folder kept in step by a sync client as cloud storage, answering each
 * question by reading the disk afresh. Paths go through lstat for type, size and date, while
 * folder listings keep "could not be read" apart from "empty". Conflict copies are recognised
 * purely by name: three parsers turn a copy's name back into the item's name, and that result both
 * excludes copies from the items and groups them as versions. The account ID builds on the same
 * grouping, since its file can have conflict copies like any other. Results are snapshots, and the
 * sync client may change the folder between two calls.
 */
#include "KSCloudContainer.h"

#include "model/archive/KSAtomicFile.h"
#include "model/document/KSDocumentInfo.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/KSOutsideFile.h"
#include "platform/KSUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

const QString KSCloudContainer::cloudFolderKey = u"cloudFolder"_s;
// The leading dot makes the whole name the stem in conflictCopyName(), so a copy is named
// ".lintavo-account.sync-conflict-..." with no extension. The parsers accept an empty extension
// and map it back to this name.
const QString KSCloudContainer::identityFileName = u".lintavo-account"_s;

namespace {

struct ItemStat
{
    bool regular = false;  // a regular file, not a link to one
    QDateTime modified;
    qint64 size = -1;
};

std::optional<ItemStat> statItem(const QString &path)
{
    // QUrl::toLocalFile() gives an empty path for a URL that is not a local file, so such URLs end
    // here as "cannot be examined".
    if (path.isEmpty())
        return std::nullopt;
    struct stat buffer;
    // lstat() describes a link itself and not its target, which is what makes regular false for a
    // link to a regular file.
    if (::lstat(QFile::encodeName(path).constData(), &buffer) != 0)
        return std::nullopt;
    // Milliseconds, as the scan of the documents folder reads its dates, so that a pair copied
    // with its date carried over compares equal.
    const qint64 milliseconds = qint64(buffer.st_mtim.tv_sec) * 1000 + buffer.st_mtim.tv_nsec / 1000000;
    // The division drops the rest of the nanoseconds: 5 s and 123456789 ns become 5123 ms.
    return ItemStat{S_ISREG(buffer.st_mode), QDateTime::fromMSecsSinceEpoch(milliseconds), qint64(buffer.st_size)};
}

// The names in the folder, or nothing when it cannot be read to the end. A name that does not
// survive the round trip through the file-name encoding could not be opened again by its path, so
// it is left out.
std::optional<QStringList> readFolder(const QString &folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::nullopt;
    QStringList names;
    bool failed = false;
    for (;;) {
        // readdir() returns null both at the end and on an error, and leaves errno alone at the
        // end. Clearing it before each call is what tells the two apart.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            // Taken before closedir(), which may set errno itself. A listing that broke off is
            // discarded whole, since a partial one would make the remaining files look deleted.
            failed = errno != 0;
            break;
        }
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) == raw)
            names << name;
    }
    ::closedir(dir);
    if (failed)
        return std::nullopt;
    return names;
}

QString joined(const QString &folder, const QString &name)
{
    // An empty name gives the folder with exactly one trailing "/", the form used for prefix
    // tests: "/a/Cloud/" is no prefix of "/a/Cloud2/x", though "/a/Cloud" is. The root "/" does
    // not become "//".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

bool isDigits(QStringView text)
{
    // all_of() is true for an empty range, so emptiness is ruled out first.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// "YYYY-MM-DD"
bool isDashedDate(QStringView text)
{
    return text.size() == 10 && isDigits(text.sliced(0, 4)) && text[4] == u'-' && isDigits(text.sliced(5, 2))
        && text[7] == u'-' && isDigits(text.sliced(8, 2));
}

// What follows a conflict marker's closing part: nothing, or the item's extension (one dot and a
// name without dots).
bool isExtension(QStringView rest)
{
    return rest.isEmpty() || (rest.size() > 1 && rest[0] == u'.' && !rest.sliced(1).contains(u'.'));
}

// "name.sync-conflict-YYYYMMDD-HHMMSS-XXXXXXX.ext"
QString syncConflictItemName(const QString &fileName)
{
    static const QString marker = u".sync-conflict-"_s;
    // The last marker counts, so a conflict copy of a conflict copy loses one marker and yields
    // the name of the first copy.
    const qsizetype at = fileName.lastIndexOf(marker);
    // This covers both a missing marker (-1) and a name that starts with it (0), which would leave
    // no item name.
    if (at <= 0)
        return {};
    const QStringView tail = QStringView(fileName).sliced(at + marker.size());
    // The fixed part is 23 characters: eight digits, "-" at 8, six digits, "-" at 15 and seven
    // characters from 16. The size test comes first because sliced() and the index need those
    // positions to exist.
    if (tail.size() < 23 || !isDigits(tail.sliced(0, 8)) || tail[8] != u'-' || !isDigits(tail.sliced(9, 6))
        || tail[15] != u'-')
        return {};
    const QStringView device = tail.sliced(16, 7);
    if (!std::all_of(device.begin(), device.end(), [](QChar c) { return c.isDigit() || (c >= u'A' && c <= u'Z'); }))
        return {};
    const QStringView rest = tail.sliced(23);
    // "Plan.sync-conflict-YYYYMMDD-HHMMSS-ABC1234.txt", with digits for the letters of the time,
    // gives "Plan" and ".txt", so "Plan.txt".
    return isExtension(rest) ? fileName.left(at) + rest.toString() : QString();
}

// "name (conflicted copy YYYY-MM-DD HHMMSS).ext"
QString conflictedCopyItemName(const QString &fileName)
{
    static const QString marker = u" (conflicted copy "_s;
    const qsizetype at = fileName.lastIndexOf(marker);
    if (at <= 0)
        return {};
    const QStringView tail = QStringView(fileName).sliced(at + marker.size());
    // Ten characters of date, a space at 10, six digits and ")" at 17 make 18. Digits are checked
    // for form only, so an impossible month still passes.
    if (tail.size() < 18 || !isDashedDate(tail.sliced(0, 10)) || tail[10] != u' ' || !isDigits(tail.sliced(11, 6))
        || tail[17] != u')')
        return {};
    const QStringView rest = tail.sliced(18);
    return isExtension(rest) ? fileName.left(at) + rest.toString() : QString();
}

// "name (Someone's conflicted copy YYYY-MM-DD).ext"
QString someonesConflictedCopyItemName(const QString &fileName)
{
    static const QString marker = u"'s conflicted copy "_s;
    const qsizetype at = fileName.lastIndexOf(marker);
    // Searches backwards from the marker for the bracket nearest to it, so "Plan (old) (Someone's
    // conflicted copy ..." is cut before the second bracket and keeps "Plan (old)".
    const qsizetype open = at > 0 ? fileName.lastIndexOf(u" ("_s, at) : -1;
    // Someone's name must have at least one character. In "Plan (Someone's ..." open is 4 and the
    // marker is at 13, so the name fills 6 to 12.
    if (open <= 0 || open + 2 >= at)
        return {};
    const QStringView tail = QStringView(fileName).sliced(at + marker.size());
    if (tail.size() < 11 || !isDashedDate(tail.sliced(0, 10)) || tail[10] != u')')
        return {};
    const QStringView rest = tail.sliced(11);
    return isExtension(rest) ? fileName.left(open) + rest.toString() : QString();
}

bool isHexDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}


// The ID an identity file holds; empty when it holds none.
QByteArray readIdentity(const QString &path)
{
    // Another program fills the folder: a pipe there must not hold the open.
    QFile file(path);
    if (KSOutsideFile::check(path) || !file.open(QIODevice::ReadOnly))
        return {};
    // The read is bounded because the file's size is not under this program's control. Trimming
    // removes the newline that the writers here append.
    const QByteArray id = file.read(256).trimmed();
    const QUuid uuid = QUuid::fromString(QString::fromLatin1(id));
    // Reformatting gives every ID one spelling, whatever case or braces the file used.
    // ubiquityIdentityToken() compares the IDs as bytes and depends on this.
    return uuid.isNull() ? QByteArray() : uuid.toByteArray(QUuid::WithoutBraces).toUpper();
}

// Writes a new ID to path unless a file is there already (another computer's, brought by the
// client meanwhile): the ID goes to a hidden temporary file that is linked to the path, which fails
// when the path exists. False when nothing was written.
bool createIdentity(const QString &path)
{
    const QFileInfo target(path);
    // The temporary file sits in the target's own folder because a hard link cannot cross file
    // systems.
    QTemporaryFile temporary(target.path() + u'/' + target.fileName() + u".XXXXXX"_s);
    if (!temporary.open())
        return false;
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    // The ID must be complete on disk before it gets its final name: flush() empties Qt's buffer
    // and fsync() the system's. The expected count is 37 bytes, 36 for the UUID and one for the
    // newline.
    if (temporary.write(id + '\n') != id.size() + 1 || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        return false;
    // The temporary name is removed when the object goes out of scope; the content stays under
    // path, which is a second name for the same file.
    return ::link(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) == 0;
}

}  // namespace

KSCloudContainer::KSCloudContainer(KSUserDefaults *defaults, Clock clock)
    : m_defaults(defaults)
    , m_clock(std::move(clock))
{
}

KSUserDefaults &KSCloudContainer::defaults() const
{
    return m_defaults ? *m_defaults : KSUserDefaults::standardUserDefaults();
}

QDateTime KSCloudContainer::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString KSCloudContainer::cloudFolder() const
{
    const QString folder = defaults().stringForKey(cloudFolderKey);
    // A relative path counts as no folder, since its meaning would change with the working
    // directory.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return {};
    // Cleaning also removes "." and ".." parts, which the textual prefix test in
    // isUbiquitousItem() relies on.
    return QDir::cleanPath(folder);
}

QUrl KSCloudContainer::containerURL(const QString &identifier) const
{
    const QString folder = cloudFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || !KSDocumentInfo::isUsableAsFileName(identifier))
        return {};
    return QUrl::fromLocalFile(joined(folder, identifier));
}

std::optional<QList<QUrl>> KSCloudContainer::queryItemsInFolder(const QString &folder) const
{
    const std::optional<QStringList> names = readFolder(folder);
    if (!names)
        return std::nullopt;
    QList<QUrl> items;
    items.reserve(names->size());
    // Nothing is filtered or sorted here: entries come in directory order, conflict copies and
    // partial files included, and isUbiquitousItem() tells them apart.
    for (const QString &name : *names)
        items << QUrl::fromLocalFile(joined(folder, name));
    return items;
}

std::optional<bool> KSCloudContainer::isUbiquitousItem(const QUrl &url) const
{
    const QString path = url.toLocalFile();
    const std::optional<ItemStat> stat = statItem(path);
    if (!stat)
        return std::nullopt;
    const QString folder = cloudFolder();
    // The comparison is on text, without resolving links, so the URL must spell the folder as
    // cloudFolder() returns it. Files at any depth below it match.
    const bool inFolder = !folder.isEmpty() && path.startsWith(joined(folder, {}));
    const QString name = QFileInfo(path).fileName();
    return stat->regular && inFolder && conflictedItemName(name).isEmpty() && !isPartialFile(name);
}

std::optional<KSCloudContainer::DownloadingStatus> KSCloudContainer::downloadingStatus(const QUrl &url) const
{
    const std::optional<ItemStat> stat = statItem(url.toLocalFile());
    if (!stat || !stat->regular)
        return std::nullopt;
    // A date in the future (another computer's clock) is no sign of a write under way.
    const qint64 age = stat->modified.msecsTo(now());
    // With the guard of 2000 ms, a file modified 1999 ms ago is NotDownloaded and one modified
    // 2000 ms ago is Current.
    const bool beingWritten = age >= 0 && age < writeGuard.count();
    return beingWritten ? DownloadingStatus::NotDownloaded : DownloadingStatus::Current;
}

std::optional<bool> KSCloudContainer::isUploaded(const QUrl &url) const
{
    // The write guard plays no part here, so a file modified a moment ago can be uploaded and
    // NotDownloaded at once.
    return isUbiquitousItem(url);
}

bool KSCloudContainer::startDownloadingUbiquitousItem(const QUrl &url) const
{
    return isUbiquitousItem(url).value_or(false);
}

std::optional<KSCloudContainer::Version> KSCloudContainer::currentVersionOfItem(const QUrl &url) const
{
    const std::optional<ItemStat> stat = statItem(url.toLocalFile());
    if (!stat || !stat->regular)
        return std::nullopt;
    return Version{url, stat->modified, stat->size};
}

QList<KSCloudContainer::Version> KSCloudContainer::unresolvedConflictVersionsOfItem(const QUrl &url) const
{
    const QFileInfo item(url.toLocalFile());
    if (item.fileName().isEmpty())
        return {};
    // Reads the whole folder for one item; for many items, one call of conflictsInFolder() does
    // the same work once. An unreadable folder gives an empty list, just like an item without
    // conflicts.
    return conflictsInFolder(item.path()).value(item.fileName());
}

QHash<QString, QList<KSCloudContainer::Version>>
KSCloudContainer::conflictsInFolder(const QString &folder) const
{
    QHash<QString, QList<Version>> versions;
    for (const QString &name : readFolder(folder).value_or(QStringList())) {
        const QString itemName = conflictedItemName(name);
        if (itemName.isEmpty())
            continue;
        const QString path = joined(folder, name);
        const std::optional<ItemStat> stat = statItem(path);
        // A copy may vanish between the listing and this look, and is then skipped. The entry is
        // created only here, so every key has at least one version. The item itself need not
        // exist.
        if (stat && stat->regular)
            versions[itemName] << Version{QUrl::fromLocalFile(path), stat->modified, stat->size};
    }
    for (QList<Version> &list : versions) {
        std::sort(list.begin(), list.end(), [](const Version &a, const Version &b) {
            // The path decides between equal dates, so the order does not depend on how the
            // directory lists its entries.
            return a.modificationDate != b.modificationDate ? a.modificationDate < b.modificationDate
                                                            : a.url.path() < b.url.path();
        });
    }
    return versions;
}

QByteArray KSCloudContainer::ubiquityIdentityToken() const
{
    const QString folder = cloudFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    const QString path = joined(folder, identityFileName);
    if (!QFileInfo::exists(path))
        createIdentity(path);

    QByteArray smallest = readIdentity(path);
    const QByteArray current = smallest;
    QStringList readCopies;
    for (const Version &copy : conflictsInFolder(folder).value(identityFileName)) {
        const QByteArray id = readIdentity(copy.url.toLocalFile());
        // A copy without a readable ID is not noted in readCopies, so it stays in the folder.
        if (id.isEmpty())
            continue;
        readCopies << copy.url.toLocalFile();
        // Taking the smallest lets computers that see the same files settle on the same ID without
        // talking to each other. With B in the file and copies holding A and C, A is written and
        // both copies are removed.
        if (smallest.isEmpty() || id < smallest)
            smallest = id;
    }
    if (smallest.isEmpty()) {
        // A damaged file names no account: a new one makes this an account change, which asks
        // before anything is deleted.
        smallest = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
        KSLog::log(u"WARNING::Unreadable cloud account ID replaced: %1"_s.arg(path));
    }
    // An ID already in the file is not rewritten, which spares the client a needless transfer. If
    // the write fails, no token is returned and the copies stay, so a later call can decide again.
    if (smallest != current && !KSAtomicFile(path).write(smallest + '\n'))
        return {};
    // The copies go only once the winner is in the file.
    for (const QString &copy : std::as_const(readCopies))
        QFile::remove(copy);
    return smallest;
}

KSCloudContainer::FolderProblem KSCloudContainer::problemWithFolder(const QString &folder,
                                                                    const QString &documentsFolder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return FolderProblem::NotChosen;
    const QFileInfo info(folder);
    if (!info.isDir())
        return FolderProblem::Missing;
    // Creating or renaming entries in a directory takes both write and search permission.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return FolderProblem::NotWritable;
    if (documentsFolder.isEmpty())
        return FolderProblem::None;
    const QString cloud = joined(info.canonicalFilePath(), {});
    const QFileInfo documentsInfo(documentsFolder);
    // canonicalFilePath() is empty for a path that does not exist. Joined, that would become "/",
    // a prefix of every folder, and each choice would count as InsideDocuments; hence the cleaned
    // path instead.
    const QString documents =
        joined(documentsInfo.exists() ? documentsInfo.canonicalFilePath() : QDir::cleanPath(documentsFolder), {});
    // Both sides end in "/", so "/u/Docs2/" is not inside "/u/Docs/". Two equal folders match this
    // test first and are reported as InsideDocuments.
    if (cloud.startsWith(documents))
        return FolderProblem::InsideDocuments;
    if (documents.startsWith(cloud))
        return FolderProblem::ContainsDocuments;
    return FolderProblem::None;
}

QString KSCloudContainer::describeProblem(FolderProblem problem, const QString &folder)
{
    const QString shown = QDir::toNativeSeparators(folder);
    // There is no default case, so a compiler that checks enum switches can point out a
    // FolderProblem added without a text. The placeholder is filled in after translation, so
    // translated texts must keep "%1".
    switch (problem) {
    case FolderProblem::None:
        return {};
    case FolderProblem::NotChosen:
        return QCoreApplication::translate("KSCloudContainer", "No cloud folder is chosen.");
    case FolderProblem::Missing:
        return QCoreApplication::translate("KSCloudContainer",
                                           "The folder \u201c%1\u201d cannot be found. If it is on a drive or a "
                                           "network share, connect it.")
            .arg(shown);
    case FolderProblem::NotWritable:
        return QCoreApplication::translate("KSCloudContainer", "The folder \u201c%1\u201d cannot be written to.")
            .arg(shown);
    case FolderProblem::InsideDocuments:
        return QCoreApplication::translate("KSCloudContainer",
                                           "The folder \u201c%1\u201d lies inside the folder where this program "
                                           "keeps its outlines.")
            .arg(shown);
    case FolderProblem::ContainsDocuments:
        return QCoreApplication::translate("KSCloudContainer",
                                           "The folder \u201c%1\u201d contains the folder where this program keeps "
                                           "its outlines.")
            .arg(shown);
    case FolderProblem::DataGone:
        return QCoreApplication::translate("KSCloudContainer",
                                           "The folder \u201c%1\u201d no longer holds the synced outlines. If it is "
                                           "on a drive or a network share, connect it; to sync into it anew, choose "
                                           "it again.")
            .arg(shown);
    }
    return {};
}

QString KSCloudContainer::conflictedItemName(const QString &fileName)
{
    // The first parser that accepts the name decides. Each returns an empty string for a name not
    // in its form.
    for (const auto parse : {syncConflictItemName, conflictedCopyItemName, someonesConflictedCopyItemName}) {
        const QString itemName = parse(fileName);
        if (!itemName.isEmpty())
            return itemName;
    }
    return {};
}

QString KSCloudContainer::conflictCopyName(const QString &itemName, const QDateTime &time, const QString &tag)
{
    // The marker goes before the extension, as the clients put it (".app.settings": ".app" and
    // ".settings").
    const qsizetype dot = itemName.lastIndexOf(u'.');
    // A dot at position 0 starts a hidden name and not an extension, so ".settings" is all stem,
    // while "Plan.tar.gz" splits into "Plan.tar" and ".gz".
    const QString stem = dot > 0 ? itemName.left(dot) : itemName;
    const QString extension = dot > 0 ? itemName.mid(dot) : QString();
    // The tag is used as given: one that is not seven characters of the expected kind makes a name
    // that conflictedItemName() does not recognise, and the copy would then pass for an item of
    // its own.
    return stem + u".sync-conflict-"_s + time.toUTC().toString(u"yyyyMMdd-HHmmss"_s) + u'-' + tag + extension;
}

bool KSCloudContainer::isPartialFile(const QString &fileName)
{
    // Syncthing writes ".syncthing.<name>.tmp" (or "~syncthing~<name>.tmp") and renames it when
    // done; Nextcloud writes ".<name>.~<hex>".
    const bool syncthing = fileName.startsWith(u".syncthing."_s) || fileName.startsWith(u"~syncthing~"_s);
    if (syncthing && fileName.endsWith(u".tmp"_s))
        return true;
    const qsizetype marker = fileName.lastIndexOf(u".~"_s);
    // In ".Plan.txt.~1a2b" the marker is at 9 and "1a2b" follows. Requiring a position above 1
    // leaves at least one character for the name, and also keeps sliced() from running when the
    // marker is missing (-1).
    return fileName.startsWith(u'.') && marker > 1 && isHexDigits(QStringView(fileName).sliced(marker + 2));
}
