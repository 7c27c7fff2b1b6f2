// One property change queued while a tree item is in a batch of changes, delivered with the
// others when the batch ends.
#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class KSTreeItem;

struct KSTreeItemPropertyChangesObject
{
    std::shared_ptr<KSTreeItem> item; // the item whose property changed
    QVariant propertyValueOld;        // invalid when absent
    QVariant propertyValueNew;        // invalid when absent
    QString key;
};
