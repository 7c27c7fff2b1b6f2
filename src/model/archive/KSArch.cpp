#include "KSArch.h"

#include "FileInfoV1Arch.h"
#include "KSArchDelegate.h"
#include "KSAtomicFile.h"
#include "KSBaseVersionsContainer.h"
#include "model/document/KSDocumentInfo.h"
#include "KSDocumentInfoXML.h"
#include "model/files/KSFileLocker.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/xml/EZXMLOutput.h"
#include "model/xml/EZXMLWriter.h"
#include "model/xml/KSTreeItemXML.h"
#include "model/xml/KSSerializationProtocol.h"

#include "foundation/system/KSLog.h"
#include "foundation/system/KSLogRepeats.h"
#include "foundation/system/KSPaths.h"
#include "foundation/text/StringPlus.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QThread>
#include <QVarLengthArray>

#include <expat.h>

#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <unistd.h>

namespace {

const QString kVersionAttribute = QStringLiteral("version");
const QString kBaseVersion = QStringLiteral("BaseVersion");
const QString kVersionNumber = QStringLiteral("VersionNumber");
const QString kModified = QStringLiteral("Modified");
const QString kProperties = QStringLiteral("Properties");

// Off for tests: every base version is read into rows (see setQuickBaseChecksForTesting).
std::atomic<bool> quickBaseChecks = true;

}  // namespace

// What this process knows of a versioned file from its own last write or read of it: the file's
// stamp then, its version, and whether it holds a base version and where. A file whose stamp
// differs has been replaced or changed since and is read again.
struct KSArch::FileRecord
{
    // None: the file holds no base version. Bytes: its bytes read back into a base that writes
    // them again (this process wrote them, or checked them after reading the file). Unknown: it is
    // read from the file when needed.
    enum class Base { None, Bytes, Unknown };

    KSFileStamp stamp;
    qint64 version = -1;
    Base base = Base::Unknown;
    qint64 baseOffset = 0;  // of the "BaseVersion" element's "<"
    qint64 baseLength = 0;  // up to its closing ">"
    bool baseChecked = true;  // false for a record of an earlier run, until its range is looked at
    // The file's "Modified"; unknown for a record of an earlier run (not kept).
    std::optional<bool> modified;
};

// The base version as a file holds it, copied into the next file of the same path as it stands.
struct KSArch::BaseBytes
{
    QFile file;
    qint64 offset;
    qint64 length;

    // Open only when the file is still the one of the stamp and holds the range.
    BaseBytes(const QString &path, const KSFileStamp &stamp, qint64 offset, qint64 length)
        : file(path)
        , offset(offset)
        , length(length)
    {
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return;
        const std::optional<KSFileStamp> opened = KSFileStamp::ofDescriptor(file.handle());
        if (!opened || *opened != stamp || offset < 0 || length <= 0 || offset + length > opened->size)
            file.close();
    }

    bool isOpen() const { return file.isOpen(); }

    bool copyTo(EZXMLStreamWriter &writer)
    {
        constexpr qint64 kChunk = qint64(1) << 20;
        QByteArray buffer(int(std::min(kChunk, length)), Qt::Uninitialized);
        for (qint64 done = 0; done < length;) {
            const qint64 wanted = std::min(kChunk, length - done);
            const ssize_t got = ::pread(file.handle(), buffer.data(), size_t(wanted), off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            writer.appendRaw(QByteArrayView(buffer.constData(), got));
            done += got;
        }
        return true;
    }
};

// A copy of the base-version store (a whole document file) whose base a save writes as it reads
// back, element by element as the copy is read: the rows are never built. Open only when the
// whole copy was followed once, so that the write cannot stop part way for want of rows.
struct KSArch::BaseCopy
{
    QFile file;
    qint64 size = 0;
    KSDocumentInfoPtr freshBase;
    qint64 version = -1;  // the base's, for the log

    BaseCopy(const QString &path, KSDocumentInfoPtr fresh);
    bool isOpen() const { return file.isOpen(); }
    // The "BaseVersion" element; false when the copy could not be read again.
    bool writeTo(EZXMLStreamWriter &writer);
};

// The records of the files whose base version a save copies as bytes are kept in the caches
// folder, so that a later run, which finds the files as this one left them, copies them too: the
// first save after a start then neither reads the file nor waits for a check of it. Only a file
// whose stamp is still the one of its record is taken (an atomic replacement, any change of its
// bytes or a copy gives another), and only when its base version stands where the record says.
// The kept records are a cache: a lost or damaged one costs a reading of the file, nothing else.
class KSArch::FileRecords
{
public:
    void remember(const QString &path, const FileRecord &record)
    {
        QMutexLocker locker(&m_mutex);
        loadKeptLocked();
        const auto found = m_records.constFind(path);
        const bool wasCopied = found != m_records.constEnd() && found->base == FileRecord::Base::Bytes;
        m_records.insert(path, record);
        if (wasCopied || record.base == FileRecord::Base::Bytes)
            keepLocked();
    }

    // Only the file's date changed, from before to after: the record goes on with it.
    void restamp(const QString &path, const KSFileStamp &before, const KSFileStamp &after)
    {
        QMutexLocker locker(&m_mutex);
        loadKeptLocked();
        const auto found = m_records.find(path);
        if (found == m_records.end() || found->stamp != before)
            return;
        found->stamp = after;
        if (found->base == FileRecord::Base::Bytes)
            keepLocked();
    }

    // The file's base version turned out to read back into its own bytes: saves copy them, as
    // long as the file is still the one the record was made of.
    void markBaseAsBytes(const QString &path, const KSFileStamp &stamp)
    {
        QMutexLocker locker(&m_mutex);
        const auto found = m_records.find(path);
        if (found != m_records.end() && found->stamp == stamp && found->base == FileRecord::Base::Unknown
            && found->baseLength > 0) {
            found->base = FileRecord::Base::Bytes;
            keepLocked();
        }
    }

    // The record of the file when it is still the file the record was made of.
    std::optional<FileRecord> recall(const QString &path)
    {
        const std::optional<KSFileStamp> stamp = KSFileStamp::ofPath(path);
        QMutexLocker locker(&m_mutex);
        loadKeptLocked();
        const auto found = m_records.find(path);
        if (found == m_records.end())
            return std::nullopt;
        if (!stamp || *stamp != found->stamp) {
            m_records.erase(found);
            return std::nullopt;
        }
        if (found->base == FileRecord::Base::Bytes && !found->baseChecked) {
            // Kept by an earlier run: its range is looked at once before a save copies it.
            if (!baseStandsAt(path, *found)) {
                m_records.erase(found);
                return std::nullopt;
            }
            found->baseChecked = true;
        }
        return *found;
    }

    // What a new run knows: the kept records only.
    void forget()
    {
        QMutexLocker locker(&m_mutex);
        m_records.clear();
        m_keptLoaded = false;
    }

    static QString keptPath() { return KSPaths::cachesPath() + QStringLiteral("/file-records"); }

private:
    static constexpr quint32 kMagic = 0x4C4E4652;  // "LNFR"
    static constexpr quint32 kFormat = 1;

