// The envelope of every file of the local store (and of the synced-items registry): a root
// element with the attribute version="2.0", the object's own elements, and, for an object with a
// version counter, a "BaseVersion" element holding the base of the next three-way merge. KSArch
// writes and reads that envelope, picks the base version, refuses to overwrite a newer file, and
// reads or rewrites a file's version under the file lock. It keeps no state but its delegate, so
// one archive may serve several threads.
#pragma once

#include "model/files/KSFileStamp.h"
#include "model/xml/EZDocument.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class KSArchDelegate;
class KSDocumentInfo;
class KSDocumentInfoXML;
class KSSerializationProtocol;
class QFile;
class QIODevice;

class KSArch
{
public:
    KSArch() = default;
    virtual ~KSArch() = default;

    KSArch(const KSArch &) = delete;
    KSArch &operator=(const KSArch &) = delete;

    // The integer part of the root's "version" attribute ("2.0" gives 2); -1 when the text has no
    // root or the root has no or an empty "version".
    static int formatVersionNumber(const QString &xmlText);

    // The archive's own file operations; KSArch itself has none (false), subclasses do.
    virtual bool loadObjectFromFile(KSSerializationProtocol *object, const QString &path);
    virtual bool loadBaseObjectFromFile(KSSerializationProtocol *object, const QString &path);
    virtual bool saveObjectWithBaseToFile(KSSerializationProtocol *object, KSSerializationProtocol *base,
                                          const QString &path);

    // Read the root element (or its first "BaseVersion" child) into the object with loadSelf().
    // No file lock is taken: callers hold the file or guard it themselves.
    bool loadObjectFromXMLFile(KSSerializationProtocol *object, const QString &path);
    // Virtual so that an archive of another format can read texts in its own way.
    virtual bool loadObjectFromXMLString(KSSerializationProtocol *object, const QString &xmlText);
    bool loadFromXmlFile(KSSerializationProtocol *object, const QString &path);

    // Writes the object into the file at path under a root element of that name, atomically; a
    // document node learns the stamp of the file written.
    // An object with a version counter gets a "BaseVersion": the given base; else a valid copy of
    // the base-version store (dropped after the write); else the file's own "BaseVersion"; else
    // the object itself. A counter below the file's is a conflict for the delegate to resolve;
    // without one the save is cancelled with a warning.
    bool saveToXMLFile(KSSerializationProtocol *object, KSSerializationProtocol *base,
                       const QString &path, const QString &rootElementName);
    // The envelope around the object's elements, without "BaseVersion"; null when empty.
    QString saveToXml(KSSerializationProtocol *object, const QString &rootElementName);

