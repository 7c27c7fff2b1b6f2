#include "KSBaseVersionsContainer.h"

#include "KSAtomicFile.h"
#include "KSSyncedItemsRegistry.h"

#include "foundation/system/KSPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kUpdateBaseVersionTag = QStringLiteral("UPDATE_BASE_VERSION");

}  // namespace

KSBaseVersionsContainer &KSBaseVersionsContainer::instance()
{
    // Never destroyed: the worker threads use it, also while the process ends.
    static auto *container = new KSBaseVersionsContainer;
    return *container;
}

QString KSBaseVersionsContainer::pathForBaseVersion(const QString &path) const
{
    if (path.isEmpty())
        return {};
    const QString folder = KSPaths::libraryPath() + QStringLiteral("/base_");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + QFileInfo(path).fileName();
}

QString KSBaseVersionsContainer::versionFor(const QString &path) const
{
    KSSyncedItemsRegistry *registry = KSSyncedItemsRegistry::shared();
    if (path.isEmpty() || !registry || !registry->hasItemForService(path, kUpdateBaseVersionTag))
        return {};
    const QString copy = pathForBaseVersion(path);
    return QFile::exists(copy) ? copy : QString();
}

void KSBaseVersionsContainer::addVersion(const QString &path) const
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // Written atomically, so a copy is never half a file; when the copy cannot be made, the old
    // one goes too, since marking it valid later would give the next save a stale base.
    // In blocks: a document may be larger than the memory it is worth holding at once.
    const QString copy = pathForBaseVersion(path);
    QFile file(path);
    KSAtomicFile target(copy);
    bool copied = file.open(QIODevice::ReadOnly) && target.open();
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (qint64 read = 0; copied && (read = file.read(block.data(), block.size())) != 0;)
        copied = read > 0 && target.append(QByteArrayView(block.constData(), read));
    if (!copied || !target.commit())
        QFile::remove(copy);
}

void KSBaseVersionsContainer::updateVersionFor(const QString &path) const
{
    if (KSSyncedItemsRegistry *registry = KSSyncedItemsRegistry::shared(); registry && !path.isEmpty())
        registry->addItemForService(path, kUpdateBaseVersionTag);
}

void KSBaseVersionsContainer::removeVersionFor(const QString &path) const
{
    if (path.isEmpty())
        return;
    if (KSSyncedItemsRegistry *registry = KSSyncedItemsRegistry::shared())
        registry->deleteItemForService(path, kUpdateBaseVersionTag);
    QFile::remove(pathForBaseVersion(path));
}
