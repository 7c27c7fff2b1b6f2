#include "KSTreeItemWithTitle_EventsNotifier.h"

#include "foundation/core/KSFunctions.h"

using namespace Qt::StringLiterals;

const KSTreeItemClassInfo &KSTreeItemWithTitle_EventsNotifier::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<KSTreeItemWithTitle_EventsNotifier, KSTreeItemWithTitle>(
        u"KSTreeItemWithTitle_EventsNotifier"_s);
    return info;
}

void KSTreeItemWithTitle_EventsNotifier::init()
{
    KSTreeItemWithTitle::init();
    setNeedsReloading(false);
    setIsHidden(false);
    setIsExpanded(true);
}

void KSTreeItemWithTitle_EventsNotifier::setTitle(const QString &newTitle)
{
    if (!stringsAreEqual(newTitle, title(), true))
        KSTreeItemWithTitle::setTitle(newTitle);
}

void KSTreeItemWithTitle_EventsNotifier::setParent(const KSTreeItemPtr &parent)
{
    KSTreeItemWithTitle::setParent(parent);
    // Also where a parse joins rows without the checks of an add.
    setEventsNotifier(parent.get());
}
