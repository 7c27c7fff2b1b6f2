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

// The folder's entries survive a crash: a new or renamed journal is found again.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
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

QList<KSJournalRecord> KSJournalWriter::readFile(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const KSJournalFrames::Contents contents = KSJournalFrames::read(bytes);
    if (contents.validBytes < bytes.size())
        KSLog::log(u"JOURNAL::Dropped the torn end of %1 (%2 of %3 bytes kept)"_s.arg(QFileInfo(path).fileName())
                       .arg(contents.validBytes)
                       .arg(bytes.size()));
    return contents.records;
}

bool KSJournalWriter::makeFolder() const
{
    if (!QDir().mkpath(m_folder))
        return false;
    ::chmod(QFile::encodeName(m_folder).constData(), 0700);
    return true;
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
        KSLog::log(u"ERROR::Recovery journal %1 cannot be opened: %2"_s.arg(QFileInfo(path).fileName(), systemError()));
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
    // whole until the records that take its place are on disk.
    if (startsFile)
        return rewrite(journal, path, records);
    if (journal.fd < 0 && !open(journal, path))
        return false;
    QByteArray bytes;
    for (const KSJournalRecord &record : records)
        bytes += record.toFrame();
    // The records are safe once the data is on disk; the file's times need not be.
    if (!writeAll(journal.fd, bytes) || ::fdatasync(journal.fd) != 0) {
        KSLog::log(u"ERROR::Recovery journal of %1 cannot be written: %2"_s.arg(documentID, systemError()));
        close(journal);
        return false;
    }
    journal.records << records;
    return true;
}

bool KSJournalWriter::rewrite(Journal &journal, const QString &path, const QList<KSJournalRecord> &records)
{
    if (!makeFolder())
        return false;
    QByteArray bytes;
    for (const KSJournalRecord &record : records)
        bytes += record.toFrame();
    const QString temporary = path + u".new"_s;
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd =
        ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    const bool written = fd >= 0 && writeAll(fd, bytes) && ::fdatasync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!written || ::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        KSLog::log(u"ERROR::Recovery journal %1 cannot be rewritten: %2"_s.arg(QFileInfo(path).fileName(),
                                                                              systemError()));
        ::unlink(temporaryName.constData());
        return false;
    }
    syncFolder(m_folder);
    journal.records = records;
    return open(journal, path);
}

bool KSJournalWriter::confirm(const QString &documentID, qint64 generation, const KSFileStamp &stamp)
{
    const auto found = m_journals.find(documentID);
    const QString path = pathFor(m_folder, documentID);
    if (found == m_journals.end() || path.isEmpty())
        return true;
    Journal &journal = *found;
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
    return rewrite(journal, path, kept);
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
