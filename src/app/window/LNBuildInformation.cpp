/*
 * Both answers are literals fixed when the program is compiled.
 */
#include "LNBuildInformation.h"

QString LNBuildInformation::configuration()
{
    return QStringLiteral(LINTAVO_BUILD_CONFIGURATION);
}

QString LNBuildInformation::edition()
{
    return QStringLiteral(LINTAVO_BUILD_EDITION);
}
