/*
 * Chooses the archive that reads or writes a document and keeps the shared archives. The static
 * choosers test the node, path or text first, answer null when nothing fits, and otherwise reach
 * the lazy getters through instance(). Getters and setters share one mutex. A text without a
 * version number goes to an adapter that unwraps the node and passes it to the first-format
 * reader.
 */
#include "DocInfoArchFactory.h"

#include "KSDocumentInfo.h"
#include "KSDocumentInfoXML.h"
#include "KSFileManager.h"

#include <QFileInfo>

namespace {

// The first-format reader behind the envelope's interface, so that a caller reads a text of
// either format the same way.
class FirstFormatArch : public KSArch
{
public:
    bool loadObjectFromXMLString(KSSerializationProtocol *object, const QString &xmlText) override
    {
        // The cast gives null for a null object and for one of another type, so both return false.
        // The reader is fetched anew on each call, so one put in by setFileV1Arch() serves from
        // the next call on.
        const auto *document = dynamic_cast<KSDocumentInfoXML *>(object);
        return document
               && DocInfoArchFactory::instance().fileV1Arch()->loadObjectFromXMLString(*document->node(), xmlText);
    }
};

}  // namespace

DocInfoArchFactory::DocInfoArchFactory()
    : m_firstFormatArch(std::make_unique<FirstFormatArch>())
{
}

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
    if (KSArch::formatVersionNumber(xmlText) == -1)
        return instance().m_firstFormatArch.get();
    return instance().fileArch();
}

void DocInfoArchFactory::setArchsDelegate(KSArchDelegate *delegate)
{
    instance().fileArch()->setDelegate(delegate);
}

FileInfoArch *DocInfoArchFactory::fileArch()
{
    QMutexLocker locker(&m_mutex);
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
    // The replaced archive is destroyed here, and pointers got earlier from fileArch() end with
    // it.
    m_fileArch = std::move(arch);
}

void DocInfoArchFactory::setFileV1Arch(std::unique_ptr<FileInfoV1Arch> arch)
{
    QMutexLocker locker(&m_mutex);
    m_fileV1Arch = std::move(arch);
}
