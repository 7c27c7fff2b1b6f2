// What the documents list model tells its controller (the folder tree's) beyond what every outline
// model does (which goes to the controller as the model's KSOutlineViewModelDelegate): syncing, the
// first load of the documents folder, and documents it proposes to open. The controller implements
// both; the model holds it once, as its outline delegate, and finds this side of it there.
#pragma once

#include "LNFileManagerLoadOPMLProtocol.h"

#include <QtGlobal>

#include <memory>

class DMDocument;
class LNFileManagerViewModel;

class LNFileManagerViewModelDelegate : public LNFileManagerLoadOPMLProtocol
{
public:
    // A sync cycle started; it ended or failed.
    virtual void outlineViewModelDidStartSync(LNFileManagerViewModel *model) = 0;
    virtual void outlineViewModelDidFinishSync(LNFileManagerViewModel *model) = 0;
    // The store's first load has ended (once per process).
    virtual void outlineViewModelDidFinishFirstLoading(LNFileManagerViewModel *model) = 0;
    // The document should be opened in the editor (after an import).
    virtual void modelProposesDocument(LNFileManagerViewModel *model,
                                       const std::shared_ptr<DMDocument> &document) = 0;

    // Optional. The store's first load starts (once per process).
    virtual void outlineViewModelWillLoadDocuments(LNFileManagerViewModel *model) { Q_UNUSED(model) }
    // Optional. Right after outlineViewModelDidFinishFirstLoading.
    virtual void outlineViewModelDidFinishLoadDocuments(LNFileManagerViewModel *model) { Q_UNUSED(model) }
};
