#include "FileInfoArch.h"

#include "model/document/KSDocumentInfo.h"
#include "KSDocumentInfoXML.h"
#include "model/files/KSFileLocker.h"

#include <QFileInfo>

namespace {

// The node of a document's file; null for anything else, a folder node or an empty path.
KSDocumentInfo *fileNode(KSSerializationProtocol *object, const QString &path)
{
    const auto *document = dynamic_cast<KSDocumentInfoXML *>(object);
    KSDocumentInfo *node = document ? document->node().get() : nullptr;
    return node && !node->isGroup() && !path.isEmpty() ? node : nullptr;
}

// Runs work while the calling thread holds the path; false without running it when another
// thread holds it.
template<typename Work>
bool withTryLockedFile(const QString &path, Work work)
{
    KSFileLocker &locker = KSFileLocker::instance();
    if (!locker.tryLockFile(path))
        return false;
    const bool result = work();
    locker.unlockFile(path);
    return result;
}

}  // namespace

bool FileInfoArch::loadObjectFromFile(KSSerializationProtocol *object, const QString &path)
{
    KSDocumentInfo *node = fileNode(object, path);
    if (!node)
        return false;
    if (!node->needsReloading())
        return true;
    return withTryLockedFile(path, [&] {
        if (!QFileInfo::exists(path))
            return false;
        // A file whose text breaks off is damaged as a whole: half a document taken in as the
        // whole one would replace the rest at the next save. Only the node part is built.
        const EZDocument document = readObjectFile(path, &KSDocumentInfo::readsRootChildNamed, node);
        if (document.hasParseError() || !object->loadSelf(document.rootElement())) {
            node->setModified(true);
            return false;
        }
        node->setNeedsReloading(false);
        return true;
    });
}

bool FileInfoArch::loadBaseObjectFromFile(KSSerializationProtocol *object, const QString &path)
{
    KSDocumentInfo *node = fileNode(object, path);
    return node && withTryLockedFile(path, [&] { return loadFromXmlFile(object, path); });
}

bool FileInfoArch::saveObjectWithBaseToFile(KSSerializationProtocol *object, KSSerializationProtocol *base,
                                            const QString &path)
{
    KSDocumentInfo *node = fileNode(object, path);
    if (!node)
        return false;
    if (!node->modified())
        return true;
    return withTryLockedFile(path, [&] {
        if (!saveToXMLFile(object, base, path, QStringLiteral("Document")))
            return false;
        const QFileInfo file(path);
        if (file.exists()) {
            node->setModificationDate(file.lastModified());
            node->setSize(quint64(file.size()));
        }
        node->setModified(false);
        return true;
    });
}
