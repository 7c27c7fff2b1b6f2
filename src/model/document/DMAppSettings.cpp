/*
 * Defines the settings item's properties and defaults, plus one switch kept outside the item. The
 * key definitions tie each stored name to a getter and setter, and staticClassInfo() lists them on
 * top of KSDocumentInfo; a new property needs both steps. The cloud switch has no such key: it
 * lives in the user defaults, and its setter sends the change event itself.
 */
#include "DMAppSettings.h"

#include "model/tree/KSTreeItemPropertyKeyDefinition.h"

#include "platform/KSUserDefaults.h"

using namespace Qt::StringLiterals;

#define DM_SETTINGS_KEY(function, Type, getter, setter, name) \
    KS_DEFINE_PROPERTY_KEY(DMAppSettings, function, Type, getter, setter, name)

DM_SETTINGS_KEY(fontSizeKey, qint64, fontSize, setFontSize, "fontSize")
DM_SETTINGS_KEY(showCheckBoxKey, bool, showCheckBox, setShowCheckBox, "showCheckBox")
DM_SETTINGS_KEY(hideCheckedElementsKey, bool, hideCheckedElements, setHideCheckedElements, "hideCheckedEnements")
DM_SETTINGS_KEY(hideUncheckedElementsKey, bool, hideUncheckedElements, setHideUncheckedElements,
                "hideUncheckedEnements")
DM_SETTINGS_KEY(resizableLineForTextSizeKey, bool, resizableLineForTextSize, setResizableLineForTextSize,
                "resizebleLineForTextSize")
DM_SETTINGS_KEY(showNotesOnlyForSelectedRowKey, bool, showNotesOnlyForSelectedRow, setNotesOfSelectedRowOnly,
                "showNotesOnlyForSelectedRow")
DM_SETTINGS_KEY(showModificationDateKey, bool, showModificationDate, setShowModificationDate, "showModificationDate")
DM_SETTINGS_KEY(numerationStyleKey, qint64, numerationStyle, setNumerationStyle, "numerationStyle")

#undef DM_SETTINGS_KEY

const KSTreeItemClassInfo &DMAppSettings::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<DMAppSettings, KSDocumentInfo>(
        u"DMAppSettings"_s,
        {&fontSizeKey(), &showCheckBoxKey(), &hideCheckedElementsKey(), &hideUncheckedElementsKey(),
         &resizableLineForTextSizeKey(), &showNotesOnlyForSelectedRowKey(), &showModificationDateKey(),
         &numerationStyleKey()});
    return info;
}

const QStringList &DMAppSettings::fontSizeTitlesArray()
{
    static const QStringList titles = [] {
        QStringList sizes;
        // Both bounds are included: 12 to 26 gives 15 titles, so the title at index i stands for
        // size 12 + i.
        for (qint64 size = minFontSize(); size <= maxFontSize(); ++size)
            sizes << QString::number(size);
        return sizes;
    }();
    return titles;
}

// These values match the member initialisers in the header, so change both together.
void DMAppSettings::setDefaultValues()
{
    KSDocumentInfo::setDefaultValues();
    setFontSize(18);
    setShowCheckBox(true);
    setHideCheckedElements(false);
    setHideUncheckedElements(false);
    setResizableLineForTextSize(false);
    setNotesOfSelectedRowOnly(false);
    setNumerationStyle(0);
    setShowModificationDate(true);
}

namespace {

const QString useCloudFolderKey = u"useiCloud"_s;

} // namespace

bool DMAppSettings::useCloudFolder() const
{
    const QVariant stored = KSUserDefaults::standardUserDefaults().objectForKey(useCloudFolderKey);
    // A missing entry counts as true, so presence is tested before the value is read.
    return !stored.isValid() || KSUserDefaults::standardUserDefaults().boolForKey(useCloudFolderKey);
}

void DMAppSettings::setUseCloudFolder(bool use)
{
    // Compares with the effective value: passing true while nothing is stored writes no entry and
    // sends no event.
    if (use == useCloudFolder())
        return;
    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    defaults.setBool(use, useCloudFolderKey);
    defaults.synchronize();
    // Sent after storing, so a listener that asks useCloudFolder() gets the new value. Past the
    // early return the old value can only be !use.
    if (const auto notifier = eventsNotifier())
        notifier->treeEvent(KSTreeEvent::propertyDidChange(shared_from_this(), useCloudFolderKey, QVariant(!use),
                                            QVariant(use)));
}
