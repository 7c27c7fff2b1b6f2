/*
 * Reads and writes a document tree as a file by way of a short-lived wrapper item, whose tree
 * property holds the tree while the XML archive works on it. Saving can put a base tree beside the
 * current one, and loading picks one of the two. Either way the wrapper gives up the tree before
 * the function returns it or hands it back.
 */
#include "KSFilesTree.h"

#include "model/archive/FileInfoArch.h"
#include "model/archive/KSDocumentInfoXML.h"
#include "model/files/KSFileManager.h"
#include "model/tree/KSTreeItemClassRegistry.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

const KSTreeItemPropertyKey &treeKey()
{
    // Static because staticClassInfo() keeps the key's address.
    static const auto key =
        KSTreeItemPropertyKey::make<KSFilesTree, KSDocumentInfoPtr, &KSFilesTree::tree, &KSFilesTree::setTree>(
            u"tree"_s);
    return key;
}

// The tree must not be null, as its version number is read here. Whoever calls this has to empty
// the wrapper again.
std::shared_ptr<KSFilesTree> wrapperFor(const KSDocumentInfoPtr &tree)
{
    auto wrapper = KSTreeItem::create<KSFilesTree>();
    wrapper->setTree(tree);
    wrapper->setVersionNumber(tree->versionNumber());
    return wrapper;
}

}  // namespace

const KSTreeItemClassInfo &KSFilesTree::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<KSFilesTree, KSDocumentInfo>(u"KSFilesTree"_s, {&treeKey()});
    return info;
}

void KSFilesTree::registerClass()
{
    KSTreeItemClassRegistry::instance().registerClass(staticClassInfo());
}

void KSFilesTree::setDefaultValues()
{
    // The base class goes first, so that the two flags set below are the ones that stay.
    KSDocumentInfo::setDefaultValues();
    setModified(true);
    setNeedsReloading(true);
}

void KSFilesTree::setTree(const KSDocumentInfoPtr &tree)
{
    changeValue(treeKey(), m_tree, tree);
}

KSDocumentInfoPtr KSFilesTree::loadStructFile(const QString &path, bool baseVersion)
{
    // Each failure gives a null pointer, so a caller can tell it from a tree without items.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    const KSFileInfoPtr fileInfo = KSFileManager::instance().fileInfoForPathValidated(path, {}, 0);
    if (!fileInfo || fileInfo->isFolder())
        return {};
    auto wrapper = create<KSFilesTree>();
    wrapper->configureWithFileInfo(*fileInfo, nullptr);
    if (wrapper->isGroup())
        return {};
    FileInfoArch arch;
    KSDocumentInfoXML xml(wrapper);
    const bool loaded = baseVersion ? arch.loadBaseObjectFromFile(&xml, path) : arch.loadObjectFromFile(&xml, path);
    // This pointer keeps the tree alive once the wrapper lets go of it.
    KSDocumentInfoPtr tree = wrapper->tree();
    if (!loaded || !tree)
        return {};
    wrapper->setTree({});  // the tree leaves its wrapper and reports to no one
    // The reverse of wrapperFor(), which copies the number from the tree to its wrapper.
    tree->setVersionNumber(wrapper->versionNumber());
    tree->unloadContentDeep(true);
    return tree;
}

bool KSFilesTree::saveStructFile(const KSDocumentInfoPtr &tree, const KSDocumentInfoPtr &baseTree, const QString &path)
{
    if (!tree || path.isEmpty())
        return false;
    const auto wrapper = wrapperFor(tree);
    const auto baseWrapper = baseTree ? wrapperFor(baseTree) : nullptr;
    FileInfoArch arch;
    KSDocumentInfoXML xml(wrapper);
    // Stays empty without a base tree, and the archive then gets a null pointer for it.
    std::optional<KSDocumentInfoXML> baseXml;
    if (baseWrapper)
        baseXml.emplace(baseWrapper);
    const bool saved = arch.saveObjectWithBaseToFile(&xml, baseXml ? &*baseXml : nullptr, path);
    // The trees belong to the caller again.
    wrapper->setTree({});
    if (baseWrapper)
        baseWrapper->setTree({});
    return saved;
}
