// What the shared test main sets up before any test runs, for tests that need to look at it.
#pragma once

#include <QString>

namespace TestEnvironment {

// The temporary folder that stands in for the home folder; every XDG folder lies under it.
QString rootPath();

// A test program can start itself again as a child process that runs a function of the tests in
// place of the tests (the end-to-end tests run the program this way). A test file registers the
// function at static initialisation; the child is started with childArgument(name) as its first
// argument, which it does not see, and keeps the environment its parent gives it.
using ChildMain = int (*)(int argc, char **argv);
bool registerChild(const char *name, ChildMain main);
QString childArgument(const char *name);

}  // namespace TestEnvironment
