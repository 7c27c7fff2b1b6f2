/*
 * Hands out two shared archives and picks the one that fits. The choosers reject unsuitable input
 * before they reach the instance, so an archive is built no sooner than it is needed. Getters and
 * setters take the same mutex, but a returned pointer is used outside it and lasts only until the
 * matching setter replaces the archive.
 */
#include "DocInfoArchFactory.h"

#include "model/document/KSDocumentInfo.h"
#include "model/files/KSFileManager.h"

#include <QFileInfo>

DocInfoArchFactory::DocInfoArchFactory() = default;

DocInfoArchFactory::~DocInfoArchFactory() = default;

DocInfoArchFactory &DocInfoArchFactory::instance()
{
    static DocInfoArchFactory factory;
    return factory;
}

FileInfoArch *DocInfoArchFactory::archForDocInfo(const KSDocumentInfo *node)
{
    return node && !node->isGroup() ? instance().fileArch() : nullptr;
}

FileInfoArch *DocInfoArchFactory::archForFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path) || KSFileManager::isFolder(path))
        return nullptr;
    return instance().fileArch();
}

KSArch *DocInfoArchFactory::archForXMLContent(const QString &xmlText)
{
    if (xmlText.isEmpty())
        return nullptr;
    // Only -1, the answer for a text without a version, selects the first-format reader.
    if (KSArch::formatVersionNumber(xmlText) == -1)
        return instance().fileV1Arch();
    return instance().fileArch();
}

void DocInfoArchFactory::setArchsDelegate(KSArchDelegate *delegate)
{
    // The delegate goes to the archive held now; after setFileArch() it has to be set again.
    instance().fileArch()->setDelegate(delegate);
}

FileInfoArch *DocInfoArchFactory::fileArch()
{
    QMutexLocker locker(&m_mutex);
    // Also true after setFileArch(nullptr), which thus brings back a default archive.
    if (!m_fileArch)
        m_fileArch = std::make_unique<FileInfoArch>();
    return m_fileArch.get();
}

FileInfoV1Arch *DocInfoArchFactory::fileV1Arch()
{
    QMutexLocker locker(&m_mutex);
    if (!m_fileV1Arch)
        m_fileV1Arch = std::make_unique<FileInfoV1Arch>();
    return m_fileV1Arch.get();
}

void DocInfoArchFactory::setFileArch(std::unique_ptr<FileInfoArch> arch)
{
    QMutexLocker locker(&m_mutex);
    m_fileArch = std::move(arch);
}

void DocInfoArchFactory::setFileV1Arch(std::unique_ptr<FileInfoV1Arch> arch)
{
    QMutexLocker locker(&m_mutex);
    m_fileV1Arch = std::move(arch);
}
