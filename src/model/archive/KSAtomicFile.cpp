#include "KSAtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// -1: no failure; otherwise the Step that fails.
std::atomic<int> s_failingStep = -1;

bool failsAt(KSAtomicFile::Step step)
{
    if (s_failingStep.load() != int(step))
        return false;
    errno = EIO;  // what the error text then reports
    return true;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

KSAtomicFile::KSAtomicFile(QString path)
    : m_path(std::move(path))
{
}

QString KSAtomicFile::targetOfTemporaryFileName(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    return match.hasMatch() ? match.captured(1) : QString();
}

void KSAtomicFile::setFailingStepForTesting(std::optional<Step> step)
{
    s_failingStep.store(step ? int(*step) : -1);
}

bool KSAtomicFile::fail(const QString &message)
{
    m_errorString = message;
    return false;
}

bool KSAtomicFile::write(const QByteArray &data)
{
    m_errorString.clear();
    if (m_path.isEmpty())
        return fail(QStringLiteral("No file name given"));
    const QFileInfo target(m_path);
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Cannot create the folder %1").arg(folder));

    // Beside the target, so that the rename stays within one file system.
    QTemporaryFile temporary(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (failsAt(Step::TemporaryFile) || !temporary.open())
        return fail(QStringLiteral("Cannot create a temporary file in %1: %2").arg(folder, temporary.errorString()));
    if (target.exists())
        temporary.setPermissions(QFile::permissions(m_path));

    if (failsAt(Step::Write) || temporary.write(data) != data.size())
        return fail(QStringLiteral("Cannot write %1: %2").arg(temporary.fileName(), temporary.errorString()));
    if (failsAt(Step::Flush) || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        return fail(QStringLiteral("Cannot flush %1 to disk: %2").arg(temporary.fileName(), systemError()));

    const QByteArray from = QFile::encodeName(temporary.fileName());
    const QByteArray to = QFile::encodeName(m_path);
    if (failsAt(Step::Rename) || ::rename(from.constData(), to.constData()) != 0)
        return fail(QStringLiteral("Cannot replace %1: %2").arg(m_path, systemError()));
    temporary.setAutoRemove(false);  // it is the target now

    // The new file is in place; syncing the folder only makes the rename durable, so a failure
    // here does not undo the write.
    const int folderHandle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderHandle >= 0) {
        ::fsync(folderHandle);
        ::close(folderHandle);
    }
    return true;
}
