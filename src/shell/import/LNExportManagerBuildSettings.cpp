// The editions and names of this build: role-named settings with built-in values
// (resources/defaults.ini).
#include "LNExportManager.h"

#include "services/KSServiceSettings.h"

// The store pointer and the three functions stay empty: each needs a test before use, as calling
// an empty std::function throws.
LNExportManager::Environment LNExportManager::Environment::ofBuild()
{
    using namespace KSServiceSettings;
    Environment environment;
    // The position tells the editions apart: this program's own must come first, the other second.
    environment.editions = {
        KSExportAppStructure::appStructure(value(kEditionBundleIdentifierKey),
                                           value(kEditionURLSchemeKey)),
        KSExportAppStructure::appStructure(value(kOtherEditionBundleIdentifierKey),
                                           value(kOtherEditionURLSchemeKey)),
    };
    environment.previousVersionSchemeWord = value(kPreviousVersionSchemeWordKey);
    environment.productName = value(kProductNameKey);
    return environment;
}