    // The range holds a "BaseVersion" element, from its "<" to its closing ">".
    static bool baseStandsAt(const QString &path, const FileRecord &record)
    {
        static const QByteArray opening = "<BaseVersion>";
        static const QByteArray closing = "</BaseVersion>";
        QFile file(path);
        if (record.baseLength < opening.size() + closing.size()
            || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        const auto readAt = [&file](qint64 offset, qsizetype length) {
            QByteArray bytes(length, Qt::Uninitialized);
            return ::pread(file.handle(), bytes.data(), size_t(length), off_t(offset)) == length ? bytes : QByteArray();
        };
        return KSFileStamp::ofDescriptor(file.handle()) == record.stamp
            && readAt(record.baseOffset, opening.size()) == opening
            && readAt(record.baseOffset + record.baseLength - closing.size(), closing.size()) == closing;
    }

    // Once, at the first use: the records of an earlier run whose files are still as it left them.
    void loadKeptLocked()
    {
        if (std::exchange(m_keptLoaded, true))
            return;
        QFile file(keptPath());
        if (!file.open(QIODevice::ReadOnly))
            return;
        QDataStream in(&file);
        in.setVersion(QDataStream::Qt_6_0);
        quint32 magic = 0, format = 0;
        in >> magic >> format;
        if (magic != kMagic || format != kFormat)
            return;
        QHash<QString, FileRecord> kept;
        while (!in.atEnd() && in.status() == QDataStream::Ok) {
            QString path;
            FileRecord record;
            KSFileStamp &stamp = record.stamp;
            in >> path >> stamp.device >> stamp.inode >> stamp.size >> stamp.modifiedNs >> stamp.changedNs
                >> record.version >> record.baseOffset >> record.baseLength;
            record.base = FileRecord::Base::Bytes;
            record.baseChecked = false;
            if (in.status() == QDataStream::Ok && KSFileStamp::ofPath(path) == stamp)
                kept.insert(path, record);
        }
        if (in.status() != QDataStream::Ok)
            return;  // damaged: nothing of it is taken
        for (auto record = kept.cbegin(); record != kept.cend(); ++record) {
            if (!m_records.contains(record.key()))
                m_records.insert(record.key(), record.value());
        }
    }

    // Written whole, into a file of its own renamed over the last one. Readable by the user alone,
    // as the documents are: it names their files.
    void keepLocked()
    {
        const QString path = keptPath();
        const QString temporary = path + QStringLiteral(".new");
        QFile::remove(temporary);  // one left by a run that ended mid-write keeps its permissions
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return;
        QDataStream out(&file);
        out.setVersion(QDataStream::Qt_6_0);
        out << kMagic << kFormat;
        for (auto record = m_records.cbegin(); record != m_records.cend(); ++record) {
            if (record->base != FileRecord::Base::Bytes)
                continue;
            const KSFileStamp &stamp = record->stamp;
            out << record.key() << stamp.device << stamp.inode << stamp.size << stamp.modifiedNs << stamp.changedNs
                << record->version << record->baseOffset << record->baseLength;
        }
        const bool written = out.status() == QDataStream::Ok && file.flush();
        file.close();
        if (!written || ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
            QFile::remove(temporary);
    }

    QMutex m_mutex;
    QHash<QString, FileRecord> m_records;
    bool m_keptLoaded = false;
};

KSArch::FileRecords &KSArch::fileRecords()
{
    // Never destroyed: the worker threads read and write files, also while the process ends.
    static auto *records = new FileRecords;
    return *records;
}

namespace {

// The checks of other writers' base versions (checkBaseReadsBack). A check only spares later saves
// a reading of the file, so it gives way to everything else on the file-processing thread: it
// starts when that thread has nothing else to do, stops as soon as other work waits there (a
// save, a load) or the workers stop, and goes on where it stopped once that work is done (the
// parse it was in, or the comparison after it); a save of the file meanwhile makes it moot. While
// held, checks wait, and so do the blocks queued with them.
class BaseChecks
{
public:
    static BaseChecks &instance()
    {
        // Never destroyed: the file-processing thread may use it while the process ends.
        static auto *checks = new BaseChecks;
        return *checks;
    }

    void queueCheck(KSArch::BaseCheck check)
    {
        QMutexLocker locker(&m_mutex);
        m_checks.push_back(std::move(check));
        scheduleLocked();
    }

    // Behind the work on the file-processing thread, or kept while held.
    void queueBlock(std::function<void()> block)
    {
        QMutexLocker locker(&m_mutex);
        if (m_holds > 0)
            m_heldBlocks.append(std::move(block));
        else
            KSFileProcessingThread::instance().queueBlock(std::move(block));
    }

    void hold()
    {
        QMutexLocker locker(&m_mutex);
        ++m_holds;
    }

    void release()
    {
        QMutexLocker locker(&m_mutex);
        if (m_holds == 0 || --m_holds > 0)
            return;
        for (std::function<void()> &block : m_heldBlocks)
            KSFileProcessingThread::instance().queueBlock(std::move(block));
        m_heldBlocks.clear();
        scheduleLocked();
    }

    bool isHeld()
    {
        QMutexLocker locker(&m_mutex);
        return m_holds > 0;
    }

    bool hasPending()
    {
        QMutexLocker locker(&m_mutex);
        return !m_checks.empty() || m_running;
    }

    void setObserver(KSArch::BaseCheckObserver observer)
    {
        QMutexLocker locker(&m_mutex);
        m_observer = std::move(observer);
    }

private:
    void scheduleLocked()
    {
        if (m_holds > 0 || m_scheduled || m_checks.empty() || KSWorkerThread::isStopping())
            return;
        m_scheduled = true;
        KSFileProcessingThread::instance().queueBlockWhenIdle([this] { runNext(); });
    }

    void runNext()
    {
        KSArch::BaseCheck check;
        KSArch::BaseCheckObserver observer;
        {
            QMutexLocker locker(&m_mutex);
            m_scheduled = false;
            if (m_holds > 0 || m_checks.empty())
                return;
            check = std::move(m_checks.front());
            m_checks.pop_front();
            observer = m_observer;
            m_running = true;
        }
        KSFileProcessingThread &worker = KSFileProcessingThread::instance();
        const auto shouldStop = [&worker] { return worker.hasWaitingWork() || KSWorkerThread::isStopping(); };
        if (observer)
            observer(KSArch::BaseCheckEvent::Started);
        const bool finished = shouldStop() ? false : check(shouldStop);
        const bool stopping = KSWorkerThread::isStopping();
        if (observer)
            observer(finished ? KSArch::BaseCheckEvent::Finished
                              : stopping ? KSArch::BaseCheckEvent::Cancelled : KSArch::BaseCheckEvent::GaveWay);
        if (finished)
            check = nullptr;  // with the base it read, if it read one
        QMutexLocker locker(&m_mutex);
        m_running = false;
        if (stopping)
            m_checks.clear();
        else if (!finished)
            m_checks.push_front(std::move(check));
        const bool lastDone = finished && m_checks.empty();
        scheduleLocked();
        locker.unlock();
        // The memory of the file's reading and of the check is freed by now; the allocator
        // keeps what it frees for later, and an outline's worth of it is given back here, on this
        // thread, rather than held by the process for as long as it runs.
        if (lastDone)
            malloc_trim(0);
    }

    QMutex m_mutex;
    int m_holds = 0;
    std::deque<KSArch::BaseCheck> m_checks;
    QList<std::function<void()>> m_heldBlocks;
    bool m_scheduled = false;  // a run of the next check is queued
    bool m_running = false;
    KSArch::BaseCheckObserver m_observer;
};

}  // namespace

void KSArch::holdBaseChecks()
{
    BaseChecks::instance().hold();
}

void KSArch::releaseBaseChecks()
{
    BaseChecks::instance().release();
}

void KSArch::queueWithBaseChecks(std::function<void()> block)
{
    BaseChecks::instance().queueBlock(std::move(block));
}

bool KSArch::baseChecksHeld()
{
    return BaseChecks::instance().isHeld();
}

bool KSArch::hasPendingBaseChecks()
{
    return BaseChecks::instance().hasPending();
}

void KSArch::setBaseCheckObserver(BaseCheckObserver observer)
{
    BaseChecks::instance().setObserver(std::move(observer));
}

namespace {

// A file that cannot be written is usually tried again at every autosave: its failure is logged
// when it starts or changes, and its end once the file is written again. The atomic file's
// messages name the file, not its temporary copy, so that a repeated failure reads the same.
void logWrite(const QString &path, const KSAtomicFile &file, bool written)
{
    static auto *failures = new KSLogRepeats;  // never destroyed: the workers log while the process ends
    if (written) {
        failures->end(path, QStringLiteral("SAVE::Written again: %1").arg(path));
        return;
    }
    failures->log(path, QStringLiteral("ERROR::") + file.errorString());
}

bool isNamed(const QString &elementName, const QString &name)
{
    return elementName.compare(name, Qt::CaseInsensitive) == 0;
}

bool isNamed(const EZElement *element, const QString &name)
{
    return isNamed(element->name(), name);
}

// A UTF-8 decoder that tells how many bytes at the end it holds back as an unfinished sequence.
class Utf8Check : public QStringDecoder
{
public:
    Utf8Check() : QStringDecoder(QStringDecoder::Utf8) {}
    qsizetype heldBytes() const { return state.remainingChars; }
};

std::unique_ptr<EZElement> rootElementFromFile(const QString &path,
                                               const EZXMLBuilder::RootChildFilter &keepRootChild = {})
{
    const QByteArray data = KSArch::utf8DataFromFile(path);
    return data.isEmpty() ? nullptr : EZDocument::documentWithUTF8Data(data, keepRootChild).takeRootElement();
}

bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Holds a file of the locker for one read. The read is done now or not at all: a path held by
// another thread is waited for on a worker thread (polling), while the main thread, which must
// not block on a file that a background save or sync holds, gets nothing.
class LockedRead
{
public:
    explicit LockedRead(const QString &path) : m_path(path)
    {
        KSFileLocker &locker = KSFileLocker::instance();
        if (isMainThread()) {
            m_locked = locker.tryLockFile(path);
        } else {
            locker.lockFile(path);
            m_locked = true;
        }
    }
    ~LockedRead()
    {
        if (m_locked)
            KSFileLocker::instance().unlockFile(m_path);
    }
    bool locked() const { return m_locked; }

private:
    QString m_path;
    bool m_locked = false;
};

// The root of the file with only the children that the version read looks at and, withBase,
// the first "BaseVersion" (the one a save takes as base); null as rootElementFromXMLFile.
std::unique_ptr<EZElement> readVersionElements(const QString &path, bool withBase)
{
    const auto isVersionElement = [](const QString &name) { return isNamed(name, kVersionNumber) || isNamed(name, kModified); };
    if (!withBase) {
        // The file is read in slices, past its base version, building only the version elements:
        // a sync pass asks this of documents as large as the outline. A file that does not parse
        // is read whole below, which tells what a damaged file shows.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            EZXMLBuilder builder;
            EZXMLBuilder::FileReading reading;
            reading.skippedRootChild = kBaseVersion;
            if (builder.parseFile(file.handle(), "UTF-8", isVersionElement, {}, reading))
                return builder.takeRootElement();
        }
    }
    bool baseKept = false;
    const QByteArray data = KSArch::utf8DataFromFile(path);
    if (data.isEmpty())
        return nullptr;
    EZDocument document = EZDocument::documentWithUTF8Data(data, [&](const QString &name) {
        if (isVersionElement(name))
            return true;
        if (withBase && !baseKept && name == kBaseVersion)
            return baseKept = true;
        return false;
    });
    std::unique_ptr<EZElement> root = document.takeRootElement();
    // The version of a damaged file is what it shows before the damage; no part of a damaged base
    // version is ever taken for one.
    if (root && document.hasParseError()) {
        if (EZElement *base = root->firstChildElementNamed(kBaseVersion))
            root->removeChild(base);
    }
    return root;
}

// The last root child "VersionNumber" in any case (-1 without one or without root), and the
// last "Modified" into isModified.
qint64 versionNumberOf(const EZElement *root, bool *isModified = nullptr)
{
    if (!root)
        return -1;
    qint64 version = -1;
    for (const EZElement *child : root->childElements()) {
        if (isNamed(child, kVersionNumber))
            version = StringPlus::integerValue(child->value());
        else if (isNamed(child, kModified) && isModified)
            *isModified = FileInfoV1Arch::boolValue(child->value());
    }
    return version;
}

// An empty node of the document's class, which a base version is read into.
KSDocumentInfoPtr freshBaseFor(const KSDocumentInfo &document)
{
    auto node = std::dynamic_pointer_cast<KSDocumentInfo>(document.createObject());
    node->setNeedsReloading(true);
    return node;
}

bool loadBaseObjectFromRoot(KSSerializationProtocol *object, const EZElement *root)
{
    const EZElement *base = root ? root->firstChildElementNamed(kBaseVersion) : nullptr;
    return object && base && object->loadSelf(base);
}

QString readID(const QString &path)
{
    bool propertiesKept = false;
    const std::unique_ptr<EZElement> root = rootElementFromFile(path, [&](const QString &name) {
        return !propertiesKept && name == kProperties && (propertiesKept = true);
    });
    const EZElement *properties = root ? root->firstChildElementNamed(kProperties) : nullptr;
    if (!properties)
        return {};
    const QList<EZElement *> ids = properties->childElements(QStringLiteral("ID"));
    return ids.isEmpty() ? QString() : ids.last()->value();
}

// The rewrite of rewriteVersion() made in one pass over the file, without building its elements:
// for a file laid out as the program writes it (its header, each child of the root on a line of its
// own, one tab in, and the root's end tag on the last line) the result is byte for byte the one of
// the whole rewrite, and only the version elements are read. A large document is rewritten each time
// a sync service sends it, where building all of its rows would take memory many times its size.
class VersionSplice
{
public:
    explicit VersionSplice(const QString &path) : m_in(path) {}

    // False when the file is laid out otherwise (the whole rewrite then settles it). version: as
    // for rewriteVersion().
    bool plan(const qint64 *version)
    {
        if (!m_in.open(QIODevice::ReadOnly))
            return false;
        m_stamp = KSFileStamp::ofDescriptor(m_in.handle());
        const QByteArray header(EZElement::kHeaderLine);
        if (!m_stamp || m_in.read(header.size()) != header || !m_in.seek(0))
            return false;
        EZXMLBuilder builder;
        EZXMLBuilder::FileReading reading;
        reading.skippedRootChild = kBaseVersion;  // half the file, read past without being tokenized
        if (!builder.parseFile(m_in.handle(), "UTF-8", isVersionElement, {}, reading))
            return false;
        const std::unique_ptr<EZElement> root = builder.takeRootElement();
        if (!root)
            return false;
        const QByteArray endTag = "\n</" + root->name().toUtf8() + ">\n";
        // The lines to leave out, each from its tab to its line break.
        for (const EZXMLBuilder::ElementRange &range : builder.rootChildRanges()) {
            if (!isVersionElement(range.name))
                continue;
            if (range.begin < 2 || byteAt(range.begin - 1) != '\t' || byteAt(range.begin - 2) != '\n'
                || byteAt(range.end) != '\n')
                return false;
            m_dropped.append({range.begin - 1, range.end + 1});
        }
        m_tailStart = m_stamp->size - endTag.size() + 1;  // the root's end tag, after its line break
        if (m_tailStart <= header.size() || !m_in.seek(m_tailStart - 1) || m_in.read(endTag.size()) != endTag)
            return false;

        qint64 current = -1;
        for (const EZElement *child : root->childElements()) {
            if (isNamed(child, kVersionNumber))
                current = StringPlus::integerValue(child->value());
        }
        m_version = current < std::numeric_limits<qint64>::max() ? current + 1 : current;
        if (version && *version >= 0)
            m_version = *version;
        m_ending = "\t<" + kVersionNumber.toUtf8() + '>' + QByteArray::number(m_version) + "</"
            + kVersionNumber.toUtf8() + ">\n\t<" + kModified.toUtf8() + ">0</" + kModified.toUtf8() + ">\n"
            + endTag.mid(1);
        return true;
    }

    qint64 version() const { return m_version; }
    const std::optional<KSFileStamp> &stamp() const { return m_stamp; }
    // Where the bytes [offset, offset + length) of the file stand in the rewritten one; nothing
    // when the rewrite leaves part of them out.
    std::optional<qint64> movedOffset(qint64 offset, qint64 length) const
    {
        qint64 moved = offset;
        for (const auto &[from, to] : m_dropped) {
            if (to <= offset)
                moved -= to - from;
            else if (from < offset + length)
                return std::nullopt;
        }
        return offset + length <= m_tailStart ? std::optional(moved) : std::nullopt;
    }

    // The file's bytes with the new version elements; false when a write failed or the file
    // changed while it was read (through the one descriptor from start to end).
    bool write(const std::function<bool(QByteArrayView)> &append)
    {
        QByteArray block(64 * 1024, Qt::Uninitialized);
        const auto copy = [&](qint64 from, qint64 to) {
            if (!m_in.seek(from))
                return false;
            for (qint64 left = to - from; left > 0;) {
                const qint64 read = m_in.read(block.data(), std::min<qint64>(left, block.size()));
                if (read <= 0 || !append(QByteArrayView(block.constData(), read)))
                    return false;
                left -= read;
            }
            return true;
        };
        qint64 at = 0;
        for (const auto &[from, to] : std::as_const(m_dropped)) {
            if (!copy(at, from))
                return false;
            at = to;
        }
        return copy(at, m_tailStart) && append(m_ending) && KSFileStamp::ofDescriptor(m_in.handle()) == m_stamp;
    }

private:
    static bool isVersionElement(const QString &name) { return isNamed(name, kVersionNumber) || isNamed(name, kModified); }
    char byteAt(qint64 offset)
    {
        char byte = 0;
        return m_in.seek(offset) && m_in.getChar(&byte) ? byte : char(0);
    }

    QFile m_in;
    std::optional<KSFileStamp> m_stamp;
    QList<std::pair<qint64, qint64>> m_dropped;
    qint64 m_tailStart = 0;
    qint64 m_version = -1;
    QByteArray m_ending;
};

// spliced: told of the rewrite made in one pass, with the new file's stamp.
using SplicedFile = std::function<void(const VersionSplice &splice, const KSFileStamp &written)>;

std::optional<bool> rewriteVersionInStream(const QString &path, qint64 *version, const SplicedFile &spliced)
{
    VersionSplice splice(path);
    if (!splice.plan(version))
        return std::nullopt;
    KSAtomicFile out(path);
    const bool written = out.open() && splice.write([&out](QByteArrayView bytes) { return out.append(bytes); })
        && out.commit();
    logWrite(path, out, written);
    if (!written)
        return false;
    if (spliced && out.stamp())
        spliced(splice, *out.stamp());
    if (version)
        *version = splice.version();
    KSLog::log(QStringLiteral("SYNC_EXT::File %1 version incremented to: %2").arg(QFileInfo(path).fileName()).arg(splice.version()));
    return true;
}

bool rewriteVersion(const QString &path, qint64 *version, const SplicedFile &spliced)
{
    if (const std::optional<bool> streamed = rewriteVersionInStream(path, version, spliced))
        return *streamed;
    EZDocument document = KSArch::docFromXMLFile(path);
    EZElement *root = document.rootElement();
    // Written back, a text whose parse broke off would lose everything after the break.
    if (!root || document.hasParseError())
        return false;
    qint64 current = -1;
    for (EZElement *child : root->childElements()) {
        if (isNamed(child, kVersionNumber))
            current = StringPlus::integerValue(child->value());
        if (isNamed(child, kVersionNumber) || isNamed(child, kModified))
            root->removeChild(child);
    }
    // A file may claim any number; the largest one stays where it is.
    qint64 newVersion = current < std::numeric_limits<qint64>::max() ? current + 1 : current;
    if (version && *version >= 0)
        newVersion = *version;
    else if (version)
        *version = newVersion;
    root->addChild(EZElement::elementWithNameAndValue(kVersionNumber, QString::number(newVersion)));
    root->addChild(EZElement::elementWithNameAndValue(kModified, QStringLiteral("0")));
    if (!KSArch::saveXMLDocToFile(document, path))
        return false;
    KSLog::log(QStringLiteral("SYNC_EXT::File %1 version incremented to: %2")
                   .arg(QFileInfo(path).fileName())
                   .arg(newVersion));
    return true;
}

}  // namespace

int KSArch::formatVersionNumber(const QString &xmlText)
{
    // Only the root's attribute is needed: no child is built.
    const std::unique_ptr<EZElement> root =
        xmlText.isEmpty()
            ? nullptr
            : EZDocument::documentWithUTF8Data(xmlText.toUtf8(), [](const QString &) { return false; })
                  .takeRootElement();
    const QString version = root ? root->valueForAttributeNamed(kVersionAttribute) : QString();
    return version.isEmpty() ? -1 : int(StringPlus::integerValue(version));
}

bool KSArch::loadObjectFromFile(KSSerializationProtocol *, const QString &)
{
    return false;
}

bool KSArch::loadBaseObjectFromFile(KSSerializationProtocol *, const QString &)
{
    return false;
}

bool KSArch::saveObjectWithBaseToFile(KSSerializationProtocol *, KSSerializationProtocol *, const QString &)
{
    return false;
}

bool KSArch::loadObjectFromXMLFile(KSSerializationProtocol *object, const QString &path)
{
    const std::unique_ptr<EZElement> root = rootElementFromFile(path);
    return object && root && object->loadSelf(root.get());
}

bool KSArch::loadObjectFromXMLString(KSSerializationProtocol *object, const QString &xmlText)
{
    const std::unique_ptr<EZElement> root = rootElementFromXMLString(xmlText);
    return object && root && object->loadSelf(root.get());
}

bool KSArch::loadFromXmlFile(KSSerializationProtocol *object, const QString &path)
{
    bool baseKept = false;
    const EZDocument document = docFromXMLFile(path, [&](const QString &name) {
        return !baseKept && name == kBaseVersion && (baseKept = true);
    });
    // Part of a base version is not the base version.
    return !document.hasParseError() && loadBaseObjectFromRoot(object, document.rootElement());
}

bool KSArch::saveToXMLFile(KSSerializationProtocol *object,
                           KSSerializationProtocol *base, const QString &path,
                           const QString &rootElementName)
{
    if (!object)
        return false;
    const std::optional<qint64> version = object->versionNumber();
    LoadedBase loadedBase;  // a base read from a file, or the file's own to copy
    if (version && !path.isEmpty() && QFileInfo::exists(path)) {
        // The version, and when no base was given the file's own "BaseVersion", come from what
        // this process knows of the file; otherwise from one reading of it, which builds
        // nothing else.
        const std::optional<FileRecord> known = fileRecords().recall(path);
        FileRoot fileRoot;
        qint64 fileVersion = -1;
        if (known) {
            fileVersion = known->version;
        } else if (const LockedRead lock(path); lock.locked()) {
            fileRoot = readVersionElements(path, !base);
            fileVersion = versionNumberOf(fileRoot->get());
        }
        if (*version < fileVersion) {
            KSArchDelegate *resolver = delegate();
            const std::optional<bool> resolved =
                resolver ? resolver->resolveConflictBetweenLoadedAndSandbox(object, path) : std::nullopt;
            if (!resolved) {
                KSLog::log(QStringLiteral("WARNING::!!!Saving canceled because file version is greater then saving "
                                          "object version: %1")
                               .arg(path));
                return false;
            }
            if (!*resolved)
                return false;
        }
        if (!base) {
            loadedBase = loadBaseFor(object, path, fileRoot, known);
            base = loadedBase.object.get();
        }
    }
    if (!base && !loadedBase.bytes && !loadedBase.copy)
        base = object;
    if (rootElementName.isEmpty())
        return false;

    KSAtomicFile file(path);
    if (!file.open()) {
        logWrite(path, file, false);
        return false;
    }
    // Held for the whole write: the observer's owner may go meanwhile.
    if (const std::shared_ptr<const ReplaceObserver> observer = replaceObserver())
        file.setBeforeReplace([observer, &path](const KSFileStamp &stamp) { return (*observer)(path, stamp); });
    EZXMLStreamWriter writer([&file](const char *data, qsizetype size) { return file.append({data, size}); });
    writer.writeHeader();
    writer.startElement(rootElementName);
    writer.setAttribute(kVersionAttribute, QStringLiteral("2.0"));
    object->writeSelf(writer, false);
    std::pair<qint64, qint64> baseRange{0, 0};
    if (version) {
        if (loadedBase.bytes) {
            writer.beginRawElement();
            baseRange.first = writer.offset();
            if (!loadedBase.bytes->copyTo(writer))
                return false;  // the old file changed under us: nothing is replaced
            baseRange.second = writer.offset();
            writer.endRawElement();
        } else if (loadedBase.copy) {
            if (!loadedBase.copy->writeTo(writer))
                return false;  // the copy could not be read again: nothing is replaced
            baseRange = writer.lastElementRange();
        } else {
            writer.startElement(kBaseVersion);
            base->writeSelf(writer, false);
            writer.endElement();
            baseRange = writer.lastElementRange();
        }
    }
    writer.endElement();
    const bool written = writer.finish() && file.commit();
    logWrite(path, file, written);
    if (!written)
        return false;
    const auto *document = dynamic_cast<const KSDocumentInfoXML *>(object);
    if (document)
        document->node()->setFileStamp(file.stamp());
    if (version && file.stamp() && document) {
        // A document's node part says "Modified" 1.
        fileRecords().remember(path, {*file.stamp(), object->versionNumber().value_or(-1),
                                      FileRecord::Base::Bytes,
                                      baseRange.first, baseRange.second - baseRange.first, true, true});
    }
    if (loadedBase.fromStore)
        KSBaseVersionsContainer::instance().removeVersionFor(path);
    return true;
}

KSArch::LoadedBase KSArch::loadBaseFor(KSSerializationProtocol *object, const QString &path, const FileRoot &fileRoot,
                                       const std::optional<FileRecord> &known)
{
    // Only document nodes have version counters, so only they come here.
    const auto *document = dynamic_cast<const KSDocumentInfoXML *>(object);
    if (!document)
        return {};
    const auto freshObject = [document] { return std::make_unique<KSDocumentInfoXML>(freshBaseFor(*document->node())); };
    const QString copy = KSBaseVersionsContainer::instance().versionFor(path);
    if (!copy.isNull()) {
        // The copy is a whole document of the outline's size: its rows are built only where
        // writing them as they read back cannot be told without them.
        LoadedBase loaded;
        loaded.fromStore = true;
        qint64 baseVersion = -1;
        if (auto streamed = std::make_unique<BaseCopy>(copy, freshBaseFor(*document->node())); streamed->isOpen()) {
            baseVersion = streamed->version;
            loaded.copy = std::move(streamed);
        } else if (std::unique_ptr<KSDocumentInfoXML> base = freshObject(); loadObjectFromFile(base.get(), copy)) {
            baseVersion = base->node()->versionNumber();
            loaded.object = std::move(base);
        }
        if (loaded.copy || loaded.object) {
            KSLog::log(QStringLiteral("SAVE::Base version updated to %1 version for file (%2): %3")
                           .arg(baseVersion)
                           .arg(document->node()->versionNumber())
                           .arg(QFileInfo(path).fileName()));
            return loaded;
        }
    }
    if (known && known->base == FileRecord::Base::None)
        return {};
    if (known && known->base == FileRecord::Base::Unknown && known->baseLength > 0) {
        // Not checked yet (the check gives way to saves): read from where the record says it
        // stands, straight into items, as the check reads it.
        std::unique_ptr<KSDocumentInfoXML> base = freshObject();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)
            && KSFileStamp::ofDescriptor(file.handle()) == known->stamp) {
            if (readBaseInRange(file, *known, *base, {}) != BaseRead::Read)
                return {};  // damaged where it stands: the file holds no base to take
            LoadedBase loaded;
            loaded.object = std::move(base);
            return loaded;
        }
    }
    if (known && known->base == FileRecord::Base::Bytes) {
        // The file's base version as it stands: the object it would give is written in the same
        // bytes.
        auto bytes = std::make_unique<BaseBytes>(path, known->stamp, known->baseOffset, known->baseLength);
        if (bytes->isOpen()) {
            LoadedBase loaded;
            loaded.bytes = std::move(bytes);
            return loaded;
        }
    }
    std::unique_ptr<KSDocumentInfoXML> base = freshObject();
    if (fileRoot ? loadBaseObjectFromRoot(base.get(), fileRoot->get()) : loadFromXmlFile(base.get(), path)) {
        LoadedBase loaded;
        loaded.object = std::move(base);
        return loaded;
    }
    return {};
}

