/*
 * Works out document access: no document gives false, an empty password needs no unlocking.
 */
#include "app/menus/LNCommandsHost.h"

#include "model/document/DMDocument.h"

bool LNCommandsHost::isUnlockedDocumentOpen() const
{
    const std::shared_ptr<DMDocument> document = selectedDocument();
    return document && (document->password().isEmpty() || document->isUnLocked());
}
