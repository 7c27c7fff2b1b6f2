#include "KSJournalWriter.h"

#include "foundation/system/KSLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kJournalSuffix = u".journal"_s;

std::atomic<quint64> s_bytesWritten = 0;

bool writeAll(int fd, const QByteArray &bytes)
{
    s_bytesWritten += quint64(bytes.size());
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// The first `count` bytes of the file at `path` (of an earlier run) to `fd`, a slice at a time.
bool copyEarlierBytes(const QString &path, qint64 count, int fd)
{
    if (count <= 0)
        return true;
    QFile earlier(path);
    if (!earlier.open(QIODevice::ReadOnly))
        return false;
    while (count > 0) {
        const QByteArray slice = earlier.read(std::min<qint64>(count, 1 << 20));
        if (slice.isEmpty() || !writeAll(fd, slice))
            return false;
        count -= slice.size();
    }
    return true;
}

// The folder's entries survive a crash: a new or renamed journal is found again.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

KSJournalWriter::KSJournalWriter(QString folder)
    : m_folder(std::move(folder))
{
}

quint64 KSJournalWriter::bytesWritten()
{
    return s_bytesWritten.load();
}

KSJournalWriter::~KSJournalWriter()
{
    for (Journal &journal : m_journals)
        close(journal);
}

QString KSJournalWriter::pathFor(const QString &folder, const QString &documentID)
{
    // Document IDs come from files: only a plain name becomes a path.
    static const QRegularExpression plainName(u"^[A-Za-z0-9][A-Za-z0-9_.-]{0,63}$"_s);
    if (folder.isEmpty() || !plainName.match(documentID).hasMatch())
        return {};
    return QDir(folder).filePath(documentID + kJournalSuffix);
}

QStringList KSJournalWriter::journalFiles(const QString &folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({u"*"_s + kJournalSuffix}, QDir::Files | QDir::Hidden))
        paths << dir.filePath(name);
    return paths;
}

QList<KSJournalRecord> KSJournalWriter::readFile(const QString &path, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    QFile file(path);
    if (QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > kLargestFile) {
        if (tooLarge)
            *tooLarge = true;
        return {};
    }
    const KSJournalFrames::Contents contents = KSJournalFrames::read(file);
    if (contents.validBytes < file.size())
        KSLog::log(u"JOURNAL::Dropped the torn end of %1 (%2 of %3 bytes kept)"_s.arg(QFileInfo(path).fileName())
                       .arg(contents.validBytes)
                       .arg(file.size()));
    return contents.records;
}

bool KSJournalWriter::makeFolder()
{
    const QFileInfo info(m_folder);
    if (info.exists() && !info.isDir()) {
        errno = ENOTDIR;
        failed(u"folder"_s);
        return false;
    }
    if (!QDir().mkpath(m_folder)) {
        // QDir says nothing of why: mkdir tells.
        if (::mkdir(QFile::encodeName(m_folder).constData(), 0700) == 0 || errno == EEXIST)
            errno = EACCES;
        failed(u"folder"_s);
        return false;
    }
    ::chmod(QFile::encodeName(m_folder).constData(), 0700);
    return true;
}

bool KSJournalWriter::prepareFolder()
{
    if (!makeFolder())
        return false;
    if (::access(QFile::encodeName(m_folder).constData(), W_OK | X_OK) != 0) {
        failed(u"folder"_s);
        return false;
    }
    return true;
}

void KSJournalWriter::failed(const QString &what)
{
    const int errorNumber = errno != 0 ? errno : EIO;
    if (errorNumber == m_errorNumber)
        return;  // told already: a retry every half second would fill the log
    m_errorNumber = errorNumber;
    KSLog::log(u"ERROR::Recovery journal cannot be written (%1 in %2): %3"_s.arg(
        what, m_folder, QString::fromLocal8Bit(std::strerror(errorNumber))));
    if (m_problemHandler)
        m_problemHandler(errorNumber);
}

bool KSJournalWriter::settled(bool written)
{
    // A write that works is the moment to try again those that failed, whole.
    if (!written || m_errorNumber == 0)
        return written;
    bool allInStep = true;
    for (auto it = m_journals.begin(); it != m_journals.end(); ++it) {
        if (!it->inStep)
            allInStep = rewrite(*it, pathFor(m_folder, it.key()), it->records) && allInStep;
    }
    if (!allInStep)
        return written;
    m_errorNumber = 0;
    KSLog::log(u"JOURNAL::Recovery journal is written again in %1"_s.arg(m_folder));
    if (m_problemHandler)
        m_problemHandler(0);
    return written;
}

bool KSJournalWriter::open(Journal &journal, const QString &path)
{
    close(journal);
    if (!makeFolder())
        return false;
    const bool existed = QFileInfo::exists(path);
    journal.fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                        0600);
    if (journal.fd < 0) {
        failed(QFileInfo(path).fileName());
        return false;
    }
    if (!existed)
        syncFolder(m_folder);
    return true;
}

