/*
 * Walks the entries of a zip archive in order and writes the acceptable ones below one folder.
 * extractArchive maps the file, hands minizip the callbacks that read from the mapping, then takes
 * each entry through name decoding, the component check, folder making and copyCurrentEntry. A
 * refused entry is logged, listed as skipped and passed over, while damage or a crossed
 * archive-wide limit ends the walk with ok false. Files written before such an end stay on disk
 * and in the written list.
 */
#include "services/ads/KSZipExtractor.h"

#include "foundation/system/KSLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <minizip/unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Code page 437 above ASCII, the encoding of zip names without the UTF-8 flag.
constexpr char16_t kCP437High[] =
    u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
// 128 characters for the bytes 0x80 to 0xFF plus the literal's closing zero. A character lost or
// added in the table would shift those after it, so this stops the build.
static_assert(sizeof kCP437High / sizeof kCP437High[0] == 129);

constexpr unsigned kUtf8NameFlag = 1u << 11;
constexpr unsigned kEncryptedFlag = 1u << 0;
constexpr unsigned kUnixHost = 3;

// A name as it may appear in a log line: control characters shown as "?".
QString printable(const QString &name)
{
    QString text = name.left(200);
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char('?');
    }
    return text;
}

void logSkip(const QString &name, const char *reason)
{
    // Both texts go in through one arg call, which fills the places in a single pass, so a "%2"
    // inside an entry name stays as it is.
    KSLog::log(QStringLiteral("WARNING::Zip entry \"%1\" not written: %2").arg(printable(name), QLatin1String(reason)));
}

bool isSymbolicLink(const unz_file_info64 &info)
{
    // The high byte names the system that made the entry; the upper half of external_fa is taken
    // as a file mode only when that is Unix. Version 0x031E gives host 3, and external_fa
    // 0xA1FF0000 gives mode 0xA1FF, whose type bits 0xA000 mean a link.
    const unsigned host = unsigned(info.version >> 8);
    const unsigned mode = unsigned(info.external_fa >> 16);
    return host == kUnixHost && (mode & S_IFMT) == S_IFLNK;
}

