// The program's entry: the `lintavo` executable's main() calls it, and the shell's end-to-end test
// starts its own test program through it.
#pragma once

// Hands the requests of the arguments (files, "lintavo:" URLs) to a program that is already
// running and returns 0; otherwise runs the program: builds the main window, runs the launch
// order, then the event loop until the quit. The application does not quit on its last window:
// closing the window only hides it.
//
// With LINTAVO_REPORT_FIRST_EXPOSE set (benchmarks only), "first-expose <ms>" is printed on
// standard output when the main window is first exposed, counted from the start of this call.
int LNApplicationMain(int argc, char **argv);