    // Null for an empty path or text, a missing or unreadable file (also one that is not UTF-8),
    // or a text without root.
    static std::unique_ptr<EZElement> rootElementFromXMLFile(const QString &path);
    static std::unique_ptr<EZElement> rootElementFromXMLString(const QString &xmlText);
    // A file's bytes as its decoded text gives them back: without a leading byte-order mark and
    // without a sequence that the end of the file cuts off; null when the file is missing or
    // unreadable or is not UTF-8.
    static QByteArray utf8DataFromFile(const QString &path);
    // The file as a load of an object reads it: only the root's children that the filter keeps
    // are built, and the tree items below them straight into items (KSTreeItemXML::itemClaim()).
    // Read in slices, never whole. A document without root for a missing or empty file; one
    // with a parse error for a damaged one (also one that is not UTF-8). The file's version, and
    // where it holds its base version, are remembered for the next save of it. Given the node
    // being read, the node learns the file's stamp, and the file-processing thread then checks,
    // when it has nothing else to do, whether that base version reads back into its own bytes, so
    // that a save can copy them instead of reading the file again. The check gives way to any other
    // work there and ends when the workers stop (KSWorkerThread::stopAll).
    // A base version that the filter leaves out is not tokenized: the parse reads past it (see
    // EZXMLBuilder::FileReading). The control stops the read (it then gives a damaged document)
    // and hears how far it has got, in bytes of those it reads.
    struct ReadControl
    {
        std::function<bool()> shouldStop;
        std::function<void(qint64 read, qint64 toRead)> progress;
    };
    static EZDocument readObjectFile(const QString &path, const EZXMLBuilder::RootChildFilter &keepRootChild = {},
                                     KSDocumentInfo *node = nullptr, const ReadControl &control = {});
    // While held, those checks wait, so that they do not compete with what must come first (at
    // start, the window painting the last document's rows). Each hold is released once; the last
    // release queues the checks that waited. A save meanwhile reads the base version from the
    // file, as it does before any check has passed.
    static void holdBaseChecks();
    static void releaseBaseChecks();
    static bool baseChecksHeld();
    // Queues the block on the file-processing thread once the holds are released: kept until the
    // last hold is released, then behind the work queued there so far (not behind the checks).
    // For other work that the window's first paint comes before.
    static void queueWithBaseChecks(std::function<void()> block);
    // The parsed file (with a filter, only the root's children that it keeps); a document
    // without root on the same failures.
    static EZDocument docFromXMLFile(const QString &path, const EZXMLBuilder::RootChildFilter &keepRootChild = {});
    // A document whose root has that name and version="2.0"; without root for an empty name.
    static EZDocument docWithRootElement(const QString &rootElementName);
    // Writes the document's indented text atomically, creating missing folders; false without a
    // root, with an empty path, or when the write fails (the previous file then stays).
    static bool saveXMLDocToFile(const EZDocument &document, const QString &path);

    // One check of a base version: true when it ran to its end, false when it stopped because
    // shouldStop() answered true.
    using BaseCheck = std::function<bool(const std::function<bool()> &shouldStop)>;
    // What becomes of each check that starts, told on the file-processing thread: it started (the
    // observer may hold it there), finished, gave way to other work (it starts again after that
    // work), or was cancelled because the workers stop.
    enum class BaseCheckEvent { Started, Finished, GaveWay, Cancelled };
    using BaseCheckObserver = std::function<void(BaseCheckEvent)>;
    // Whether a check waits or runs (also one that is held).
    static bool hasPendingBaseChecks();
    static void setBaseCheckObserver(BaseCheckObserver observer);

    // Whether the next save over the file copies the file's base version as it stands, without
    // reading the file: the file is as this process last wrote or read it, or as an earlier run
    // wrote it, and that base version reads back into its own bytes.
    static bool copiesBaseVersionOf(const QString &path);
    // Only the modification date of the file changed since it was `before` (it is `after` now):
    // what this process knows of the file holds for it still, so its next save copies its base
    // version as it would have.
    static void fileDateChanged(const QString &path, const KSFileStamp &before, const KSFileStamp &after);
    // Where the records of the files whose base version is copied are kept for the next run, in
    // the caches folder; and, for tests, a start as a new run's: only the kept records are known.
    static QString keptFileRecordsPath();

    // Told of each file that saveToXMLFile is about to put in place, with the stamp it will have
    // (see KSAtomicFile::setBeforeReplace), on the thread of the save: the recovery journal notes
    // it. Held weakly, so its owner may go at any time; one for the process.
    // False leaves the old file in place and fails the save.
    using ReplaceObserver = std::function<bool(const QString &path, const KSFileStamp &stamp)>;
    static void setReplaceObserver(std::weak_ptr<const ReplaceObserver> observer);
    static std::shared_ptr<const ReplaceObserver> replaceObserver();
    static void forgetFileRecordsForTesting();
    // Off, the checks of base versions read every base into rows and write it back, as they did
    // before they could tell without rows: for tests that compare the two verdicts.
    static void setQuickBaseChecksForTesting(bool enabled);