KSArch::BaseRead KSArch::readBaseInRange(QFile &file, const FileRecord &record, KSDocumentInfoXML &base,
                                         const std::function<bool()> &shouldStop)
{
    EZXMLBuilder builder;
    const bool parsed = builder.parseFileRange(file.handle(), record.baseOffset, record.baseLength, "UTF-8",
                                               KSTreeItemXML::itemClaim(), shouldStop);
    if (shouldStop && shouldStop())
        return BaseRead::Stopped;
    const std::unique_ptr<EZElement> element = parsed ? builder.takeRootElement() : nullptr;
    return element && element->name() == kBaseVersion && base.loadSelf(element.get()) ? BaseRead::Read
                                                                                       : BaseRead::Unreadable;
}

namespace {

// Compares what a writer gives one level down (the line's indentation, the element's bytes, the
// line break) with the base version the file holds in the range, as the bytes come.
class BaseComparison
{
public:
    BaseComparison(qint64 offset, qint64 length)
        : m_offset(offset)
        , m_total(length + 2)
    {
    }

    void setFile(int fd) { m_fd = fd; }
    // For the writer's output; false at the first difference.
    bool compare(const char *data, qsizetype size)
    {
        if (m_differs || m_compared + size > m_total)
            return differ();
        for (qsizetype at = 0; at < size;) {
            const qint64 position = m_compared + at;
            if (position == 0 || position == m_total - 1) {
                if (data[at] != (position == 0 ? '\t' : '\n'))
                    return differ();
                ++at;
                continue;
            }
            const qsizetype length = qsizetype(std::min<qint64>(size - at, m_total - 1 - position));
            m_held.resize(length);
            if (::pread(m_fd, m_held.data(), size_t(length), off_t(m_offset + position - 1)) != length
                || std::memcmp(m_held.constData(), data + at, size_t(length)) != 0)
                return differ();
            at += length;
        }
        m_compared += size;
        return true;
    }
    bool differs() const { return m_differs; }
    bool matchedWhole() const { return !m_differs && m_compared == m_total; }

private:
    bool differ()
    {
        m_differs = true;
        return false;
    }

