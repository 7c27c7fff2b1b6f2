// The editions and names of this build (set when CMake configures; see src/CMakeLists.txt).
#include "LNOSXExportManager.h"

LNOSXExportManager::Environment LNOSXExportManager::Environment::ofBuild()
{
    Environment environment;
    environment.editions = {
        KSExportAppStructure::exportAppStructureWithBundleIdentifier(QStringLiteral(LINTAVO_EDITION_BUNDLE_ID),
                                                                     QStringLiteral(LINTAVO_EDITION_URL_SCHEME)),
        KSExportAppStructure::exportAppStructureWithBundleIdentifier(QStringLiteral(LINTAVO_OTHER_EDITION_BUNDLE_ID),
                                                                     QStringLiteral(LINTAVO_OTHER_EDITION_URL_SCHEME)),
    };
    environment.previousVersionSchemeWord = QStringLiteral(LINTAVO_PREVIOUS_VERSION_SCHEME_WORD);
    environment.productName = QStringLiteral(LINTAVO_PRODUCT_NAME);
    return environment;
}