    // The file's "VersionNumber" (-1 when it has none or cannot be read) and "Modified" flag.
    // Taken under the file lock. A path held by another thread is waited for only on a worker
    // thread; the main thread gets -1 at once. Never reads later, after answering. A file that is
    // still as this process wrote or read it (or as noteFileVersion() says) is not read again.
    qint64 fileVersionNumberIsModified(const QString &path, bool *isModified = nullptr);
    // The file at path, while it has that stamp, holds that version and "Modified" flag: written
    // elsewhere by this process (a copy stamped as it was written), it is not read for them.
    static void noteFileVersion(const QString &path, const KSFileStamp &stamp, qint64 version, bool modified);
    // The text of the last "ID" in the file's first "Properties"; null when there is none.
    // Locked like the version read.
    QString fileID(const QString &path);
    // Stamps the file as agreed with the sync services: its root "VersionNumber" and "Modified"
    // are replaced by the new version and "Modified" 0, appended behind "BaseVersion". The new
    // version is *version when given and not negative, else the file's plus one (written back to
    // a negative *version). A path held by another thread fails at once, with nothing queued.
    bool incrementVersionNumber(const QString &path, qint64 *version = nullptr);
    // The same stamp on a copy: the file's bytes as incrementVersionNumber() would leave them, written
    // to target; the file itself stays as it is. Nothing, with nothing written, for a file that is
    // not laid out as the program writes it (the copy is then made and stamped in two steps).
    std::optional<bool> copyWithVersion(const QString &path, QIODevice &target, qint64 *version);

    KSArchDelegate *delegate() const { return m_delegate.load(); }
    void setDelegate(KSArchDelegate *delegate) { m_delegate.store(delegate); }

private:
    struct FileRecord;
    struct BaseBytes;
    class BaseReadBack;
    struct BaseCopy;
    class FileRecords;
    static FileRecords &fileRecords();
    struct LoadedBase
    {
        std::unique_ptr<KSSerializationProtocol> object;
        bool fromStore = false;  // a copy of the base-version store, to be dropped after the write
        std::unique_ptr<BaseBytes> bytes;  // or the file's own, copied as it stands
        std::unique_ptr<BaseCopy> copy;    // or a copy of the store, written as it reads back
    };
    // What a save read of the file it replaces: its root with the elements it needed (null for a
    // file without root); nothing when the file could not be taken for the read.
    using FileRoot = std::optional<std::unique_ptr<EZElement>>;
    // The base for a save without a given one: a valid copy of the base-version store (written as
    // a reading of it would give it, without the rows when that can be told, else read into a
    // fresh object of the object's class), or else the file's own "BaseVersion": its bytes when
    // this process wrote the file (known), otherwise read from fileRoot when the file was read
    // already, or from the file.
    LoadedBase loadBaseFor(KSSerializationProtocol *object, const QString &path, const FileRoot &fileRoot,
                           const std::optional<FileRecord> &known);
    // Reads the base version of the open file where the record says it stands, straight into
    // items; Stopped when shouldStop() answered true first.
    enum class BaseRead { Read, Unreadable, Stopped };
    static BaseRead readBaseInRange(QFile &file, const FileRecord &record, KSDocumentInfoXML &base,
                                    const std::function<bool()> &shouldStop);
    // What a check of a base version has done, kept from one run of it to the next.
    class QuickBaseCheck;
    struct BaseCheckState
    {
        BaseCheckState();
        ~BaseCheckState();
        // First a check that builds no rows, which may find that it cannot tell.
        std::unique_ptr<QuickBaseCheck> quick;  // paused where it gave way
        bool quickDone = false;
        EZXMLBuilder reading;  // the parse of the base version, paused where it gave way
        bool read = false;     // the base holds the rows the file's base version gives
    };
    // Whether the base version of another writer's file, read into base and written again, gives
    // its own bytes; when it does, the record says so and saves copy them. False when it stopped
    // because shouldStop() answered true, before it could tell: the next call goes on with the
    // parse where it stopped, or with the comparison once the base was read.
    static bool checkBaseReadsBack(const QString &path, const FileRecord &record,
                                   const std::shared_ptr<KSDocumentInfo> &baseNode, BaseCheckState &state,
                                   const std::function<bool()> &shouldStop);

    std::atomic<KSArchDelegate *> m_delegate = nullptr;  // Not owned; set on the main thread.
};
