// The factory of the outline product: DMDocument, DMFolder and DMAppSettings.
#pragma once

#include "KSDocumentFactory.h"

class DMDocumentsFactory : public KSDocumentFactory
{
public:
    // A document with a new root row, marked for the next Evernote pass.
    KSDocumentInfoPtr createDocument() override;
    KSDocumentInfoPtr createGroup() override;
    KSDocumentInfoPtr createAppSettings() override;
};
