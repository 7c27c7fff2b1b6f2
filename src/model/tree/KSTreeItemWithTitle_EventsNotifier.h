// The titled item of every outline row, document and folder: a titled item that starts shown,
// expanded and with nothing to reload, and reports to its parent from the moment it has one. Its
// changes (adds, deletes, expand and collapse, renames, indent and outdent) climb the tree as the
// tree's change reports (KSTreeItemEventsNotifier::treeEvent) and nothing else.
#pragma once

#include "KSTreeItemWithTitle.h"

class KSTreeItemWithTitle_EventsNotifier : public KSTreeItemWithTitle
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItemWithTitle::KSTreeItemWithTitle;

    // The title shown already (the default one of an untitled item, too) changes nothing.
    void setTitle(const QString &title) override;

protected:
    void init() override;
    void setParent(const KSTreeItemPtr &parent) override;
};
