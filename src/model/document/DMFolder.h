// A folder of outline documents and folders. It loads its children's content on request and
// counts itself modified when a document directly inside it changes (its title, its settings),
// though not when only the document's rows change.
#pragma once

#include "DMDocumentInfo.h"

class DMFolder : public DMDocumentInfo
{
    KS_TREE_ITEM_CLASS
public:
    using DMDocumentInfo::DMDocumentInfo;

    QString defaultTitle() const override;
    // Every child is asked, also after one failed; true when all succeeded.
    bool loadContent() override;

    // A document renamed here is dated anew; a change of any of its values but its rows marks
    // this folder modified.
    void treeEvent(const KSTreeEvent &event) override;
};