    int m_fd = -1;
    qint64 m_offset;
    qint64 m_total;
    qint64 m_compared = 0;
    bool m_differs = false;
    QByteArray m_held;
};

}  // namespace

// What a save of a base version writes, made without the rows: expat goes through the base
// version as a file holds it, and the save's elements are made from its elements as they come
// (the node part as the document node reads and writes it, the item XML with
// KSTreeItemXML::ReadBack). The base version is a "BaseVersion" element, or a whole document file
// as the base-version store keeps one, whose root gives the base (its own base version is passed
// over). Where telling what that save writes would take the rows themselves, it is not sure, and
// the caller reads the base as a save does.
class KSArch::BaseReadBack
{
public:
    enum class Source { BaseElement, DocumentFile };
    // Pending: shouldStop() answered true; Halted: halted() did; Ended: the whole base was written.
    enum class Result { Pending, Halted, Ended, Unsure };

    // halted: whether what was written so far already tells the caller enough.
    BaseReadBack(Source source, const KSDocumentInfo &freshBase, EZXMLStreamWriter &writer,
                 std::function<bool()> halted = {})
        : m_source(source)
        , m_writer(writer)
        , m_halted(std::move(halted))
        , m_nodeClass(freshBase.classInfo())
        , m_freshExtensionIsEmpty(freshBase.extension().isEmpty())
    {
        m_parser = XML_ParserCreate("UTF-8");
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &BaseReadBack::started, &BaseReadBack::ended);
        XML_SetCharacterDataHandler(m_parser, &BaseReadBack::text);
    }
    ~BaseReadBack() { XML_ParserFree(m_parser); }
    BaseReadBack(const BaseReadBack &) = delete;
    BaseReadBack &operator=(const BaseReadBack &) = delete;

    // Whether the node's class reads and writes the node part that this follows.
    static bool follows(const KSDocumentInfo &node)
    {
        return KSTreeItemXML::rulesOf(node.classInfo()).write
            == KSTreeItemXML::rulesOf(KSDocumentInfo::staticClassInfo()).write;
    }

    // Goes on through the bytes [offset, offset + length) of fd from where it stopped, in slices.
    Result run(int fd, qint64 offset, qint64 length, const std::function<bool()> &shouldStop = {})
    {
        constexpr qint64 kSlice = qint64(1) << 16;
        while (m_sure && !isHalted() && m_done < length) {
            if (shouldStop && shouldStop())
                return Result::Pending;
            const qint64 wanted = std::min(kSlice, length - m_done);
            void *buffer = XML_GetBuffer(m_parser, int(wanted));
            if (!buffer)
                return Result::Unsure;
            const ssize_t got = ::pread(fd, buffer, size_t(wanted), off_t(offset + m_done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return Result::Unsure;
            m_done += got;
            if (XML_ParseBuffer(m_parser, int(got), m_done == length) != XML_STATUS_OK && m_sure && !isHalted())
                return Result::Unsure;  // not well-formed: the reading says what becomes of it
        }
        if (!m_sure)
            return Result::Unsure;
        if (isHalted())
            return Result::Halted;
        return m_ended ? Result::Ended : Result::Unsure;
    }

    // The base's version, once its "VersionNumber" was read.
    qint64 versionNumber() const { return m_version; }

private:
    // The node part's elements, in the order a save writes them.
    enum class Part { VersionNumber, Modified, Ext, Properties, None };

    bool isHalted() const { return m_halted && m_halted(); }

    void giveUp()
    {
        m_sure = false;
        XML_StopParser(m_parser, XML_FALSE);
    }

    static void started(void *data, const XML_Char *name, const XML_Char **attributes)
    {
        auto &self = *static_cast<BaseReadBack *>(data);
        if (!self.m_sure || self.isHalted()) {
            XML_StopParser(self.m_parser, XML_FALSE);
            return;
        }
        if (self.m_item && !self.m_item->isDone()) {
            if (!self.m_item->startElement(name, attributes))
                self.giveUp();
            return;
        }
        ++self.m_depth;
        if (self.m_skipping)
            return;
        const std::string_view elementName(name);
        if (self.m_depth == 1) {
            // The root's attributes of a document file are the envelope's, not the node's.
            const bool root = self.m_source == Source::BaseElement ? elementName == "BaseVersion" && !attributes[0]
                                                                   : elementName == "Document";
            if (!root)
                return self.giveUp();
            self.m_writer.startElement(kBaseVersion);
            return;
        }
        if (self.m_source == Source::DocumentFile && self.m_depth == 2 && elementName == "BaseVersion") {
            self.m_skipping = true;
            return;
        }
        static constexpr std::string_view kParts[] = {"VersionNumber", "Modified", "Ext", "Properties"};
        if (self.m_depth > 2 || int(self.m_next) >= 4 || elementName != kParts[int(self.m_next)])
            return self.giveUp();
        self.m_open = self.m_next;
        self.m_next = Part(int(self.m_next) + 1);
        self.m_text.clear();
        if (self.m_open == Part::Properties) {
            self.m_writer.startElement(kProperties);
            self.m_item = std::make_unique<KSTreeItemXML::ReadBack>(self.m_nodeClass, false, self.m_writer);
        }
    }

    static void ended(void *data, const XML_Char *)
    {
        auto &self = *static_cast<BaseReadBack *>(data);
        if (!self.m_sure)
            return;
        if (self.m_item && !self.m_item->isDone()) {
            if (!self.m_item->endElement())
                return self.giveUp();
            if (!self.m_item->isDone())
                return;
            self.m_writer.endElement();
        }
        if (self.m_skipping) {
            self.m_skipping = self.m_depth-- > 2;
            return;
        }
        if (self.m_depth-- == 1) {
            if (self.m_next != Part::None)
                return self.giveUp();
            self.m_writer.endElement();
            self.m_ended = true;
            return;
        }
        // As the document node reads its node part: the version as a number, "Modified" not at
        // all (a save writes "1"), the extension when the fresh node has none.
        const QString value = self.m_text.empty() || self.m_text == "(null)"
            ? QString() : EZXML::textFromUtf8(self.m_text);
        switch (std::exchange(self.m_open, Part::None)) {
        case Part::VersionNumber: {
            bool ok = false;
            self.m_version = value.toLongLong(&ok);
            if (!ok)
                return self.giveUp();
            self.m_writer.writeTextElement(kVersionNumber, QString::number(self.m_version));
            break;
        }
        case Part::Modified:
            self.m_writer.writeTextElement(kModified, QStringLiteral("1"));
            break;
        case Part::Ext:
            if (!self.m_freshExtensionIsEmpty)
                return self.giveUp();
            self.m_writer.writeTextElement(QStringLiteral("Ext"), value);
            break;
        case Part::Properties:
        case Part::None:
            break;
        }
    }

    static void text(void *data, const XML_Char *text, int length)
    {
        auto &self = *static_cast<BaseReadBack *>(data);
        if (self.m_item && !self.m_item->isDone())
            self.m_item->characters(std::string_view(text, size_t(length)));
        else if (self.m_open != Part::None && !self.m_skipping)
            self.m_text.append(text, size_t(length));
    }

    Source m_source;
    EZXMLStreamWriter &m_writer;  // Not owned.
    std::function<bool()> m_halted;
    const KSTreeItemClassInfo &m_nodeClass;
    XML_Parser m_parser = nullptr;
    std::unique_ptr<KSTreeItemXML::ReadBack> m_item;  // the node's item XML, inside "Properties"
    qint64 m_done = 0;
    int m_depth = 0;  // the open elements of the node part (the base's root is 1)
    bool m_skipping = false;  // inside a document file's own "BaseVersion"
    Part m_next = Part::VersionNumber;
    Part m_open = Part::None;
    std::string m_text;
    qint64 m_version = -1;
    bool m_freshExtensionIsEmpty;
    bool m_sure = true;
    bool m_ended = false;
};

// The check of a base version without the rows: what a save of the base it gives would write,
// compared as it comes with the file's bytes.
class KSArch::QuickBaseCheck
{
public:
    enum class Verdict { Pending, ReadsBack, Differs, Unsure };

    QuickBaseCheck(const FileRecord &record, const KSDocumentInfo &freshBase)
        : m_comparison(record.baseOffset, record.baseLength)
        , m_writer([this](const char *data, qsizetype size) { return m_comparison.compare(data, size); }, 1)
        , m_readBack(BaseReadBack::Source::BaseElement, freshBase, m_writer, [this] { return m_comparison.differs(); })
        , m_offset(record.baseOffset)
        , m_length(record.baseLength)
    {
    }

    static bool follows(const KSDocumentInfo &node) { return BaseReadBack::follows(node); }

    // Goes on from where it stopped, in slices, until it can tell or shouldStop() answers true.
    Verdict run(int fd, const std::function<bool()> &shouldStop)
    {
        m_comparison.setFile(fd);
        switch (m_readBack.run(fd, m_offset, m_length, shouldStop)) {
        case BaseReadBack::Result::Pending:
            return Verdict::Pending;
        case BaseReadBack::Result::Unsure:
            return Verdict::Unsure;
        case BaseReadBack::Result::Halted:
            return Verdict::Differs;
        case BaseReadBack::Result::Ended:
            break;
        }
        if (m_writer.finish() && m_comparison.matchedWhole())
            return Verdict::ReadsBack;
        // A difference of the bytes where every element was followed is the save's difference.
        return m_comparison.differs() ? Verdict::Differs : Verdict::Unsure;
    }

private:
    BaseComparison m_comparison;
    EZXMLStreamWriter m_writer;
    BaseReadBack m_readBack;
    qint64 m_offset;
    qint64 m_length;
};

KSArch::BaseCopy::BaseCopy(const QString &path, KSDocumentInfoPtr fresh)
    : file(path)
    , freshBase(std::move(fresh))
{
    if (!quickBaseChecks || !freshBase || !BaseReadBack::follows(*freshBase)
        || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    size = file.size();
    // The copy is replaced whole, never written in place: the open file stays what was followed.
    EZXMLStreamWriter followed([](const char *, qsizetype) { return true; }, 1);
    BaseReadBack readBack(BaseReadBack::Source::DocumentFile, *freshBase, followed);
    if (readBack.run(file.handle(), 0, size) != BaseReadBack::Result::Ended)
        file.close();
    version = readBack.versionNumber();
}

bool KSArch::BaseCopy::writeTo(EZXMLStreamWriter &writer)
{
    BaseReadBack readBack(BaseReadBack::Source::DocumentFile, *freshBase, writer);
    return readBack.run(file.handle(), 0, size) == BaseReadBack::Result::Ended;
}

void KSArch::setQuickBaseChecksForTesting(bool enabled)
{
    quickBaseChecks = enabled;
}

KSArch::BaseCheckState::BaseCheckState() = default;
KSArch::BaseCheckState::~BaseCheckState() = default;

bool KSArch::checkBaseReadsBack(const QString &path, const FileRecord &record, const KSDocumentInfoPtr &baseNode,
                                BaseCheckState &state, const std::function<bool()> &shouldStop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || KSFileStamp::ofDescriptor(file.handle()) != record.stamp)
        return true;  // changed or gone since: the next read makes a new record
    if (!state.quickDone) {
        if (!state.quick && quickBaseChecks && QuickBaseCheck::follows(*baseNode))
            state.quick = std::make_unique<QuickBaseCheck>(record, *baseNode);
        const QuickBaseCheck::Verdict verdict =
            state.quick ? state.quick->run(file.handle(), shouldStop) : QuickBaseCheck::Verdict::Unsure;
        if (verdict == QuickBaseCheck::Verdict::Pending)
            return false;
        state.quick.reset();
        state.quickDone = true;
        if (verdict == QuickBaseCheck::Verdict::Differs)
            return true;
        if (verdict == QuickBaseCheck::Verdict::ReadsBack) {
            fileRecords().markBaseAsBytes(path, record.stamp);
            return true;
        }
    }
    KSDocumentInfoXML base(baseNode);
    if (!state.read) {
        // The same file (its stamp is the record's) goes on being parsed where the last run gave way.
        switch (state.reading.parseFileRangeResumably(file.handle(), record.baseOffset, record.baseLength, "UTF-8",
                                                      KSTreeItemXML::itemClaim(), shouldStop)) {
        case EZXMLBuilder::RangeParse::Paused:
            return false;
        case EZXMLBuilder::RangeParse::Failed:
            return true;
        case EZXMLBuilder::RangeParse::Done:
            break;
        }
        const std::unique_ptr<EZElement> element = state.reading.takeRootElement();
        if (!element || element->name() != kBaseVersion || !base.loadSelf(element.get()))
            return true;
        state.read = true;
    }
    // Written as a save writes it and compared as it comes with the bytes the file holds.
    BaseComparison comparison(record.baseOffset, record.baseLength);
    comparison.setFile(file.handle());
    EZXMLStreamWriter writer([&](const char *data, qsizetype size) { return !shouldStop() && comparison.compare(data, size); },
                             1);
    writer.startElement(kBaseVersion);
    base.writeSelf(writer, false);
    writer.endElement();
    const bool readsBack = writer.finish() && comparison.matchedWhole();
    if (shouldStop())
        return false;
    if (readsBack && KSFileStamp::ofDescriptor(file.handle()) == record.stamp)
        fileRecords().markBaseAsBytes(path, record.stamp);
    return true;
}

QString KSArch::saveToXml(KSSerializationProtocol *object, const QString &rootElementName)
{
    EZDocument document = docWithRootElement(rootElementName);
    if (!object || !document.rootElement())
        return {};
    object->saveSelfRecursive(document.rootElement(), false);
    const QString text = document.prettyXML();
    return text.isEmpty() ? QString() : text;
}

std::unique_ptr<EZElement> KSArch::rootElementFromXMLFile(const QString &path)
{
    return rootElementFromFile(path);
}

QByteArray KSArch::utf8DataFromFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    // Checked in slices through a small buffer: the decoded text itself is not needed.
    constexpr qsizetype kSlice = qsizetype(1) << 16;
    Utf8Check check;
    QVarLengthArray<QChar, 1> buffer(check.requiredSpace(kSlice + 4));
    for (qsizetype offset = 0; offset < data.size() && !check.hasError(); offset += kSlice) {
        const qsizetype length = std::min(kSlice, data.size() - offset);
        check.appendToBuffer(buffer.data(), QByteArrayView(data).sliced(offset, length));
    }
    if (check.hasError())
        return {};
    data.chop(check.heldBytes());
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    return data;
}

