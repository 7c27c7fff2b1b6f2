// The program's entry: the `lintavo` executable's main() calls it, and the shell's end-to-end test
// starts its own test program through it.
#pragma once

#include <functional>

class AppDelegate;
class LNQuitCoordinator;
class LNSplitView;
class LNWindow;

// What a launched program is made of, for the test that drives the program from inside.
struct LNProgramParts
{
    LNWindow &window;
    LNSplitView &controller;
    AppDelegate &delegate;
    LNQuitCoordinator &quit;
};

// Hands the requests of the arguments (files, "lintavo:" URLs) to a program that is already
// running and returns 0; when that program is closing, waits for it to end first (returns 1 when
// the user cancels the wait). Otherwise runs the program: builds the main window, runs the launch
// order, then the event loop until the quit. The application does not quit on its last window:
// closing the window only hides it.
//
// With LINTAVO_REPORT_FIRST_EXPOSE set (benchmarks only), "first-expose <ms>" is printed on
// standard output when the main window is first exposed, counted from the start of this call.
//
// didLaunch, when given, is called once the launch order has run, before the event loop starts.
int LNApplicationMain(int argc, char **argv, const std::function<void(LNProgramParts &)> &didLaunch = {});
