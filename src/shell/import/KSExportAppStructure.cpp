/*
 * Asks the desktop whether the edition with this application identifier is installed.
 */
#include "KSExportAppStructure.h"

#include "foundation/system/WorkspacePlus.h"

bool KSExportAppStructure::canOpen() const
{
    return WorkspacePlus::canOpenAppWithBundleId(bundleIdentifier);
}