// Makes the folders of the components below root, one by one, refusing to pass through a symbolic
// link or anything else that is not a folder.
bool makeFolders(const QString &root, const QStringList &components)
{
    QString path = root;
    for (const QString &component : components) {
        path += QLatin1Char('/') + component;
        const QByteArray native = QFile::encodeName(path);
        struct stat status;
        // lstat looks at a link itself; stat would report the folder it points to and let the path
        // continue there.
        if (::lstat(native.constData(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                return false;
            continue;
        }
        if (::mkdir(native.constData(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

enum class CopyResult { Written, TooLarge, ArchiveTooLarge, Damaged, Failed };

// minizip reads the archive through these: from the file mapped into memory. Through stdio, each
// of its many small reads and seeks was a system call, and a damaged directory (an entry claiming
// 64 KB of extra fields in a file of a few hundred bytes) made tens of thousands of them.
struct MappedArchive
{
    const uchar *data = nullptr;
    ZPOS64_T size = 0;
    ZPOS64_T position = 0;
};

// The file name is ignored: the stream handed back is opaque itself, the MappedArchive set up in
// extractArchive, which the other callbacks cast back.
voidpf ZCALLBACK openMapped(voidpf opaque, const void *, int mode)
{
    return (mode & ZLIB_FILEFUNC_MODE_READ) ? opaque : nullptr;
}

uLong ZCALLBACK readMapped(voidpf, voidpf stream, void *buffer, uLong size)
{
    auto *archive = static_cast<MappedArchive *>(stream);
    // Cuts the request to what is left: at position 90 of 100 bytes, a request for 64 returns 10,
    // and at the end 0. The inner min keeps the unsigned subtraction from wrapping.
    const ZPOS64_T count = std::min<ZPOS64_T>(size, archive->size - std::min(archive->position, archive->size));
    if (count > 0)
        std::memcpy(buffer, archive->data + archive->position, size_t(count));
    archive->position += count;
    return uLong(count);
}

uLong ZCALLBACK writeMapped(voidpf, voidpf, const void *, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK tellMapped(voidpf, voidpf stream)
{
    return static_cast<MappedArchive *>(stream)->position;
}

long ZCALLBACK seekMapped(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *archive = static_cast<MappedArchive *>(stream);
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = archive->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = archive->size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    // Compared by subtraction, so a huge offset cannot overflow a sum. With size 100 and position
    // 90, a relative offset of 10 lands on the end, while 20 fails because 90 > 100 - 20. Offsets
    // are unsigned, so from the end only 0 is accepted.
    if (offset > archive->size || base > archive->size - offset)
        return -1;
    archive->position = base + offset;
    return 0;
}

int ZCALLBACK closeMapped(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK errorMapped(voidpf, voidpf)
{
    return 0;
}

// Writes the archive's current entry to path, whose parent folder must exist. The limits are
// tested against the bytes really unpacked, not the declared size. totalLeft drops only for an
// entry written in full; any other outcome removes the partial file.
CopyResult copyCurrentEntry(unzFile archive, const QString &path, qint64 entryLimit, qint64 &totalLeft)
{
    const QByteArray native = QFile::encodeName(path);
    // An existing file is replaced by a new one; a symbolic link there is never followed.
    struct stat status;
    if (::lstat(native.constData(), &status) == 0) {
        if (!S_ISREG(status.st_mode) || ::unlink(native.constData()) != 0)
            return CopyResult::Failed;
    }
    // O_EXCL makes the open fail, rather than write into it, if something has appeared at the path
    // since the check above.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return CopyResult::Failed;
    CopyResult result = CopyResult::Written;
    if (unzOpenCurrentFile(archive) != UNZ_OK) {
        result = CopyResult::Damaged;
    } else {
        char buffer[64 * 1024];
        qint64 written = 0;
        for (;;) {
            const int count = unzReadCurrentFile(archive, buffer, sizeof buffer);
            if (count == 0)
                break;
            if (count < 0) {
                result = CopyResult::Damaged;
                break;
            }
            written += count;
            // Tested before the block is written, so the file does not grow past either limit.
            // When both are crossed the archive's limit wins, since it must end the whole run and
            // not just this entry.
            if (written > entryLimit || written > totalLeft) {
                result = written > totalLeft ? CopyResult::ArchiveTooLarge : CopyResult::TooLarge;
                break;
            }
            for (qint64 done = 0; done < count;) {
                const ssize_t n = ::write(fd, buffer + done, size_t(count - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    result = CopyResult::Failed;
                    break;
                }
                done += n;
            }
            // The break above leaves only the write loop; this one ends the reading too.
            if (result != CopyResult::Written)
                break;
        }
        // The check sum is tested when the entry is closed after being read to its end.
        if (unzCloseCurrentFile(archive) != UNZ_OK && result == CopyResult::Written)
            result = CopyResult::Damaged;
        if (result == CopyResult::Written)
            totalLeft -= written;
    }
    // close can report a write error that write itself did not, so its result counts as well.
    if (::close(fd) != 0 && result == CopyResult::Written)
        result = CopyResult::Failed;
    if (result != CopyResult::Written)
        ::unlink(native.constData());
    return result;
}

}  // namespace

QString KSZipExtractor::decodedEntryName(const QByteArray &rawName, bool utf8Flag)
{
    // Bytes that are not valid UTF-8 become the replacement character, which safeEntryComponents
    // then refuses.
    if (utf8Flag)
        return QString::fromUtf8(rawName);
    QString name;
    name.reserve(rawName.size());
    for (const char byte : rawName) {
        const auto code = uchar(byte);
        name.append(code < 0x80 ? QChar(code) : QChar(kCP437High[code - 0x80]));
    }
    return name;
}

// An empty list and no value differ: "./" gives an empty list, meaning the destination itself,
// while "a/../b" gives no value although it would end up inside. Empty parts vanish, so "a//./b/"
// gives a and b. Only the text is judged; links on disk are left to makeFolders and
// copyCurrentEntry.
std::optional<QStringList> KSZipExtractor::safeEntryComponents(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)) || name.contains(QChar(QChar::ReplacementCharacter)))
        return std::nullopt;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return std::nullopt;
    QStringList components;
    for (const QString &component : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String(".."))
            return std::nullopt;
        if (component != QLatin1String("."))
            components.append(component);
    }
    return components;
}

KSZipExtractor::Result KSZipExtractor::extractArchive(const QString &zipPath, const QString &destination,
                                                      const Limits &limits)
{
    Result result;
    const QString root = QFileInfo(destination).absoluteFilePath();
    if (!QFileInfo(root).isDir()) {
        result.error = QStringLiteral("the destination is no folder");
        return result;
    }
    // file and mapped must outlive archive: minizip keeps the pointer to mapped, whose data is
    // valid only while file holds its mapping.
    QFile file(zipPath);
    MappedArchive mapped;
    if (file.open(QIODevice::ReadOnly)) {
        mapped.size = ZPOS64_T(file.size());
        mapped.data = mapped.size > 0 ? file.map(0, file.size()) : nullptr;
    }
    zlib_filefunc64_def io = {openMapped, readMapped, writeMapped, tellMapped, seekMapped, closeMapped, errorMapped,
                              &mapped};
    const QByteArray nativePath = QFile::encodeName(zipPath);
    unzFile archive = mapped.data ? unzOpen2_64(nativePath.constData(), &io) : nullptr;
    if (!archive) {
        result.error = QStringLiteral("not a zip archive");
        return result;
    }
    qint64 totalLeft = limits.totalBytes;
    int entries = 0;
    int status = unzGoToFirstFile(archive);
    result.ok = true;
    for (; status == UNZ_OK; status = unzGoToNextFile(archive)) {
        // Counts every entry met, folders and skipped ones included: with a limit of 4096, the
        // 4097th ends the run.
        if (++entries > limits.entries) {
            result.error = QStringLiteral("too many entries");
            result.ok = false;
            break;
        }
        unz_file_info64 info;
        // This first call only gets the name's length; the second fills a buffer of exactly that
        // size, with no closing zero, so the length has to travel with the QByteArray.
        if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            result.error = QStringLiteral("unreadable entry");
            result.ok = false;
            break;
        }
        QByteArray rawName(qsizetype(info.size_filename), Qt::Uninitialized);
        if (unzGetCurrentFileInfo64(archive, &info, rawName.data(), uLong(rawName.size()), nullptr, 0, nullptr, 0)
            != UNZ_OK) {
            result.error = QStringLiteral("unreadable entry");
            result.ok = false;
            break;
        }
        const QString name = decodedEntryName(rawName, info.flag & kUtf8NameFlag);
        const std::optional<QStringList> safeComponents = safeEntryComponents(name);
        const bool isFolder = name.endsWith(QLatin1Char('/'));
        const char *reason = nullptr;
        if (!safeComponents)
            reason = "the name leads outside the folder";
        else if (isSymbolicLink(info))
            reason = "symbolic link";
        if (!reason && (info.flag & kEncryptedFlag))
            reason = "encrypted";
        if (reason) {
            logSkip(name, reason);
            result.skipped.append(name);
            continue;
        }
        const QStringList &components = *safeComponents;
        if (components.isEmpty())
            continue;  // "./" and the like: the destination itself
        const QStringList folders = isFolder ? components : components.mid(0, components.size() - 1);
        if (!makeFolders(root, folders)) {
            logSkip(name, "its folder cannot be made");
            result.skipped.append(name);
            continue;
        }
        if (isFolder)
            continue;
        const QString relative = components.join(QLatin1Char('/'));
        // A quick refusal by the declared size, before an existing file is touched. The declared
        // number may be untrue, so copyCurrentEntry counts again.
        if (static_cast<qint64>(info.uncompressed_size) > limits.entryBytes) {
            logSkip(name, "too large");
            result.skipped.append(name);
            continue;
        }
        // An entry that is too large or cannot be written is left out and the walk goes on; a
        // damaged one or a spent total clears ok, which ends the loop after the switch.
        switch (copyCurrentEntry(archive, root + QLatin1Char('/') + relative, limits.entryBytes, totalLeft)) {
        case CopyResult::Written:
            result.written.append(relative);
            break;
        case CopyResult::TooLarge:
            logSkip(name, "too large");
            result.skipped.append(name);
            break;
        case CopyResult::ArchiveTooLarge:
            logSkip(name, "the archive is too large");
            result.skipped.append(name);
            result.error = QStringLiteral("the archive is too large");
            result.ok = false;
            break;
        case CopyResult::Damaged:
            logSkip(name, "damaged");
            result.skipped.append(name);
            result.error = QStringLiteral("damaged entry");
            result.ok = false;
            break;
        case CopyResult::Failed:
            logSkip(name, "cannot be written");
            result.skipped.append(name);
            break;
        }
        if (!result.ok)
            break;
    }
    // The loop also ends when the next entry cannot be reached. Errors set inside it have already
    // cleared ok and keep their own text.
    if (result.ok && status != UNZ_END_OF_LIST_OF_FILE) {
        result.error = QStringLiteral("damaged archive");
        result.ok = false;
    }
    unzClose(archive);
    return result;
}
