// What the build itself says about the program, fixed when the build was configured: the
// configuration ("RELEASE", or "DEBUG" for a debug build), the edition ("FULL") and the time the
// build was configured, in UTC. The main window copies them in its build line.
#pragma once

#include <QString>

namespace LNBuildInformation {

QString configuration();
QString edition();
QString buildTime();

}  // namespace LNBuildInformation
