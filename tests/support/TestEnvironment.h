// What the shared test main sets up before any test runs, for tests that need to look at it.
#pragma once

#include <QString>

namespace TestEnvironment {

// The temporary folder that stands in for the home folder; every XDG folder lies under it.
QString rootPath();

}  // namespace TestEnvironment