std::unique_ptr<EZElement> KSArch::rootElementFromXMLString(const QString &xmlText)
{
    if (xmlText.isEmpty())
        return nullptr;
    return EZDocument::documentWithXMLString(xmlText).takeRootElement();
}

EZDocument KSArch::readObjectFile(const QString &path, const EZXMLBuilder::RootChildFilter &keepRootChild,
                                  KSDocumentInfo *node, const ReadControl &control)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    const std::optional<KSFileStamp> stamp = KSFileStamp::ofDescriptor(file.handle());
    // The version read of the next save looks at every "VersionNumber" and "Modified" of the
    // root: they are built too, and taken out again afterwards.
    const auto keep = [&keepRootChild](const QString &name) {
        return !keepRootChild || keepRootChild(name) || isNamed(name, kVersionNumber) || isNamed(name, kModified);
    };
    // A base version that nothing here builds is not even tokenized: it is read past, at where the
    // file's record says it stands (its bytes are not read at all), or found by a scan of its bytes.
    const std::optional<FileRecord> known = stamp ? fileRecords().recall(path) : std::nullopt;
    EZXMLBuilder::FileReading reading;
    reading.shouldStop = control.shouldStop;
    // The rows of a large file are built beside expat's pass over its text.
    constexpr qint64 kAsideFrom = qint64(4) << 20;
    reading.claimsAside = stamp && stamp->size >= kAsideFrom && QThread::idealThreadCount() > 1;
    qint64 toRead = stamp ? stamp->size : 0;
    if (!keep(kBaseVersion)) {
        reading.skippedRootChild = kBaseVersion;
        if (known && known->base != FileRecord::Base::None && known->baseLength > 0) {
            reading.skippedRange = std::pair(known->baseOffset, known->baseOffset + known->baseLength);
            toRead -= known->baseLength;
        }
    }
    if (control.progress)
        reading.progress = [&control, toRead](qint64 read) { control.progress(std::min(read, toRead), toRead); };
    EZXMLBuilder builder;
    const bool parsed = builder.parseFile(file.handle(), "UTF-8", keep, KSTreeItemXML::itemClaim(), reading);
    EZDocument document = EZDocument::documentFromBuilder(builder, parsed);
    EZElement *root = document.rootElement();
    if (!parsed || !root)
        return document;
    // A file this process or an earlier run of it wrote keeps its record: its base version's
    // bytes are the ones the base gives when read back. Of another writer's file the version and
    // where its base version stands are known; whether the base is written the way this program
    // writes it, so that a save may copy it, is checked on the file-processing thread when it has
    // nothing else to do: the load hands its documents over first, and a save asked for meanwhile
    // never waits for the check (BaseChecks). Until the check has passed, a save reads the base
    // instead; the check is also the first to tokenize a base that the reading scanned past.
    // A file that changed while it was read has no stamp for what was read of it.
    const bool unchanged = stamp && stamp == KSFileStamp::ofDescriptor(file.handle());
    if (node)
        node->setFileStamp(unchanged ? stamp : std::nullopt);
    if (unchanged && !known) {
        bool modified = false;
        FileRecord record{*stamp, versionNumberOf(root, &modified), FileRecord::Base::None};
        record.modified = modified;
        for (const EZXMLBuilder::ElementRange &range : builder.rootChildRanges()) {
            if (range.name == kBaseVersion) {
                record.base = FileRecord::Base::Unknown;
                record.baseOffset = range.begin;
                record.baseLength = range.end - range.begin;
                break;
            }
        }
        fileRecords().remember(path, record);
        if (record.base == FileRecord::Base::Unknown && node) {
            BaseChecks::instance().queueCheck(
                [path, record, base = freshBaseFor(*node), state = std::make_shared<BaseCheckState>()](
                    const std::function<bool()> &shouldStop) {
                    return checkBaseReadsBack(path, record, base, *state, shouldStop);
                });
        }
    }
    if (keepRootChild) {
        for (EZElement *child : root->childElements()) {
            if (!keepRootChild(child->name()))
                root->removeChild(child);
        }
    }
    return document;
}

