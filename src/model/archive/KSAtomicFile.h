// Replaces a file atomically: the data goes to a temporary file beside the target, which is
// flushed and synced to disk, renamed over the target in one step, and the folder is synced so
// the rename survives a crash. A failure at any step leaves the previous file untouched. A
// symbolic link at the path is kept: the file it names is the target (a link to nothing fails).
#pragma once

#include "model/files/KSFileStamp.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

class KSAtomicFile
{
public:
    // The steps at which a write can fail; tests make one fail on purpose.
    enum class Step { TemporaryFile, Write, Flush, Rename };

    explicit KSAtomicFile(QString path);
    ~KSAtomicFile();

    // Creates the target's folder when missing, then replaces the target with the data.
    bool write(const QByteArray &data);

    // When off, commit() fails instead of replacing a file that is already there (it may have
    // appeared meanwhile; the check and the rename are one step). On by default.
    void setReplacesExisting(bool replaces) { m_replacesExisting = replaces; }
    // The file is dated so before the rename, so that it never shows at the target with another
    // date (milliseconds). Invalid: the time of the write.
    void setModificationDate(const QDateTime &date) { m_modificationDate = date; }

    // The same in steps, for data made as it is written: open() makes the temporary file,
    // append() adds to it, commit() syncs it and renames it over the target. After a failure the
    // later steps fail too; a file left without commit() takes its temporary file away with it.
    bool open();
    bool append(QByteArrayView data);
    bool commit();
    // The target as commit() left it.
    std::optional<KSFileStamp> stamp() const { return m_stamp; }
    // Called by commit() once the data is on disk, just before the rename, with the stamp the file
    // will have at the target (its time of last change of state unknown, 0: the rename sets it).
    // What must be on disk before the new file can be seen (a note that it is about to be) is
    // written there; when it cannot be (false), the new file is not put in place and commit()
    // fails with ETIMEDOUT.
    void setBeforeReplace(std::function<bool(const KSFileStamp &)> beforeReplace)
    {
        m_beforeReplace = std::move(beforeReplace);
    }

    QString errorString() const { return m_errorString; }
    // The system's error number of the failure (ENOSPC, EROFS, EACCES ...); 0 without one.
    int errorNumber() const { return m_errorNumber; }

    // The error number of the first write on the calling thread that failed since the last call
    // (0 when none did), and starts counting again: what a pass of writes tells of its failures.
    static int takeFirstFailureOfThread();

    // The temporary file of a write is named ".<target's name>.XXXXXX" (six letters or digits)
    // beside its target; a write killed before its rename leaves it there. The target's name
    // when the file name has that form, else a null string.
    static QString temporaryFileTarget(const QString &fileName);

    // Makes every later write in the process fail at that step with that error number (nullopt:
    // no failure).
    static void setFailingStepForTesting(std::optional<Step> step, int errorNumber = EIO);

private:
    bool fail(const QString &message, int errorNumber);

    QString m_path;
    QString m_target;  // the path, or the file that a symbolic link there names
    QString m_folder;
    QString m_errorString;
    int m_errorNumber = 0;
    struct Temporary;
    std::unique_ptr<Temporary> m_temporary;  // from open() until commit() or a failure
    std::optional<KSFileStamp> m_stamp;
    QDateTime m_modificationDate;
    std::function<bool(const KSFileStamp &)> m_beforeReplace;
    bool m_replacesExisting = true;
};
