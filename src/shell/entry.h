#pragma once
// The entry of every run, where each of its ends is caught and becomes the
// exit status.
#include <string>

#include "console/console.h"

namespace kudomatic {

// Exit statuses: a good run, a run that ended at the error screen, a keyboard
// break. A run ended by a signal (SIGTERM, a hang-up, a CPU limit…) ends by
// that signal (128 + it).
constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int exitBreak = 130;

// How one start of the program ended: its exit status and what standard
// error is told when it is not the terminal.
struct RunEnd {
    int status = exitSuccess;
    std::string cause;                // a failure's cause; empty when nothing failed
    const char* brokenOff = nullptr;  // how the run was broken off, if it was
};

// One start of the program, from clearing the screen to its last screen.
// Every way a run can end short of its work is caught here and nowhere
// else: a failure ends at the error screen, a keyboard break with "*Break*",
// a signal that ends the run at once.
RunEnd runProgram(Console& console, int argc, const char* const* argv);

// The error screen with its cause and its pause, and how that ends.
RunEnd endAtErrorScreen(Console& console, std::string cause);

// The end after Ctrl+C: "*Break*" at the cursor and, when keyboard and
// screen are a terminal, "Hit any key to return to system" and a wait for
// one key. A second Ctrl+C at any moment of this is just a key.
RunEnd endWithBreak(Console& console);

}  // namespace kudomatic