EZDocument KSArch::docFromXMLFile(const QString &path, const EZXMLBuilder::RootChildFilter &keepRootChild)
{
    const QByteArray data = utf8DataFromFile(path);
    return data.isEmpty() ? EZDocument() : EZDocument::documentWithUTF8Data(data, keepRootChild);
}

EZDocument KSArch::docWithRootElement(const QString &rootElementName)
{
    if (rootElementName.isEmpty())
        return {};
    std::unique_ptr<EZElement> root = EZElement::elementWithName(rootElementName);
    root->addAttribute(kVersionAttribute, QStringLiteral("2.0"));
    return EZDocument(std::move(root));
}

bool KSArch::saveXMLDocToFile(const EZDocument &document, const QString &path)
{
    if (path.isEmpty() || !document.rootElement())
        return false;
    KSAtomicFile file(path);
    bool written = file.open();
    if (written) {
        EZXMLStreamWriter writer([&file](const char *data, qsizetype size) { return file.append({data, size}); });
        writer.writeHeader();
        writer.writeElement(*document.rootElement());
        written = writer.finish() && file.commit();
    }
    logWrite(path, file, written);
    return written;
}

namespace {
QMutex replaceObserverMutex;
std::weak_ptr<const KSArch::ReplaceObserver> replaceObserverLink;
}  // namespace