void KSJournalWriter::close(Journal &journal)
{
    if (journal.fd >= 0)
        ::close(journal.fd);
    journal.fd = -1;
}

bool KSJournalWriter::append(const QString &documentID, const QList<KSJournalRecord> &records, bool startsFile)
{
    const QString path = pathFor(m_folder, documentID);
    if (path.isEmpty())
        return false;
    Journal &journal = m_journals[documentID];
    // A new file replaces whatever was there in one step: the journal of an earlier run stays
    // whole until the records that take its place are on disk. A file that a failed write left
    // behind (short of records, or with a torn one in it) is replaced the same way, whole.
    if (startsFile)
        return settled(rewrite(journal, path, records));
    if (!journal.inStep)
        return settled(rewrite(journal, path, journal.records + records));
    journal.records << records;
    if (journal.fd < 0 && !open(journal, path)) {
        journal.inStep = false;
        return false;
    }
    QByteArray bytes;
    for (const KSJournalRecord &record : records)
        bytes += record.toFrame();
    // The records are safe once the data is on disk; the file's times need not be.
    if (!writeAll(journal.fd, bytes) || ::fdatasync(journal.fd) != 0) {
        failed(QFileInfo(path).fileName());
        close(journal);
        journal.inStep = false;
        return false;
    }
    return settled(true);
}

bool KSJournalWriter::rewrite(Journal &journal, const QString &path, const QList<KSJournalRecord> &records)
{
    // Kept whether or not the file takes them: a write that fails is tried again, whole.
    journal.records = records;
    journal.inStep = false;
    close(journal);
    if (!makeFolder())
        return false;
    QByteArray bytes;
    for (const KSJournalRecord &record : records)
        bytes += record.toFrame();
    const QString temporary = path + u".new"_s;
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd =
        ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    const bool written = fd >= 0 && copyEarlierBytes(path, journal.earlierBytes, fd) && writeAll(fd, bytes)
        && ::fdatasync(fd) == 0;
    const int writeError = errno;
    if (fd >= 0)
        ::close(fd);
    if (!written || ::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        if (!written)
            errno = writeError;
        failed(QFileInfo(path).fileName());
        ::unlink(temporaryName.constData());
        return false;
    }
    syncFolder(m_folder);
    if (!open(journal, path))
        return false;
    journal.inStep = true;
    return true;
}

bool KSJournalWriter::confirm(const QString &documentID, qint64 generation, const KSFileStamp &stamp)
{
    const auto found = m_journals.find(documentID);
    const QString path = pathFor(m_folder, documentID);
    if (found == m_journals.end() || path.isEmpty())
        return true;
    Journal &journal = *found;
    // The save holds what an earlier run left in the file.
    journal.earlierBytes = 0;
    QList<KSJournalRecord> kept;
    bool recordsChanges = false;
    bool begun = false;
    for (const KSJournalRecord &record : std::as_const(journal.records)) {
        if (record.generation < generation)
            continue;
        if (record.kind == KSJournalRecord::Kind::Begin && record.generation == generation) {
            // One Begin, the first (the save's note of its file comes after records made meanwhile).
            if (!begun)
                kept << KSJournalRecord::begin(generation, documentID, record.title, stamp);
            begun = true;
            continue;
        }
        kept << record;
        recordsChanges = recordsChanges || record.kind == KSJournalRecord::Kind::Batch;
    }
    if (!recordsChanges) {
        remove(documentID);
        return true;
    }
    return settled(rewrite(journal, path, kept));
}

void KSJournalWriter::noteReplacing(const QString &documentID, qint64 generation, const KSFileStamp &stamp)
{
    const auto found = m_journals.constFind(documentID);
    if (found == m_journals.cend() || found->records.isEmpty())
        return;
    QString title;
    for (const KSJournalRecord &record : found->records)
        if (record.kind == KSJournalRecord::Kind::Begin)
            title = record.title;
    append(documentID, {KSJournalRecord::begin(generation, documentID, title, stamp)}, false);
}

void KSJournalWriter::adopt(const QString &documentID, qint64 validBytes)
{
    const QString path = pathFor(m_folder, documentID);
    if (path.isEmpty())
        return;
    Journal &journal = m_journals[documentID];
    close(journal);
    journal.records.clear();
    journal.inStep = true;
    journal.earlierBytes = QFileInfo::exists(path) ? validBytes : 0;
    // A torn end would hide what is appended after it from the next reading.
    if (QFileInfo(path).size() > validBytes) {
        const QByteArray name = QFile::encodeName(path);
        if (::truncate(name.constData(), validBytes) != 0) {
            failed(QFileInfo(path).fileName());
            journal.inStep = false;
        }
    }
}

void KSJournalWriter::remove(const QString &documentID)
{
    const QString path = pathFor(m_folder, documentID);
    if (const auto found = m_journals.find(documentID); found != m_journals.end()) {
        close(*found);
        m_journals.erase(found);
    }
    if (!path.isEmpty() && QFile::remove(path))
        syncFolder(m_folder);
}
