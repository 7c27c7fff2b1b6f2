/*
 * Creates the product's three kinds of tree items; a new document is given its root row here, so
 * no caller gets one without it.
 */
#include "DMDocumentsFactory.h"

#include "DMAppSettings.h"
#include "DMDocument.h"
#include "DMFolder.h"

KSDocumentInfoPtr DMDocumentsFactory::createDocument()
{
    auto document = KSTreeItem::create<DMDocument>();
    document->setContext(DMDocumentInnerObject::rootInnerObject());
    document->setNeedsEvernoteSync(true);
    return document;
}

KSDocumentInfoPtr DMDocumentsFactory::createGroup()
{
    return KSTreeItem::create<DMFolder>();
}

KSDocumentInfoPtr DMDocumentsFactory::createAppSettings()
{
    return KSTreeItem::create<DMAppSettings>();
}
