// The editions and names of this build: role-named settings with built-in values
// (resources/defaults.ini).
#include "LNOSXExportManager.h"

#include "services/KSServiceSettings.h"

// Reads the two editions, each a bundle identifier paired with a URL scheme, this build's first
// and the other second. The store and the two sync handlers are not set here; the manager's
// constructor replaces empty handlers with calls to KSSyncManager.
LNOSXExportManager::Environment LNOSXExportManager::Environment::ofBuild()
{
    using namespace KSServiceSettings;
    Environment environment;
    environment.editions = {
        KSExportAppStructure::exportAppStructureWithBundleIdentifier(value(kEditionBundleIdentifierKey),
                                                                     value(kEditionURLSchemeKey)),
        KSExportAppStructure::exportAppStructureWithBundleIdentifier(value(kOtherEditionBundleIdentifierKey),
                                                                     value(kOtherEditionURLSchemeKey)),
    };
    environment.previousVersionSchemeWord = value(kPreviousVersionSchemeWordKey);
    environment.productName = value(kProductNameKey);
    return environment;
}