void KSArch::setReplaceObserver(std::weak_ptr<const ReplaceObserver> observer)
{
    QMutexLocker locker(&replaceObserverMutex);
    replaceObserverLink = std::move(observer);
}

std::shared_ptr<const KSArch::ReplaceObserver> KSArch::replaceObserver()
{
    QMutexLocker locker(&replaceObserverMutex);
    return replaceObserverLink.lock();
}

void KSArch::forgetFileRecordsForTesting()
{
    fileRecords().forget();
}

QString KSArch::keptFileRecordsPath()
{
    return FileRecords::keptPath();
}

void KSArch::fileDateChanged(const QString &path, const KSFileStamp &before, const KSFileStamp &after)
{
    if (!path.isEmpty())
        fileRecords().restamp(path, before, after);
}

bool KSArch::copiesBaseVersionOf(const QString &path)
{
    const std::optional<FileRecord> known = fileRecords().recall(path);
    return known && known->base == FileRecord::Base::Bytes;
}

qint64 KSArch::fileVersionNumberIsModified(const QString &path, bool *isModified)
{
    if (isModified)
        *isModified = false;
    if (path.isEmpty())
        return -1;
    const LockedRead lock(path);
    if (!lock.locked())
        return -1;
    // A file as this process last wrote or read it is not read again.
    if (const std::optional<FileRecord> known = fileRecords().recall(path); known && known->modified) {
        if (isModified)
            *isModified = *known->modified;
        return known->version;
    }
    return versionNumberOf(readVersionElements(path, false).get(), isModified);
}

