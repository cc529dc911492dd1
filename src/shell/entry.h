#pragma once
#include <string>

#include "shell/console.h"

// Exit statuses: a good run, a run that ended at the error screen, a keyboard break.
constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int exitBreak = 130;

// One start of the program, from clearing the screen to its last screen.
// Every failure ends at the error screen; returns the exit status.
int runProgram(Console& console, const std::string& commandTail);

// The end after Ctrl+C: "*Break*" at the cursor and, on an interactive
// terminal, "Hit any key to return to system" and a wait for one key.
void endWithBreak(Console& console);
