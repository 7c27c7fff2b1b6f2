// The wrapper of the "struct" file: a document node whose property "tree" holds the whole tree of
// folders and documents (without document content), so that the tree is written and read
// through the same file envelope as every other store file.
#pragma once

#include "model/document/KSDocumentInfo.h"

class KSFilesTree : public KSDocumentInfo
{
    KS_TREE_ITEM_CLASS
public:
    using KSDocumentInfo::KSDocumentInfo;

    // Makes the class known to the class registry (the store does it once at start-up).
    static void registerClass();

    KSDocumentInfoPtr tree() const { return m_tree; }
    void setTree(const KSDocumentInfoPtr &tree);

    // The folder tree read from a "struct" file (or from the base version kept in it), detached
    // from its wrapper, carrying the file's version number and no document content. Null when
    // the file is missing or unreadable.
    static KSDocumentInfoPtr loadStructFile(const QString &path, bool baseVersion);
    // Writes a "struct" file for the tree, with the base tree (or none) as its base version.
    static bool saveStructFile(const KSDocumentInfoPtr &tree, const KSDocumentInfoPtr &baseTree, const QString &path);

protected:
    void setDefaultValues() override;

private:
    KSDocumentInfoPtr m_tree;  // Owned: the root folder node.
};
