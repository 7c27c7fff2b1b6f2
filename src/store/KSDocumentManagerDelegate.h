// The one observer of the document store (the document list model): it hears every change report
// of the model's trees and the store's own notifications, all on the main thread. Everything is
// optional: the defaults do nothing.
#pragma once

#include "model/tree/KSTreeItemEventsNotifier.h"

#include <QStringList>

class KSDocumentManagerDelegate : public virtual KSTreeItemEventsNotifier
{
public:
    // A scan of the documents folder starts.
    virtual void dmStartDocsReloading() {}
    // The result of a scan has been processed, also an empty one.
    virtual void dmEndDocsReloading() {}
    // Before and after the model takes a load; the IDs of the documents read in it.
    virtual void dmNewDataWillLoad(const QStringList & /*docIDs*/) {}
    virtual void dmNewDataDidLoad(const QStringList & /*docIDs*/) {}
    // A load changed the model's tree.
    virtual void dmDocsTreeChanged() {}
    // A folder or document node reported a change.
    virtual void dmDataChanged() {}
    // The settings item reported a change, or a load replaced or created it.
    virtual void dmAppSettingsChanged() {}
    // A save pass has ended, also one that had nothing to write.
    virtual void dmDocsSaved() {}
    // Documents are about to be deleted.
    virtual void dmDocsWillBeDeleted(const QStringList & /*docIDs*/) {}
    // An imported document joined the tree.
    virtual void dmImportedDoc(const QString & /*docID*/) {}
};
