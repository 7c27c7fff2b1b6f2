// What the build's configuration says about the program: the configuration ("RELEASE", or "DEBUG"
// for a debug build) and the edition ("FULL"). The main window copies them in its build line, with
// the version, commit and time of LintavoBuild.
#pragma once

#include <QString>

namespace LNBuildInformation {

QString configuration();
QString edition();

}  // namespace LNBuildInformation
