/*
 * Hands the file envelope the node's current version counter, read at each call.
 */
#include "KSDocumentInfoXML.h"

KSDocumentInfoXML::KSDocumentInfoXML(KSDocumentInfoPtr node)
    : KSTreeItemXML(node)
    , m_node(std::move(node))
{
}

std::optional<qint64> KSDocumentInfoXML::versionNumber() const
{
    return m_node->versionNumber();
}