void KSArch::noteFileVersion(const QString &path, const KSFileStamp &stamp, qint64 version, bool modified)
{
    if (path.isEmpty())
        return;
    FileRecord record{stamp, version, FileRecord::Base::Unknown};
    record.modified = modified;
    fileRecords().remember(path, record);
}

QString KSArch::fileID(const QString &path)
{
    if (path.isEmpty())
        return {};
    const LockedRead lock(path);
    return lock.locked() ? readID(path) : QString();
}

std::optional<bool> KSArch::copyWithVersion(const QString &path, QIODevice &target, qint64 *version)
{
    if (path.isEmpty())
        return false;
    KSFileLocker &locker = KSFileLocker::instance();
    if (!locker.tryLockFile(path))
        return false;
    const auto unlock = qScopeGuard([&] { locker.unlockFile(path); });
    VersionSplice splice(path);
    if (!splice.plan(version))
        return std::nullopt;
    if (!splice.write([&target](QByteArrayView bytes) { return target.write(bytes.data(), bytes.size()) == bytes.size(); }))
        return false;
    if (version)
        *version = splice.version();
    return true;
}

bool KSArch::incrementVersionNumber(const QString &path, qint64 *version)
{
    if (path.isEmpty())
        return false;
    // Never waits and never queues: a rewrite done after the caller was answered could stamp
    // fresh local edits "Modified 0", and they would never be uploaded.
    KSFileLocker &locker = KSFileLocker::instance();
    if (!locker.tryLockFile(path))
        return false;
    // The file's base version is left as it stands: a record of it goes on with the new file, so
    // the next save copies it instead of reading the whole file again.
    const std::optional<FileRecord> known = fileRecords().recall(path);
    const bool rewritten = rewriteVersion(path, version, [&](const VersionSplice &splice, const KSFileStamp &written) {
        if (!known || splice.stamp() != known->stamp)
            return;
        FileRecord record = *known;
        record.stamp = written;
        record.version = splice.version();
        record.modified = false;
        if (record.base != FileRecord::Base::None) {
            const std::optional<qint64> offset = splice.movedOffset(record.baseOffset, record.baseLength);
            if (!offset)
                return;
            record.baseOffset = *offset;
        }
        fileRecords().remember(path, record);
    });
    locker.unlockFile(path);
    return rewritten;
}
