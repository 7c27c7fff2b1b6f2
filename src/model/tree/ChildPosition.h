// Where a child sits in its parent's full child list, found by identity (not by the list's deep
// equality) and looked for outward from where the previous look found a child of that parent: work
// in one place of a long child list finds its positions at once.
#pragma once

#include <QtGlobal>

class KSTreeItem;

namespace ChildPosition {

// The raw position of this very child; KSNotFound when it is no child of the parent.
qsizetype positionOf(const KSTreeItem &parent, const KSTreeItem &child);

}  // namespace ChildPosition
