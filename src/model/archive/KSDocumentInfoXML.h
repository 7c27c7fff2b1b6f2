// A document info node as the file envelope stores it: the node's own form (its node part around
// the item XML) plus its version counter, which gives its file a "BaseVersion".
#pragma once

#include "model/document/KSDocumentInfo.h"
#include "model/xml/KSTreeItemXML.h"

class KSDocumentInfoXML : public KSTreeItemXML
{
public:
    // The node must not be null.
    explicit KSDocumentInfoXML(KSDocumentInfoPtr node);

    const KSDocumentInfoPtr &node() const { return m_node; }
    std::optional<qint64> versionNumber() const override;

private:
    KSDocumentInfoPtr m_node;  // Owned (shared).
};
